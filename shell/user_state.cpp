/*
 * Saves and restores the user's place. SaveUserState writes the playback state, then the effects
 * and recent files, then the settings. SavePlaceOfWhatPlays stores the resume position of what
 * plays and skips the write while the source and position stay within a second of the last one.
 * RestorePlaybackState reopens the saved playlist at its saved item and position.
 */
#include "shell/user_state.h"

#include <cmath>
#include <string>
#include <utility>

#include "foundation/settings.h"
#include "playback/media_open.h"
#include "playback/player_streams.h"
#include "playback/playlist.h"
#include "playback/resume_positions.h"
#include "playback/saved_state.h"
#include "playback/transport.h"

namespace {
// The place written last. UI thread.
std::wstring sSavedSource;
// The position written last, compared with the current one in seconds.
double sSavedSeconds = 0.0;
}  // namespace

void SaveUserState()
{
    SavePlaybackState();
    WriteEffectSettingsAndRecentFiles();
    SaveSettings();
}

void SavePlaceOfWhatPlays()
{
    const std::wstring& source = LoadedMedia();
    // A live stream has no place to come back to.
    if (source.empty() || (gMediaKind == MEDIA_AUDIO && gIsLiveStream) || (!gRememberState && gRememberPosMinutes == 0))
        return;
    const double seconds = GetPlaybackPosition();
    // Example: a write at 61.2 s skips a call at 61.9 s (0.7 < 1), and a call at 62.3 s writes
    // again.
    if (source == sSavedSource && std::fabs(seconds - sSavedSeconds) < 1.0)
        return;
    sSavedSource = source;
    sSavedSeconds = seconds;
    SaveLoadedResumePosition();
    if (gRememberState)
        SaveUserState();
}

void RestorePlaybackState()
{
    if (!gRememberState)
        return;
    SavedPlaybackState saved = ReadSavedPlaybackState();
    // A negative index means no current item was saved, so the playlist is emptied.
    if (saved.currentIndex < 0) {
        ReplacePlaylist({});
        return;
    }
    // The item is copied out before the playlist is moved into ReplacePlaylist.
    std::wstring item = saved.playlist[static_cast<size_t>(saved.currentIndex)];
    ReplacePlaylist(std::move(saved.playlist));
    SetCurrentIndex(saved.currentIndex);
    // No seek after a failed open or on a live stream.
    if (!OpenMediaFile(item.c_str()) || gIsLiveStream)
        return;
    if (saved.position > 0.0)
        SeekTo(saved.position);
}
