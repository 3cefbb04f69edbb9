/*
 * Holds the downloader's path in gYtdlpPath behind a mutex, and searches the disk for a
 * downloader. GetYtdlpPath and SetYtdlpPath copy the string out and in under the lock, so a reader
 * on another thread never sees half an assignment. DetectYtdlpPath touches no shared state. It
 * returns a path and leaves storing it to its caller.
 */
#include "foundation/ytdlp_location.h"

#include <windows.h>
#include <shlobj.h>

#include <mutex>
#include <vector>

#include "foundation/paths.h"
#include "foundation/settings.h"

// Guards gYtdlpPath between its writer (the UI thread) and the threads that
// run the downloader.
static std::mutex gYtdlpPathLock;

std::wstring GetYtdlpPath()
{
    std::lock_guard<std::mutex> hold(gYtdlpPathLock);
    // The copy is made while the lock is held, so the caller's string cannot change under it.
    return gYtdlpPath;
}

void SetYtdlpPath(const std::wstring& path)
{
    std::lock_guard<std::mutex> hold(gYtdlpPathLock);
    gYtdlpPath = path;
}

std::wstring DetectYtdlpPath()
{
    std::vector<std::wstring> candidates;
    wchar_t local[MAX_PATH] = {};
    // SHGetFolderPathW writes into a MAX_PATH buffer. The order of the candidates is the order of
    // preference, and the first that exists is returned.
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local)))
        candidates.push_back(std::wstring(local) + L"\\Velmora\\yt-dlp.exe");
    std::wstring exeFolder = GetExecutableFolder();
    if (!exeFolder.empty()) {
        candidates.push_back(exeFolder + L"\\lib\\yt-dlp.exe");
        candidates.push_back(exeFolder + L"\\yt-dlp.exe");
    }
    for (const auto& candidate : candidates)
        if (IsExistingFile(candidate))
            return candidate;

    // The search path, but only its absolute folders: a program must never be
    // picked up from whatever the current directory happens to be.
    DWORD needed = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    // A count of 0 means PATH is not set, or could not be read.
    if (needed == 0)
        return std::wstring();
    std::wstring pathVar(needed, L'\0');
    // The second call returns the length without the NUL, and resize trims the buffer to it.
    pathVar.resize(GetEnvironmentVariableW(L"PATH", pathVar.data(), needed));
    size_t start = 0;
    // The `<=` also visits the piece after the last ';'. A trailing ';' yields an empty entry that
    // the absolute check skips. For "C:\Tools;bin;\\srv\share", C:\Tools and \\srv\share are tried
    // and bin is not.
    while (start <= pathVar.size()) {
        size_t end = pathVar.find(L';', start);
        if (end == std::wstring::npos)
            end = pathVar.size();
        std::wstring entry = pathVar.substr(start, end - start);
        start = end + 1;
        if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"')
            entry = entry.substr(1, entry.size() - 2);
        // Accepts a drive letter followed by a separator, or a UNC start. "C:foo" is relative to
        // that drive's current folder and is rejected.
        bool absolute = (entry.size() >= 3 && entry[1] == L':' && (entry[2] == L'\\' || entry[2] == L'/')) ||
                        (entry.size() >= 2 && entry[0] == L'\\' && entry[1] == L'\\');
        if (!absolute)
            continue;
        if (entry.back() != L'\\' && entry.back() != L'/')
            entry += L'\\';
        std::wstring candidate = entry + L"yt-dlp.exe";
        if (IsExistingFile(candidate)) {
            wchar_t full[MAX_PATH];
            DWORD n = GetFullPathNameW(candidate.c_str(), MAX_PATH, full, nullptr);
            // GetFullPathNameW resolves parts such as "..\" in the entry. A failure or an overlong
            // result falls back to the candidate as built.
            return (n > 0 && n < MAX_PATH) ? std::wstring(full) : candidate;
        }
    }
    return std::wstring();
}
