// Where downloaded episodes go and what their files are called: names made
// safe from the feed's titles, told apart within one button press, and
// skipped when their file is already there. Portable: no Win32. Any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "online/feeds/rss_feed.h"

namespace feeds {

// One download to start: the file to create and the address to fetch.
struct DownloadRequest {
    std::wstring targetPath;
    std::wstring url;
};

// The longest name SanitizeFileName leaves, so that folder, name, a number
// and the extension stay within the system's path limit.
constexpr size_t kMaxFileNameLength = 100;

// A file or folder name from outside text: / \ : * ? " < > | become '_',
// control characters are dropped, trailing blanks and dots removed (so
// nothing can name a sub-folder, a stream or "..."), a reserved device name
// (CON, NUL, COM1...) gets a '_' in front, and the length is capped. May be
// empty.
std::wstring SanitizeFileName(std::wstring_view name);

// The folder downloads go into, ending with a backslash: the downloads
// folder, and within it the feed's own folder when one is asked for and
// the feed's name leaves a usable name ("" for none).
std::wstring EpisodeDownloadFolder(const std::wstring& downloadsPath, const std::wstring& feedFolderName);

struct DownloadPlan {
    std::vector<DownloadRequest> requests;  // in episode order
    int skipped = 0;                        // no audio address, or the file is taken
};

// The requests of one press for the episodes at the indexes (ascending;
// indexes outside the list are ignored): the sanitised title, or "episode",
// with the extension of its address; a name already given during this
// press gets " (2)", " (3)"... before the extension (names compared
// ignoring ASCII case, as the file system does). An episode whose first
// name is taken (targetTaken: a file there, or one already being
// downloaded) is skipped.
DownloadPlan PlanEpisodeDownloads(const std::vector<PodcastEpisode>& episodes, const std::vector<int>& indexes,
                                  const std::wstring& folder,
                                  const std::function<bool(const std::wstring& target)>& targetTaken);

}  // namespace feeds
