// Files for the tests: the test program's folder, whether a path exists,
// and a file's bytes read or written in one call. Paths are opened wide, as the program opens them.
#pragma once

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

namespace test_files {

// The folder of the test program, with its trailing backslash.
inline std::wstring TestFolder()
{
    wchar_t exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring dir(exe, n);
    return dir.substr(0, dir.find_last_of(L'\\') + 1);
}

inline bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Every byte of the file; empty when it cannot be read.
inline std::string ReadBytes(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file made anew with exactly these bytes.
inline bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace test_files
