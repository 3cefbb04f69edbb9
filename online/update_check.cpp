/*
 * Fetches the program's release list over HTTPS and reduces its first release to an UpdateInfo.
 * CheckForUpdate chains FetchReleaseFeedText and ReadReleaseFeed. UpdateCheckThread runs them on a
 * worker and passes the heap result to a window by message, deleting it when the post fails.
 * StartAutoUpdateCheck differs from StartUpdateCheck only in its delay, its silent flag and its
 * fixed target window. An update counts as available when the release's version is higher, or the
 * same but names a different build commit.
 */
#include "online/update_check.h"

#include <new>
#include <thread>

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "foundation/settings.h"
#include "foundation/window_messages.h"
#include "online/endpoints.h"
#include "online/https_client.h"
#include "online/release_scan.h"

#ifndef VELMORA_BUILD_COMMIT
#define VELMORA_BUILD_COMMIT "0000000"
#endif

const char kProgramVersion[] = "1.24";

const char* GetBuildCommit() { return VELMORA_BUILD_COMMIT; }

namespace {

constexpr wchar_t kReleaseListPath[] = L"/repos/brightfold/Velmora/releases";
constexpr DWORD kAutoCheckDelayMs = 3000;

// The release list as raw bytes; "" when nothing came back.
std::string FetchReleaseFeedText(const std::wstring& url)
{
    HttpsOptions options;
    options.extraHeaders = L"Accept: application/vnd.github.v3+json\r\n";
    // Caps the body at 16 MiB and the whole request at 60 s.
    options.maxBodyBytes = 16u << 20;
    options.totalTimeoutMs = 60000;
    // An error answer of the service still says something (no releases), so
    // its body counts too.
    HttpsResult result = HttpsGet(url, options);
    // Only a failure at the status stage keeps its body. A connection or transfer failure becomes
    // the empty text that ReadReleaseFeed reports as a connection error.
    if (!result.Succeeded() && result.failedStage != HTTPS_STAGE_STATUS)
        return std::string();
    return result.body;
}

void UpdateCheckThread(HWND target, bool silent)
{
    // With nothrow, a failed allocation leaves info null, and the receiver then gets lParam 0.
    UpdateInfo* info = new (std::nothrow) UpdateInfo(CheckForUpdate());
    if (info)
        info->silent = silent;
    // When the window is gone the post fails and the worker still owns the result, so it frees it.
    // After a successful post, the receiver owns it.
    if (!PostMessageW(target, MSG_UPDATE_INFO, 0, reinterpret_cast<LPARAM>(info)))
        delete info;
}

}  // namespace

UpdateInfo ReadReleaseFeed(const std::string& feedText)
{
    UpdateInfo info;
    if (feedText.empty()) {
        info.error = TranslateToUtf8("Failed to connect to GitHub. Please check your internet connection.");
        return info;
    }
    // Only the first release object in the list is read.
    std::string release = FirstReleaseObject(feedText);
    if (release.empty()) {
        info.error = TranslateToUtf8("No releases found.");
        return info;
    }
    info.body = ExtractReleaseField(release, "body");
    // The notes may name the version and the commit. The tag is the fallback, so the tag "v1.25"
    // gives the version "1.25".
    info.commit = FindCommitInNotes(info.body);
    info.version = FindVersionInNotes(info.body);
    if (info.version.empty())
        info.version = ExtractReleaseField(release, "tag_name");
    if (!info.version.empty() && (info.version[0] == 'v' || info.version[0] == 'V'))
        info.version.erase(0, 1);

    ReleaseAssets assets = ChooseReleaseAssets(release);
    info.zipUrl = assets.zip.url;
    info.zipSha256 = assets.zip.sha256;
    info.installerUrl = assets.installer.url;
    info.installerSha256 = assets.installer.sha256;
    // Without any Windows asset the result is an error, even when the version is newer.
    if (info.zipUrl.empty() && info.installerUrl.empty()) {
        info.error = TranslateToUtf8("No Windows download available for this release.");
        return info;
    }

    bool newer = IsVersionNewer(info.version, kProgramVersion);
    // Equal here means that neither version compares newer than the other.
    bool sameVersion = !newer && !IsVersionNewer(kProgramVersion, info.version);
    // Only the first seven characters are compared, so a full-length commit in the notes matches
    // the short one built in. When the notes name no commit, the same version is never offered.
    bool otherBuild = !info.commit.empty() && info.commit.substr(0, 7) != std::string(GetBuildCommit()).substr(0, 7);
    info.available = newer || (sameVersion && otherBuild);
    return info;
}

UpdateInfo CheckForUpdate()
{
    return ReadReleaseFeed(FetchReleaseFeedText(EndpointUrl(ENDPOINT_RELEASES_API, kReleaseListPath)));
}

void StartAutoUpdateCheck()
{
    if (!gCheckForUpdates)
        return;
    // gMainWindow is read after the 3 s wait, and the result is posted only if it is non-null by
    // then.
    std::thread([] {
        Sleep(kAutoCheckDelayMs);
        if (gMainWindow)
            UpdateCheckThread(gMainWindow, true);
    }).detach();
}

// Detached: nothing waits for the thread, and its only output is the posted message.
void StartUpdateCheck(HWND target, bool silent) { std::thread(UpdateCheckThread, target, silent).detach(); }
