#include "foundation/log.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdarg>
#include <cstdio>

#include "foundation/text.h"

// Owned by this module. gLogLock guards gLogPath, gLogEnabled and the file;
// it is a slim lock with static initialisation so that it never has to be
// deleted while a late writer (a worker still ending) may enter it.
static SRWLOCK gLogLock = SRWLOCK_INIT;
static bool gLogEnabled = false;
std::wstring gLogPath;

std::wstring BuildLogFilePath()
{
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, folder);
    std::wstring path = std::wstring(folder) + L"\\Velmora";
    CreateDirectoryW(path.c_str(), nullptr);
    return path + L"\\velmora.log";
}

// Caller holds gLogLock.
void RotateLogFile()
{
    HANDLE file = CreateFileW(gLogPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    LARGE_INTEGER size;
    BOOL ok = GetFileSizeEx(file, &size);
    CloseHandle(file);
    if (!ok || size.QuadPart <= 0xFFFFF)
        return;
    std::wstring old = gLogPath + L".old";
    DeleteFileW(old.c_str());
    MoveFileW(gLogPath.c_str(), old.c_str());
}

static void WriteLocked(const char* tag, const std::string& text)
{
    RotateLogFile();
    HANDLE file = INVALID_HANDLE_VALUE;
    // Another program (a viewer, a virus scanner) may hold the file for a
    // moment; a few short retries keep its line instead of dropping it.
    for (int attempt = 0; attempt < 5 && file == INVALID_HANDLE_VALUE; ++attempt) {
        file = CreateFileW(gLogPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_SHARING_VIOLATION)
            return;
        if (file == INVALID_HANDLE_VALUE)
            Sleep(2);
    }
    if (file == INVALID_HANDLE_VALUE)
        return;
    SYSTEMTIME t;
    GetLocalTime(&t);
    char stamp[64];
    snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d %02d:%02d:%02d] ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
             t.wSecond);
    std::string line = std::string(stamp) + "[" + tag + "] " + text + "\r\n";
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

void StartLogger()
{
    std::wstring path = BuildLogFilePath();
    AcquireSRWLockExclusive(&gLogLock);
    gLogPath = path;
    gLogEnabled = true;
    WriteLocked("INIT", "Velmora logger started");
    ReleaseSRWLockExclusive(&gLogLock);
}

void StopLogger()
{
    AcquireSRWLockExclusive(&gLogLock);
    if (gLogEnabled) {
        WriteLocked("EXIT", "Velmora logger stopped");
        gLogEnabled = false;
    }
    ReleaseSRWLockExclusive(&gLogLock);
}

void WriteLogLine(const char* tag, const std::string& text)
{
    AcquireSRWLockExclusive(&gLogLock);
    if (gLogEnabled)
        WriteLocked(tag, text);
    ReleaseSRWLockExclusive(&gLogLock);
}

void LogWide(const char* tag, const std::wstring& text) { WriteLogLine(tag, WideToUtf8(text)); }

void LogFormat(const char* tag, const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        buffer[0] = '\0';
    WriteLogLine(tag, buffer);
}
