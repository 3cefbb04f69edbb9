// Playable files of folders, for the folder commands, the folder of a
// single file and the clipboard. No state; UI thread.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// Deepest folder level below the starting folder that a scan enters.
constexpr int kMaxScanDepth = 32;

// Appends every playable file under the folder, in listing order, entering
// folders down to kMaxScanDepth levels below it and skipping every reparse
// point (links and junctions). Callers pass depth 0. A folder that cannot be
// listed adds nothing.
void ScanFolderRecursive(const std::wstring& folder, std::vector<std::wstring>& output, int depth);

// A folder's identity on its volume, so that a scan that meets the same
// folder again (through a link the system does not mark as one) stops.
struct FolderIdentity {
    uint32_t volume;
    uint32_t indexHigh;
    uint32_t indexLow;
    bool operator<(const FolderIdentity& other) const
    {
        return std::tie(volume, indexHigh, indexLow) < std::tie(other.volume, other.indexHigh, other.indexLow);
    }
};
// The folders one reading of a list has scanned: by identity, and by the
// path the list named them with.
struct ScannedFolders {
    std::set<FolderIdentity> identities;
    std::set<std::wstring> paths;
};
// ScanFolderRecursive from depth 0 for one of many folders a list names: a
// folder met by an earlier scan of the same reading adds nothing again, so a
// list that names one folder on every line costs one scan.
void ScanFolderOnce(const std::wstring& folder, std::vector<std::wstring>& output, ScannedFolders& scanned);
// Replaces the output with the playable files of the folder holding the path
// (listing order, no recursion) and returns the index of the file whose name
// equals the path's, ignoring case; 0 when none does. Without a separator
// or a readable folder the output is the path alone.
int LoadFolderOfFile(const std::wstring& path, std::vector<std::wstring>& output);
// A path taken from outside (a clipboard line, a dropped file): a folder is
// scanned, a playable file appended, anything unreadable dropped.
void AppendExistingItem(const std::wstring& path, std::vector<std::wstring>& output);
