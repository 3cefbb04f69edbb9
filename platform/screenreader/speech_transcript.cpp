// The speech transcript: what the kit was asked to say, for whoever set
// VELMORA_SPEECH_LOG (the end-to-end tests listen to the program this way).
#include <windows.h>

#include <string>

#include "platform/screenreader/screen_reader_backends.h"

// Keeps lines from two threads from interleaving; never deleted.
static SRWLOCK gTranscriptLock = SRWLOCK_INIT;

static std::wstring TranscriptPath()
{
    wchar_t path[MAX_PATH + 1];
    DWORD n = GetEnvironmentVariableW(L"VELMORA_SPEECH_LOG", path, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH)
        return std::wstring();
    return std::wstring(path, n);
}

void AppendSpeechTranscript(const std::string& line)
{
    std::wstring path = TranscriptPath();
    if (path.empty())
        return;
    std::string bytes = line + "\n";
    AcquireSRWLockExclusive(&gTranscriptLock);
    // Opened and closed per line, so every line is on disk when the call
    // returns, and a reader may open the file at any time.
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        FlushFileBuffers(file);
        CloseHandle(file);
    }
    ReleaseSRWLockExclusive(&gTranscriptLock);
}
