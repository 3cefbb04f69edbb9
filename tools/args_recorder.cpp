// Test stand-in for a program that the updater starts (a setup program, the
// restarted player): it appends one line to the file named by
// VELMORA_STANDIN_LOG, "<its own path><TAB><its raw command line>", in
// UTF-8, and exits 0. Not part of the product.
#include <windows.h>

#include <string>

static std::string Utf8(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

int wmain()
{
    wchar_t log[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"VELMORA_STANDIN_LOG", log, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return 0;
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::string line = Utf8(self) + "\t" + Utf8(GetCommandLineW()) + "\r\n";
    // Appends are whole lines even when two copies write at once.
    HANDLE file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}
