// The program's update check: the newest release of its own feed, compared
// with the version and build commit built in. A detached worker fetches and
// reads the feed and posts the result to a window (MSG_UPDATE_INFO); it
// shows nothing and speaks nothing.
#pragma once

#include <windows.h>

#include <string>

// The program's own version and the first seven hex digits of the source
// revision it was built from ("0000000" outside a checkout).
extern const char kProgramVersion[];
const char* GetBuildCommit();

// What a check found. Texts are UTF-8.
struct UpdateInfo {
    bool available = false;
    std::string version;  // the release's version, without a leading v
    std::string commit;   // the build commit its notes name, as found
    std::string zipUrl;
    std::string zipSha256;  // the digest the release publishes for the zip; "" when none
    std::string installerUrl;
    std::string installerSha256;
    std::string body;     // the release notes, escapes undecoded (carried, not shown)
    std::string error;    // a translated error text; "" when the check worked
    bool silent = false;  // the automatic check: only a found update is shown
};

// Reads a fetched release list (what CheckForUpdate does after the fetch).
// Any thread.
UpdateInfo ReadReleaseFeed(const std::string& feedText);
// Fetches the release list and reads it. Worker thread (it waits on the
// network).
UpdateInfo CheckForUpdate();

// Called once at the main window's creation: when [Playback]
// CheckForUpdates is on, a detached thread waits 3 s and then checks for
// the main window, silently. UI thread.
void StartAutoUpdateCheck();
// Checks in a detached thread and posts MSG_UPDATE_INFO to target with a
// heap UpdateInfo that the target then owns (lParam 0 when it could not be
// made). Any thread.
void StartUpdateCheck(HWND target, bool silent);
