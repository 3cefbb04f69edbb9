#include "online/youtube_cache.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

#include "foundation/paths.h"
#include "foundation/text.h"

namespace {

// Guards gClaimed; gReleased wakes the waiters.
std::mutex gClaimLock;
std::condition_variable gReleased;
std::set<std::wstring> gClaimed;

std::wstring CachePath(const std::wstring& name) { return GetYouTubeCacheFolder() + L"\\" + name; }

// The files (not folders) of folder\pattern, by name.
std::vector<std::wstring> ListFiles(const std::wstring& folder, const wchar_t* pattern, bool* foundAny = nullptr)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE listing = FindFirstFileW((folder + L"\\" + pattern).c_str(), &entry);
    if (foundAny)
        *foundAny = listing != INVALID_HANDLE_VALUE;
    if (listing == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(entry.cFileName);
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
    return names;
}

// The file opened for deletion without sharing: that fails while anything
// else has it open.
HANDLE OpenAlone(const std::wstring& path)
{
    return CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Whether nothing holds the file open (or it is gone).
bool IsFileLetGo(const std::wstring& path)
{
    HANDLE file = OpenAlone(path);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    CloseHandle(file);
    return true;
}

// A player lets go of a file on its own thread, a moment after it was told
// to: waits for that, at most timeoutMs.
bool WaitUntilFileLetGo(const std::wstring& path, DWORD timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!IsFileLetGo(path)) {
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(10);
    }
    return true;
}

// Deletes the file only when nothing has it open; it goes when our handle
// closes.
bool DeleteUnusedFile(const std::wstring& path)
{
    HANDLE file = OpenAlone(path);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    FILE_DISPOSITION_INFO disposition{TRUE};
    bool deleted = SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
    CloseHandle(file);
    return deleted;
}

// Whether a cache file belongs to a fetch still under way: its name is a
// claimed output stem and a dot, and a stem "yt-<id>" does not take in the
// refresh's "yt-<id>.refresh." files.
bool IsClaimedOutputFile(const std::wstring& name)
{
    std::wstring lower = ToLowerText(name);
    std::lock_guard<std::mutex> hold(gClaimLock);
    for (const std::wstring& stem : gClaimed) {
        std::wstring refreshes = stem + L".refresh.";
        if (lower.compare(0, stem.size() + 1, stem + L".") == 0 && lower.compare(0, refreshes.size(), refreshes) != 0)
            return true;
    }
    return false;
}

}  // namespace

std::wstring GetYouTubeCacheFolder()
{
    std::wstring folder = GetLocalDataFolder() + L"\\YouTubeCache";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::wstring FindCachedYouTubeAudio(const std::wstring& id)
{
    for (const wchar_t* ext : kYouTubeAudioExtensions) {
        std::wstring path = CachePath(L"yt-" + id + ext);
        if (IsExistingFile(path))
            return path;
    }
    return std::wstring();
}

std::wstring FindYouTubeRefreshFile(const std::wstring& id)
{
    for (size_t i = 0; i < kYouTubeRefreshExtensionCount; ++i) {
        std::wstring path = CachePath(L"yt-" + id + L".refresh" + kYouTubeAudioExtensions[i]);
        if (IsExistingFile(path))
            return path;
    }
    return std::wstring();
}

std::wstring GetYouTubeCacheMarkerPath(const std::wstring& id) { return CachePath(L"yt-" + id + L".v2"); }

void WriteYouTubeCacheMarker(const std::wstring& id)
{
    HANDLE file = CreateFileW(GetYouTubeCacheMarkerPath(id).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}

void RemoveYouTubeCacheEntry(const std::wstring& id)
{
    for (const wchar_t* ext : kYouTubeAudioExtensions)
        DeleteFileW(CachePath(L"yt-" + id + ext).c_str());
    DeleteFileW(GetYouTubeCacheMarkerPath(id).c_str());
}

bool IsYouTubeCacheRefreshWaiting(const std::wstring& id)
{
    return !IsYouTubeOutputClaimed(L"yt-" + id + L".refresh") && !FindYouTubeRefreshFile(id).empty();
}

void ApplyYouTubeCacheRefresh(const std::wstring& id)
{
    if (!IsYouTubeCacheRefreshWaiting(id))
        return;
    std::wstring refresh = FindYouTubeRefreshFile(id);
    std::wstring current = FindCachedYouTubeAudio(id);
    std::wstring target = CachePath(L"yt-" + id + GetFileExtension(refresh));
    // The old entry may just have stopped playing. Still held after that,
    // it stays as it is and the refresh file waits for the next play.
    if (!current.empty() && !WaitUntilFileLetGo(current, kCacheLetGoWaitMs))
        return;
    // The replacement is in place before anything of the old entry goes;
    // a failed move leaves the refresh file for the next play.
    if (!MoveFileExW(refresh.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        return;
    if (!current.empty() && !EqualsIgnoringCase(current, target) && !DeleteFileW(current.c_str()))
        return;  // two entries: the marker waits until one plays with chapters
    WriteYouTubeCacheMarker(id);
}

int64_t GetYouTubeCacheSize()
{
    int64_t total = 0;
    std::wstring folder = GetYouTubeCacheFolder();
    for (const std::wstring& name : ListFiles(folder, L"yt-*.*")) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExW((folder + L"\\" + name).c_str(), GetFileExInfoStandard, &data))
            total += (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    return total;
}

YouTubeCacheClearing ClearYouTubeCache()
{
    YouTubeCacheClearing result;
    std::wstring folder = GetYouTubeCacheFolder();
    for (const std::wstring& name : ListFiles(folder, L"yt-*.*")) {
        bool deleted = !IsClaimedOutputFile(name) && DeleteUnusedFile(folder + L"\\" + name);
        ++(deleted ? result.removed : result.kept);
    }
    return result;
}

void DeleteYouTubeTempFiles()
{
    wchar_t temp[MAX_PATH + 1] = {};
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH)
        return;
    std::wstring folder = JoinPath(temp, L"Velmora");
    bool foundAny = false;
    for (const std::wstring& name : ListFiles(folder, L"yt-*.*", &foundAny))
        DeleteFileW((folder + L"\\" + name).c_str());
    if (foundAny)
        RemoveDirectoryW(folder.c_str());
}

void DeleteUnfinishedOutput(const std::wstring& folder, const std::wstring& stem)
{
    std::wstring refreshes = ToLowerText(stem + L".refresh.");
    for (const std::wstring& name : ListFiles(folder, (stem + L".*").c_str())) {
        std::wstring lower = ToLowerText(name);
        if (lower.compare(0, refreshes.size(), refreshes) == 0)
            continue;
        bool part = lower.size() > 5 && lower.compare(lower.size() - 5, 5, L".part") == 0;
        bool temp = lower.compare(0, stem.size() + 6, ToLowerText(stem + L".temp.")) == 0;
        if (part || temp)
            DeleteFileW((folder + L"\\" + name).c_str());
    }
}

bool ClaimYouTubeOutput(const std::wstring& stem)
{
    std::lock_guard<std::mutex> hold(gClaimLock);
    return gClaimed.insert(ToLowerText(stem)).second;
}

void ReleaseYouTubeOutput(const std::wstring& stem)
{
    {
        std::lock_guard<std::mutex> hold(gClaimLock);
        gClaimed.erase(ToLowerText(stem));
    }
    gReleased.notify_all();
}

bool IsYouTubeOutputClaimed(const std::wstring& stem)
{
    std::lock_guard<std::mutex> hold(gClaimLock);
    return gClaimed.count(ToLowerText(stem)) != 0;
}

bool WaitForYouTubeOutput(const std::wstring& stem, DWORD timeoutMs, const CancelSignal* cancel)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::wstring key = ToLowerText(stem);
    std::unique_lock<std::mutex> hold(gClaimLock);
    while (gClaimed.count(key)) {
        if ((cancel && cancel->IsSet()) || std::chrono::steady_clock::now() >= deadline)
            return false;
        // The cancel flag has no wake-up of its own: look again now and then.
        gReleased.wait_for(hold, std::chrono::milliseconds(100));
    }
    return true;
}
