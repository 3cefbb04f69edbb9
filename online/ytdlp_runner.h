// Running the external YouTube downloader (yt-dlp) hidden, and the Help
// menu's test of it. Each run reads the downloader's path afresh, so a new
// copy put in place meanwhile is used from the next run on.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "online/child_process.h"

// How long one kind of run may take in all; the downloader and whatever it
// starts are ended when it is over.
constexpr DWORD kYtdlpVersionDeadlineMs = 15000;
constexpr DWORD kYtdlpListingDeadlineMs = 180000;    // searches, playlists
constexpr DWORD kYtdlpFetchDeadlineMs = 30 * 60000;  // audio into the cache or a download

struct YtdlpRun {
    bool started = false;   // the downloader was found and started
    bool complete = false;  // its output ended in time (not cut short)
    bool cancelled = false;
    std::wstring output;  // standard output and error, decoded from UTF-8
};

// The downloader in use, "" when none. Any thread.
std::wstring CurrentYtdlpPath();
// The path is set and names an existing file. Any thread.
bool IsYtdlpAvailable();

// Runs the downloader with "--ignore-config" and the arguments (the user's
// own configuration, an archive of downloaded videos for one, never
// changes what a run does) and returns all it wrote. Any
// thread; blocks until it ends, its deadline passes or cancel is set.
YtdlpRun RunYtdlp(const std::vector<CommandArgument>& arguments, DWORD deadlineMs, HANDLE cancel = nullptr);

// The handler of IDM_TEST_YOUTUBE: reports in a box owned by the main window
// whether the downloader runs, and its version. UI thread; the window keeps
// answering while the version is asked for.
void TestYouTubePlayback();
