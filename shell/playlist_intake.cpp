/*
 * Turns chosen files, a folder or a URL into a new playlist and starts playing it. Each entry
 * point builds a list, hands it to ReplacePlaylist and then calls PlayPlaylistItem. Playlist files
 * are expanded through ReadPlaylistFile, and folders through the folder scan.
 */
#include "shell/playlist_intake.h"

#include <algorithm>

#include "foundation/localisation.h"
#include "foundation/settings.h"
#include "foundation/speech_queue.h"
#include "playback/playlist.h"
#include "playback/transport.h"
#include "shell/folder_scan.h"
#include "shell/media_types.h"
#include "shell/playlist_files.h"

void OpenChosenFiles(const std::vector<std::wstring>& paths)
{
    if (paths.empty())
        return;
    std::vector<std::wstring> list;
    int start = 0;
    if (paths.size() > 1) {
        for (const std::wstring& path : paths) {
            if (IsPlaylistFile(path)) {
                std::vector<std::wstring> entries = ReadPlaylistFile(path);
                list.insert(list.end(), entries.begin(), entries.end());
            } else {
                list.push_back(path);
            }
        }
    } else if (IsPlaylistFile(paths[0])) {
        list = ReadPlaylistFile(paths[0]);
    } else if (gLoadFolder) {
        // LoadFolderOfFile fills the list and returns the position of the item to play first.
        start = LoadFolderOfFile(paths[0], list);
    } else {
        list.push_back(paths[0]);
    }
    ReplacePlaylist(std::move(list));
    // A list that comes out empty, such as one read from an unreadable playlist file, plays
    // nothing.
    if (!gPlaylist.empty())
        PlayPlaylistItem(start, true);
}

void LoadFolderIntoPlaylist(const std::wstring& folder)
{
    std::vector<std::wstring> files;
    ScanFolderRecursive(folder, files, 0);
    // Code-unit order, case-sensitive: the same order on every system.
    std::sort(files.begin(), files.end());
    // Checked before ReplacePlaylist, so an empty folder leaves the current playlist untouched.
    if (files.empty()) {
        SpeakUtf8String(TranslateToUtf8("No audio files found"), true);
        return;
    }
    size_t count = files.size();
    ReplacePlaylist(std::move(files));
    PlayPlaylistItem(0, true);
    SpeakUtf8String(std::to_string(count) + " " + TranslateToUtf8("files loaded"), true);
}

void OpenUrlText(const std::wstring& url)
{
    if (url.empty())
        return;
    ReplacePlaylist({url});
    PlayPlaylistItem(0, true);
}
