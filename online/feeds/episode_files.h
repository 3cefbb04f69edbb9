// Where downloaded episodes go and what their files are called: names made
// safe from the feed's titles, told apart within one button press as the
// file system tells them apart, with a media extension, and the keys by
// which an episode is known again when its address changes. Portable: no
// Win32. Any thread.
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
    // How the episode is known again when its address changes: its guid
    // within its feed (EpisodeGuidKey) when no other episode of the feed has
    // that guid, and its address without query and fragment when no other
    // episode has that address. "" when the feed gives no such key.
    std::wstring guidKey;
    std::wstring addressKey;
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

// The extension, with its dot, that an episode is saved under: the one of
// the address's path (without query and fragment), as written, when it is
// an audio or video extension the player plays; else the one of the
// enclosure's type ("audio/mp4" gives ".m4a"); else ".mp3". Never one the
// system would run or open as anything but media.
std::wstring GetEpisodeFileExtension(std::wstring_view url, std::wstring_view type = {});

// The address up to its query or fragment: what stays of a signed or
// measured address when its token changes.
std::wstring AddressWithoutQuery(std::wstring_view url);

// What every guid key of the feed at that address begins with: guids are
// only told apart within their own feed (the address without query and
// fragment, so that a feed's own token may change too).
std::wstring EpisodeGuidScope(std::wstring_view feedAddress);
// The scope followed by the guid (control characters as blanks); "" for an
// empty guid.
std::wstring EpisodeGuidKey(std::wstring_view feedAddress, std::wstring_view guid);

struct DownloadPlan {
    std::vector<DownloadRequest> requests;  // in episode order
    int skipped = 0;                        // no audio address, or the file is taken
};

// Where the requests of one press go, and how names are compared there.
struct DownloadPlace {
    std::wstring folder;       // ending with a backslash
    std::wstring feedAddress;  // where the episodes came from: their guids' scope
    // Equal for two names exactly when the file system takes them for one
    // file (it folds the case of every letter, not only of ASCII ones).
    std::function<std::wstring(const std::wstring& name)> nameKey;
    // A file there, or one already being downloaded.
    std::function<bool(const std::wstring& target)> targetTaken;
};

// The requests of one press for the episodes at the indexes (ascending;
// indexes outside the list are ignored): the sanitised title, or "episode",
// with the episode's extension; a name already given during this press
// gets " (2)", " (3)"... before the extension. An episode whose first name
// is taken is skipped. The keys of each request are settled against the
// whole feed, not only the episodes pressed for.
DownloadPlan PlanEpisodeDownloads(const std::vector<PodcastEpisode>& episodes, const std::vector<int>& indexes,
                                  const DownloadPlace& place);

}  // namespace feeds
