// The YouTube downloader keeps itself current, silently: a few seconds after
// start a detached thread asks the release service for the newest yt-dlp
// release, and when its tag differs from the one last installed (or the
// kept copy is missing) downloads the Windows executable beside the log, in
// the local data folder, checks it against the SHA-256 digest that the same
// tagged release publishes, and puts it in place of the old copy in one
// step. The new path and tag reach the UI thread as MSG_YTDLP_UPDATED,
// which points every later run at the new copy and stores [YouTube]
// YtdlpVersion. Any failure leaves the old downloader and the stored tag as
// they were; nothing retries before the next start.
#pragma once

#include <windows.h>

#include <string>

// Called once at the end of the main window's creation. UI thread.
void StartYtdlpSelfUpdate();

// The heap record MSG_YTDLP_UPDATED carries.
struct YtdlpUpdateNotice {
    std::wstring path;     // the kept copy, now current
    std::wstring version;  // its release tag
};
// The handler of MSG_YTDLP_UPDATED: takes ownership of the record. UI thread.
void HandleYtdlpUpdated(YtdlpUpdateNotice* notice);

enum YtdlpUpdateOutcome {
    YTDLP_UP_TO_DATE,  // the stored tag is the newest and the copy exists
    YTDLP_UPDATED,     // a new copy is in place and notify was told
    YTDLP_FAILED,      // nothing changed
};

// The whole check and update for the copy at target, given the tag stored
// for it; on success posts MSG_YTDLP_UPDATED to notify. Worker thread.
YtdlpUpdateOutcome UpdateYtdlpCopy(const std::wstring& target, const std::wstring& storedVersion, HWND notify);

// The string value of the key among the members of the release object the
// answer holds, compact or pretty-printed (ExtractReleaseField); "" when
// there is none.
std::string ExtractReleaseTag(const std::string& json, const char* key);
// The lower-case digest listed for fileName in a SHA2-256SUMS text ("<hex>
// <name>" or "<hex> *<name>" lines); "" when it is not listed.
std::string FindListedSha256(const std::string& sums, const std::string& fileName);
