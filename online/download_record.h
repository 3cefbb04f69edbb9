// Which source each downloaded file came from (an episode's address, a
// YouTube video's "youtube:" and id), so that a file that only shares a
// name with a download (another episode's, another video's, the user's
// own) is never taken for it. Kept in the local data folder as
// "downloads.txt": UTF-8 lines of the full path, a tab and the source. A
// file may have several lines, one per source it is known by (an episode's
// address and its guid key), so that a reader that knows only addresses
// still finds its files. Any thread; one lock around each look and write.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "online/feeds/episode_files.h"

// The file at that path now holds the download of those sources. Lines of
// files that are gone are dropped meanwhile.
void RecordDownloadedFile(const std::wstring& path, const std::vector<std::wstring>& sources);
// A file directly in the folder, still there, recorded for that source; ""
// when there is none.
std::wstring FindDownloadedFile(const std::wstring& folder, const std::wstring& source);

// What the record and the disk say of one folder, read once (one read of
// the record, one listing of the folder), for everything one press asks.
class FolderDownloads {
public:
    explicit FolderDownloads(const std::wstring& folder);

    // A file or folder of that name is there (names compared as the file
    // system compares them).
    bool Has(const std::wstring& name) const;
    // The record holds a source for the file of that name.
    bool IsRecorded(const std::wstring& name) const;
    // The name of a file there recorded as that episode's: by its guid key;
    // else by its address key (recorded addresses compared without query
    // and fragment) or, without one, by its exact address; never a file
    // recorded under another guid of the same feed. "" when none.
    std::wstring FindEpisode(const feeds::DownloadRequest& request) const;

private:
    struct File {
        std::wstring name;
        std::vector<std::wstring> sources;
    };
    std::unordered_set<std::wstring> names_;           // keys of every name in the folder
    std::vector<File> files_;                          // recorded files that are there
    std::unordered_map<std::wstring, size_t> byName_;  // their names' keys
    std::unordered_map<std::wstring, std::vector<size_t>> bySource_, byAddress_;
};
