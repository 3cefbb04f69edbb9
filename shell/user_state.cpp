#include "shell/user_state.h"

#include <string>
#include <utility>

#include "foundation/settings.h"
#include "playback/media_open.h"
#include "playback/playlist.h"
#include "playback/saved_state.h"
#include "playback/transport.h"

void SaveUserState()
{
    SavePlaybackState();
    WriteEffectSettingsAndRecentFiles();
    SaveSettings();
}

void RestorePlaybackState()
{
    if (!gRememberState)
        return;
    SavedPlaybackState saved = ReadSavedPlaybackState();
    if (saved.currentIndex < 0) {
        ReplacePlaylist({});
        return;
    }
    std::wstring item = saved.playlist[static_cast<size_t>(saved.currentIndex)];
    ReplacePlaylist(std::move(saved.playlist));
    SetCurrentIndex(saved.currentIndex);
    if (!OpenMediaFile(item.c_str()) || gIsLiveStream)
        return;
    if (saved.position > 0.0)
        SeekTo(saved.position);
}
