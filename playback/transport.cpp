#include "playback/transport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/localisation.h"
#include "foundation/responsive_wait.h"
#include "foundation/settings.h"
#include "foundation/settings_file.h"
#include "foundation/speech_queue.h"
#include "foundation/text.h"
#include "platform/audio/audio_library.h"
#include "playback/chapters.h"
#include "playback/effects/effect_chain.h"
#include "playback/media_open.h"
#include "playback/recording.h"
#include "playback/player_streams.h"
#include "playback/tags/stream_tag_source.h"
#include "platform/tags/tag_reading.h"
#include "playback/tempo/tempo_processor.h"
#include "playback/player_events.h"
#include "playback/recent_files.h"
#include "playback/track_info.h"
#include "playback/video/video_engine.h"
#include "playback/video/video_events.h"
#include "playback/volume.h"

bool gPlayItemBusy = false;

namespace {

constexpr int kMaxOpenAttempts = 10;
constexpr double kRestartThresholdSeconds = 3.0;

bool InPlaylist(int index) { return index >= 0 && index < static_cast<int>(gPlaylist.size()); }

// The current processor when it has a stream; never creates one.
TempoProcessor* ActiveProcessor()
{
    TempoProcessor* processor = gTempoProcessor;
    return processor && processor->IsActive() ? processor : nullptr;
}

// The relative seek shared by SeekRelative and the rewind on pause.
void SeekAudioRelative(double delta)
{
    if (!gOutputStream || gPlayItemBusy || gOpening)
        return;
    if (BASS_ChannelIsActive(gOutputStream) == BASS_ACTIVE_STOPPED && BASS_ErrorGetCode() == BASS_ERROR_HANDLE) {
        // The played stream vanished: forget it.
        gOutputStream = 0;
        gSourceStream = 0;
        return;
    }
    TempoProcessor* processor = ActiveProcessor();
    if (!processor)
        return;
    double length = processor->GetLength();
    if (length <= 0.0)
        return;
    double target = std::clamp(processor->GetPosition() + delta, 0.0, length);
    processor->SetPosition(target);
    PostPlayerChanged();
}

// A file played from its address whose connection went away before all of
// it had come: it ends early.
bool DownloadCutShort(DWORD stream)
{
    const QWORD size = BASS_StreamGetFilePosition(stream, BASS_FILEPOS_END);
    const QWORD downloaded = BASS_StreamGetFilePosition(stream, BASS_FILEPOS_DOWNLOAD);
    return size != QWORD(-1) && downloaded != QWORD(-1) && downloaded < size;
}

void Say(const char* key) { SpeakWide(Translate(key), true); }

// True for a playlist with entries; an empty one says so.
bool PlaylistHasEntries()
{
    if (!gPlaylist.empty())
        return true;
    Say("Playlist is empty.");
    return false;
}

// A box's text as one spoken line: "Cannot play file: a.mid. Required
// codec is not available."
std::wstring OnOneLine(const std::wstring& text)
{
    std::wstring line;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        std::wstring part = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (!part.empty()) {
            if (!line.empty())
                line += line.back() == L':' || line.back() == L'.' ? L" " : L". ";
            line += part;
        }
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    return line;
}

// A playlist goes over entries that cannot play without a box; when none
// opened, the last one's reason is said, since nothing plays now.
void SayWhyNothingOpened()
{
    std::wstring why = TakeUnshownOpenFailure();
    if (!why.empty() && !IsCloseDeferred())
        SpeakWideString(OnOneLine(why), true);
}

// Opens the current entry again after a stop that released it.
void ReopenCurrentEntry()
{
    if (!InPlaylist(gCurrentIndex)) {
        if (PlaylistHasEntries())
            PlayPlaylistItem(0, true);
        return;
    }
    std::wstring entry = gPlaylist[gCurrentIndex];
    bool opened = IsUrl(entry) ? OpenMediaUrl(entry.c_str(), false) : OpenMediaFile(entry.c_str());
    if (!opened)
        SayWhyNothingOpened();
    if (opened && gOutputStream) {
        BASS_ChannelPlay(gOutputStream, FALSE);
        PostPlayerChanged();
    }
}

}  // namespace

bool RequireOpenMedia()
{
    if (gMediaKind == MEDIA_VIDEO || gOutputStream)
        return true;
    Say("Nothing playing");
    return false;
}

bool RequireSeekableMedia()
{
    if (!RequireOpenMedia())
        return false;
    if (gMediaKind == MEDIA_VIDEO || !gIsLiveStream)
        return true;
    Say("Not available for live streams");
    return false;
}

bool PlayPlaylistItem(int index, bool autoplay, int direction)
{
    const int step = direction < 0 ? -1 : 1;
    if (gPlayItemBusy || !InPlaylist(index))
        return false;
    gPlayItemBusy = true;
    // The open stores the resume position of what it leaves, under that
    // media's own path: what plays need not be the current entry.

    bool opened = false;
    std::wstring entry;
    // An opener's box runs a message loop, in which the list may be changed
    // or replaced: the retries then stop, since the next entry is not ours.
    const std::vector<std::wstring> list = gPlaylist;
    for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
        SetCurrentIndex(index);
        entry = gPlaylist[index];  // a copy: an error box may let the playlist change
        if (OpenMediaFile(entry.c_str())) {
            opened = true;
            break;
        }
        DropExternalChapters();  // they belonged to the entry that failed
        // The list changed under a box, or the user is closing the window.
        if (gPlaylist != list || gPlaylist.size() < 2 || !InPlaylist(index + step) || IsCloseDeferred())
            break;
        index += step;
    }
    if (!opened) {
        gPlayItemBusy = false;
        SayWhyNothingOpened();
        return false;
    }

    AddRecentFile(entry);
    if (!autoplay && gOutputStream)
        BASS_ChannelPause(gOutputStream);
    PostPlaylistFollow();
    if (gSpeakTrackChange) {
        DWORD stream = gSourceStream ? gSourceStream : gOutputStream;
        if (stream)
            SpeakUtf8Interrupt(TrackAnnouncement(stream, entry));
    }
    gPlayItemBusy = false;
    return true;
}

namespace {

// The next item by the repeat and shuffle rules; `fromKey` says so when
// there is none.
void PlayNext(bool autoplay, bool fromKey)
{
    if (gPlayItemBusy || (fromKey ? !PlaylistHasEntries() : gPlaylist.empty()))
        return;
    int count = static_cast<int>(gPlaylist.size());
    int next;
    if (gRepeatMode == REPEAT_TRACK && InPlaylist(gCurrentIndex)) {
        next = gCurrentIndex;
    } else if (gShuffle && count >= 2) {
        do {
            next = std::rand() % count;
        } while (next == gCurrentIndex);
    } else {
        next = gCurrentIndex + 1;
        if (next >= count) {
            if (gRepeatMode != REPEAT_ALL) {
                StopPlayback();
                if (fromKey)
                    Say("End of playlist");
                return;
            }
            next = 0;
        }
        next = std::max(next, 0);
    }
    PlayPlaylistItem(next, autoplay);
}

}  // namespace

void PlayNextItem(bool autoplay) { PlayNext(autoplay, true); }

void PlayNextAfterEnd(bool playedStream, DWORD ended)
{
    // An end still queued when the user opened something else belongs to
    // what was left: it must not skip what plays now.
    const bool current = playedStream ? ended && ended == gOutputStream
                                      : gMediaKind == MEDIA_VIDEO && ended == gVideoLoadCount.load();
    if (!current)
        return;
    // A live stream has no end of its own: its server went away. A file
    // played from its address whose download stopped short lost its link.
    const bool cutShort = playedStream && !gIsLiveStream && DownloadCutShort(gTagStream);
    if (cutShort || (playedStream && gIsLiveStream))
        Say("Connection lost");
    if (cutShort) {
        // Not the episode's end: it stays the current item, and letting the
        // stream go keeps where it broke off (its resume position and the
        // entry's place) for Play, which connects again.
        ReleaseAudioStreams();
        PostPlayerChanged();
        return;
    }
    const bool leavePaused = playedStream && !gAutoAdvance && gRepeatMode == REPEAT_OFF;
    PlayNext(!leavePaused, false);
}

void PlayPreviousItem()
{
    if (gPlayItemBusy || !PlaylistHasEntries())
        return;
    TempoProcessor* processor = gOutputStream ? ActiveProcessor() : nullptr;
    if (processor && processor->GetPosition() > kRestartThresholdSeconds) {
        processor->SetPosition(0.0);
        PostPlayerChanged();
        return;
    }
    // Backward past an entry that cannot play, never forward onto the
    // current one again.
    PlayPlaylistItem(std::max(gCurrentIndex - 1, 0), true, -1);
}

void SkipTracks(int delta)
{
    if (gPlayItemBusy || !PlaylistHasEntries())
        return;
    int target = std::clamp(gCurrentIndex + delta, 0, static_cast<int>(gPlaylist.size()) - 1);
    if (target != gCurrentIndex)
        PlayPlaylistItem(target, true, delta < 0 ? -1 : 1);
    else
        Say(delta < 0 ? "Start of playlist" : "End of playlist");
}

void StartPlayback()
{
    if (gMediaKind == MEDIA_VIDEO) {
        ResumeVideo();
        PostPlayerChanged();
        return;
    }
    if (!gOutputStream) {
        ReopenCurrentEntry();
        return;
    }
    if (BASS_ChannelIsActive(gOutputStream) == BASS_ACTIVE_PLAYING) {
        if (TempoProcessor* processor = ActiveProcessor())
            processor->SetPosition(0.0);
    }
    BASS_ChannelPlay(gOutputStream, FALSE);
    PostPlayerChanged();
}

void TogglePlayPause()
{
    if (gMediaKind == MEDIA_VIDEO) {
        ToggleVideoPause();
        PostPlayerChanged();
        return;
    }
    if (!gOutputStream) {
        ReopenCurrentEntry();
        return;
    }
    if (BASS_ChannelIsActive(gOutputStream) == BASS_ACTIVE_PLAYING) {
        if (gIsLiveStream)
            StopPlayback();
        else
            PausePlayback();
        return;
    }
    BASS_ChannelPlay(gOutputStream, FALSE);
    PostPlayerChanged();
}

void PausePlayback()
{
    if (gMediaKind == MEDIA_VIDEO) {
        PauseVideo();
        PostPlayerChanged();
        return;
    }
    if (!RequireOpenMedia())
        return;
    if (gIsLiveStream) {
        Say("Cannot pause live stream");
        return;
    }
    BASS_ChannelPause(gOutputStream);
    if (gRewindOnPauseMs > 0)
        SeekAudioRelative(-gRewindOnPauseMs / 1000.0);
    PostPlayerChanged();
}

void StopPlayback()
{
    if (gMediaKind == MEDIA_VIDEO) {
        StopVideo();
        gMediaKind = MEDIA_NONE;
        gVideoShown = false;
        PostMediaLayout(LAYOUT_AUDIO);
    } else if (gIsLiveStream) {
        // A stopped radio stream is gone; Play connects again.
        ReleaseAudioStreams();
        gIsLiveStream = false;
        gSourceBitrate = 0;
        DestroyTempoProcessor();
    } else if (gOutputStream) {
        BASS_ChannelStop(gOutputStream);
        if (TempoProcessor* processor = ActiveProcessor())
            processor->SetPosition(0.0);
    }
    PostPlayerChanged();
}

void SeekRelative(double deltaSeconds)
{
    if (gMediaKind == MEDIA_VIDEO) {
        SeekVideoRelative(deltaSeconds);
        PostPlayerChanged();
        return;
    }
    SeekAudioRelative(deltaSeconds);
}

void SeekTo(double seconds)
{
    if (gMediaKind == MEDIA_VIDEO) {
        SeekVideoAbsolute(seconds);
        PostPlayerChanged();
        return;
    }
    TempoProcessor* processor = gOutputStream ? ActiveProcessor() : nullptr;
    if (!processor)
        return;
    double length = processor->GetLength();
    processor->SetPosition(std::clamp(seconds, 0.0, std::max(length, 0.0)));
    PostPlayerChanged();
}

void SetVolume(float volume)
{
    float limit = gAllowAmplify ? 4.0f : 1.0f;
    gVolume = std::min(limit, std::max(volume, 0.0f));
    MarkUserStateChanged();
    if (gMediaKind == MEDIA_VIDEO)
        SetVideoVolume(gVolume);
    // Muted stays silent: the new volume is heard once mute is lifted.
    ApplyLegacyVolume();
    if (gSpeakVolume) {
        wchar_t text[64];
        swprintf(text, 64, Translate("Volume %d%%"), static_cast<int>(std::lround(gVolume * 100.0f)));
        SpeakWide(text, true);
    }
    PostPlayerChanged();
}

void ToggleMute() { SetMuted(!gMuted, true); }

void SetMuted(bool muted, bool announce)
{
    gMuted = muted;
    if (gMediaKind == MEDIA_VIDEO)
        SetVideoMute(gMuted);
    ApplyLegacyVolume();
    if (announce)
        SpeakWide(Translate(gMuted ? "Muted" : "Unmuted"), true);
    PostPlayerChanged();
}

void CycleRepeatMode()
{
    gRepeatMode = (gRepeatMode + 1) % 3;
    static const char* const kNames[] = {"Repeat off", "Repeat track", "Repeat all"};
    SpeakWide(Translate(kNames[gRepeatMode]), true);
    SaveSettings();
}

double GetPlaybackPosition()
{
    if (gMediaKind == MEDIA_VIDEO)
        return GetVideoPosition();
    TempoProcessor* processor = gOutputStream ? ActiveProcessor() : nullptr;
    return processor ? processor->GetPosition() : 0.0;
}

int GetCurrentBitrateKbps()
{
    float value = 0.0f;
    if (gTagStream && BASS_ChannelGetAttribute(gTagStream, BASS_ATTRIB_BITRATE, &value) && value > 0.0f)
        return static_cast<int>(value);
    if (gSourceBitrate > 0)
        return gSourceBitrate;
    StreamTagSource source(gTagStream);
    int icy = tags::GetIcyBitrate(&source);
    return icy >= 1 ? icy : 0;
}

void SpeakUtf8Interrupt(const std::string& text) { SpeakWideString(Utf8ToWide(text), true); }
