// Benchmark: the settings file with a long saved playlist, written whole at
// exit and read at start. Run from a folder of its own (the settings file
// lies beside the executable); prints one line per step in milliseconds.
//
//   settings_bench [entries]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/settings_file.h"
#include "playback/playlist.h"
#include "playback/saved_state.h"

namespace {

double Milliseconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    int entries = argc > 1 ? _wtoi(argv[1]) : 100000;
    std::vector<std::wstring> list;
    list.reserve(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        wchar_t path[96];
        swprintf(path, 96, L"C:\\Music\\Artist %d\\Album %d\\%05d - Track title.mp3", i % 97, i % 13, i);
        list.push_back(path);
    }
    LoadSettings();
    gRememberState = true;
    ReplacePlaylist(list);
    SetCurrentIndex(entries / 2);

    auto start = std::chrono::steady_clock::now();
    SavePlaybackState();
    WriteEffectSettingsAndRecentFiles();
    SaveSettings();
    double save = Milliseconds(start);

    start = std::chrono::steady_clock::now();
    LoadSettings();
    SavedPlaybackState saved = ReadSavedPlaybackState();
    double load = Milliseconds(start);

    WIN32_FILE_ATTRIBUTE_DATA info{};
    GetFileAttributesExW(gSettingsPath.c_str(), GetFileExInfoStandard, &info);
    std::printf("entries=%d save_ms=%.1f load_ms=%.1f restored=%zu file_mib=%.1f\n", entries, save, load,
                saved.playlist.size(), double(info.nFileSizeLow) / 1048576.0);
    DeleteFileW(gSettingsPath.c_str());
    return saved.playlist.size() == static_cast<size_t>(entries) ? 0 : 1;
}
