// One episode file fetched to disk, on a download thread. The body goes
// into "<target>.part" and takes the target's name only once all of it has
// arrived with a 2xx status, so the final name never holds a partial file
// or an error page. Any thread; touches nothing shared.
#pragma once

#include <atomic>
#include <string>

// The file a download writes while it runs.
std::wstring PartialDownloadPath(const std::wstring& targetPath);

// Fetches the URL into the target (creating its folder, one level). False on
// any failure, after a cancel (looked at between reads), when the target
// appeared meanwhile, or for a status outside 200-299; then nothing is
// left on disk. A file that arrived is marked as coming from the Internet
// before it takes its name, and recorded as that address's (and, when
// given, that guid key's).
bool DownloadEpisodeFile(const std::wstring& url, const std::wstring& targetPath, const std::atomic<bool>& cancel,
                         const std::wstring& guidKey = std::wstring());
