#include "online/ytdlp_update.h"

#include <memory>
#include <sstream>
#include <thread>

#include "foundation/app_window.h"
#include "foundation/paths.h"
#include "foundation/settings_file.h"
#include "foundation/text.h"
#include "foundation/window_messages.h"
#include "foundation/ytdlp_location.h"
#include "online/endpoints.h"
#include "online/file_digest.h"
#include "online/https_client.h"
#include "online/release_scan.h"

namespace {

constexpr DWORD kStartDelayMs = 5000;
constexpr wchar_t kLatestReleasePath[] = L"/repos/yt-dlp/yt-dlp/releases/latest";
constexpr wchar_t kExecutablePath[] = L"/yt-dlp/yt-dlp/releases/latest/download/yt-dlp.exe";
constexpr wchar_t kSection[] = L"YouTube";
constexpr wchar_t kVersionKey[] = L"YtdlpVersion";

// A tag goes into a request path, so it may hold nothing but these.
bool IsPlainTag(const std::string& tag)
{
    if (tag.empty() || tag.size() > 63)
        return false;
    for (char c : tag)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_'))
            return false;
    return tag != "." && tag != "..";
}

HttpsOptions DownloadOptions(uint64_t maxBytes)
{
    HttpsOptions options;
    options.maxRedirects = 3;
    options.maxBodyBytes = maxBytes;
    options.totalTimeoutMs = 10 * 60 * 1000;
    return options;
}

}  // namespace

std::string ExtractReleaseTag(const std::string& json, const char* key) { return ExtractReleaseField(json, key); }

std::string FindListedSha256(const std::string& sums, const std::string& fileName)
{
    std::istringstream lines(sums);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        size_t name = line.find_first_not_of(' ', space);
        if (name != std::string::npos && line[name] == '*')
            ++name;
        if (name == std::string::npos || line.compare(name, std::string::npos, fileName) != 0)
            continue;
        return ParseSha256Digest("sha256:" + line.substr(0, space));
    }
    return std::string();
}

YtdlpUpdateOutcome UpdateYtdlpCopy(const std::wstring& target, const std::wstring& storedVersion, HWND notify)
{
    HttpsResult release = HttpsGet(EndpointUrl(ENDPOINT_RELEASES_API, kLatestReleasePath), DownloadOptions(4u << 20));
    std::string tag = ExtractReleaseTag(release.body, "tag_name");
    if (!IsPlainTag(tag))
        return YTDLP_FAILED;
    std::wstring version = Utf8ToWide(tag);
    if (version == storedVersion && IsExistingFile(target))
        return YTDLP_UP_TO_DATE;

    // The digest comes from the release of that very tag.
    HttpsResult sums = HttpsGet(
        EndpointUrl(ENDPOINT_RELEASES_WEB, L"/yt-dlp/yt-dlp/releases/download/" + version + L"/SHA2-256SUMS"),
        DownloadOptions(1u << 20));
    std::string digest = sums.Succeeded() ? FindListedSha256(sums.body, "yt-dlp.exe") : std::string();
    if (digest.empty())
        return YTDLP_FAILED;

    std::wstring fresh = target + L".new";
    if (!HttpsDownloadToFile(EndpointUrl(ENDPOINT_RELEASES_WEB, kExecutablePath), fresh, DownloadOptions(512u << 20))
             .Succeeded())
        return YTDLP_FAILED;
    // Held open (shared for reading and renaming only) from the check until
    // it has taken the old copy's place, so what runs is what was checked.
    HANDLE checked = OpenFileMatchingSha256(fresh, digest, true);
    if (checked == INVALID_HANDLE_VALUE) {
        DeleteFileW(fresh.c_str());
        return YTDLP_FAILED;
    }
    // One step: readers see the old copy or the new one, never neither. A
    // copy that is running cannot be replaced; it stays and keeps working.
    bool replaced = MoveFileExW(fresh.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    CloseHandle(checked);
    if (!replaced) {
        DeleteFileW(fresh.c_str());
        return YTDLP_FAILED;
    }
    auto* notice = new (std::nothrow) YtdlpUpdateNotice{target, version};
    if (notice && !PostMessageW(notify, MSG_YTDLP_UPDATED, 0, reinterpret_cast<LPARAM>(notice)))
        delete notice;
    return YTDLP_UPDATED;
}

void HandleYtdlpUpdated(YtdlpUpdateNotice* notice)
{
    std::unique_ptr<YtdlpUpdateNotice> owned(notice);
    if (!owned)
        return;
    SetYtdlpPath(owned->path);
    SettingsSetString(kSection, kVersionKey, owned->version);
    CommitSettingsFile();
}

void StartYtdlpSelfUpdate()
{
    std::wstring folder = GetLocalDataFolder();
    if (folder.empty())
        return;
    // The settings document belongs to the UI thread: the thread gets a copy.
    std::wstring stored = SettingsGetString(kSection, kVersionKey, L"", 64);
    HWND notify = gMainWindow;
    std::thread([folder, stored, notify] {
        Sleep(kStartDelayMs);
        UpdateYtdlpCopy(JoinPath(folder, L"yt-dlp.exe"), stored, notify);
    }).detach();
}
