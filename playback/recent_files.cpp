/*
 * Keeps local paths newest first in gRecentFiles and moves them to and from the [RecentFiles] keys
 * File0, File1 and so on. AddRecentFile drops any case-insensitive duplicate, puts the path at the
 * front and trims the list to kMaxRecentFiles.
 */
#include "playback/recent_files.h"

#include <cwchar>

#include "foundation/settings_file.h"
#include "foundation/text.h"

std::vector<std::wstring> gRecentFiles;

void AddRecentFile(const std::wstring& path)
{
    // Anything containing "://" counts as a URL and is not remembered.
    if (path.empty() || path.find(L"://") != std::wstring::npos)
        return;
    for (auto it = gRecentFiles.begin(); it != gRecentFiles.end(); ++it) {
        // Only the first match is removed, since the list never holds two equal paths.
        if (EqualsIgnoringCase(*it, path)) {
            gRecentFiles.erase(it);
            break;
        }
    }
    gRecentFiles.insert(gRecentFiles.begin(), path);
    if (gRecentFiles.size() > kMaxRecentFiles)
        gRecentFiles.resize(kMaxRecentFiles);
    MarkUserStateChanged();
}

void LoadRecentFiles()
{
    gRecentFiles.clear();
    // Empty or missing keys are skipped, so File0, File3 and File7 load as three consecutive
    // entries.
    for (int i = 0; i < 10; ++i) {
        wchar_t key[16];
        swprintf(key, 16, L"File%d", i);
        std::wstring path = SettingsGetString(L"RecentFiles", key, L"", 260);
        if (!path.empty())
            gRecentFiles.push_back(path);
    }
}

void WriteRecentFiles()
{
    std::vector<std::pair<std::wstring, std::wstring>> entries;
    // Keys are renumbered from File0 on each write.
    for (size_t i = 0; i < gRecentFiles.size() && i < kMaxRecentFiles; ++i) {
        wchar_t key[16];
        swprintf(key, 16, L"File%zu", i);
        entries.emplace_back(key, gRecentFiles[i]);
    }
    SettingsReplaceSection(L"RecentFiles", entries);
}
