/*
 * Reads a file block by block into byte lines, decodes bytes by trying UTF-8 and then the ANSI
 * code page, and reads INI values by growing the buffer until the value fits. It replaces a file
 * by writing a sibling temporary file, flushing it and moving it over the target. The only shared
 * piece is WriteAll, which pushes ReplaceFileWithBytes's bytes in chunks. Failures come back as
 * return values, and ReplaceFileWithBytes leaves the first failing call's code in GetLastError.
 */
#include "foundation/text_files.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool WriteAll(HANDLE file, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // Chunks are at most 1 MiB, so each size fits a DWORD. The loop repeats because WriteFile
        // may write fewer bytes than asked, and written == 0 ends it so it cannot spin forever.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

}  // namespace

std::wstring DecodeUtf8OrAnsi(const std::string& bytes)
{
    int size = static_cast<int>(bytes.size());
    for (UINT codePage : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
        // MB_ERR_INVALID_CHARS makes a bad sequence fail the call instead of being replaced, so
        // UTF-8 wins only when every byte is valid. An empty input fails both code pages and
        // yields "". The explicit length keeps embedded NUL bytes.
        int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
        if (n <= 0)
            continue;
        std::wstring wide(static_cast<size_t>(n), L'\0');
        if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), n) == n)
            return wide;
    }
    return std::wstring();
}

bool ReadFileLines(const std::wstring& path, size_t maxLineBytes, const std::function<void(std::string&)>& take)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // `line` gathers a line across block boundaries, `overlong` discards the rest of a line up to
    // its LF, and `atStart` limits the byte-order-mark check to the first block.
    std::string line;
    bool overlong = false;
    bool atStart = true;
    std::vector<char> block(65536);
    DWORD got = 0;
    while (ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &got, nullptr) && got > 0) {
        size_t position = 0;
        if (atStart) {
            atStart = false;
            if (got >= 3 && static_cast<unsigned char>(block[0]) == 0xEF &&
                static_cast<unsigned char>(block[1]) == 0xBB && static_cast<unsigned char>(block[2]) == 0xBF)
                position = 3;
        }
        while (position < got) {
            const char* start = block.data() + position;
            const char* newline = static_cast<const char*>(memchr(start, '\n', got - position));
            size_t length = newline ? static_cast<size_t>(newline - start) : got - position;
            if (!overlong) {
                // The limit is checked against the parts already gathered plus this piece. With
                // maxLineBytes 10, a 12-byte line sets overlong, is never handed over, and the
                // flag clears at its LF.
                if (line.size() + length > maxLineBytes) {
                    overlong = true;
                    line.clear();
                } else {
                    line.append(start, length);
                }
            }
            position += length;
            if (newline) {
                ++position;
                if (!overlong)
                    take(line);
                // Clearing here also empties a line `take` moved from, before the next line
                // starts. An empty line between two LFs is still handed over as "".
                line.clear();
                overlong = false;
            }
        }
    }
    // A final line without an LF is handed over; nothing follows a file that ends in LF.
    if (!overlong && !line.empty())
        take(line);
    CloseHandle(file);
    return true;
}

std::wstring ReadProfileValue(const wchar_t* section, const wchar_t* key, const std::wstring& path, DWORD maxChars)
{
    // Starts at 4096 characters, or maxChars if smaller, and doubles from there.
    std::wstring value(std::min<DWORD>(4096, maxChars), L'\0');
    DWORD length = 0;
    for (;;) {
        DWORD capacity = static_cast<DWORD>(value.size());
        length = GetPrivateProfileStringW(section, key, L"", value.data(), capacity, path.c_str());
        // capacity - 1 means the value was cut: read it again, whole.
        if (length + 1 < capacity || capacity >= maxChars)
            break;
        // With maxChars 10000, a value that keeps filling the buffer is read at 4096, then 8192,
        // then 10000, and the loop stops there whatever the length.
        value.resize(std::min<size_t>(static_cast<size_t>(capacity) * 2, maxChars));
    }
    // Built from `length` characters, so the unused tail of the buffer is dropped.
    return std::wstring(value.c_str(), length);
}

bool ReplaceFileWithBytes(const std::wstring& path, const std::string& bytes)
{
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    // Tries path.tmp, then path.tmp1 up to path.tmp99. CREATE_NEW never opens an existing file, so
    // a name already taken moves on to the next; any other error ends the call.
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = path + L".tmp" + (attempt ? std::to_wstring(attempt) : std::wstring());
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // The new bytes must be on the disk before they take the old file's place.
    bool ok = WriteAll(file, bytes) && FlushFileBuffers(file);
    // The failure code is taken before CloseHandle and DeleteFileW can overwrite it.
    DWORD error = ok ? 0 : GetLastError();
    ok = CloseHandle(file) && ok;
    // MOVEFILE_WRITE_THROUGH makes the call return only after the move itself is flushed.
    ok = ok && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        if (!error)
            error = GetLastError();
        DeleteFileW(temporary.c_str());
        SetLastError(error);
    }
    return ok;
}
