#include "playback/transport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/localisation.h"
#include "foundation/paths.h"
#include "foundation/playback_state.h"
#include "foundation/settings.h"
#include "foundation/speech_queue.h"
#include "foundation/text.h"
#include "platform/audio/audio_library.h"
#include "playback/chapters.h"
#include "playback/effects/effect_chain.h"
#include "playback/media_open.h"
#include "playback/recording.h"
#include "playback/stream_globals.h"
#include "playback/stream_tags.h"
#include "playback/tags/tag_reading.h"
#include "playback/tempo/tempo_processor.h"
#include "playback/video/video_engine.h"
#include "shell/playlist_manager.h"
#include "shell/status_bar.h"

bool gPlayItemBusy = false;
bool gMuted = false;

namespace {

constexpr int kMaxOpenAttempts = 10;
constexpr double kRestartThresholdSeconds = 3.0;
constexpr int kAudioWindowWidth = 500;
constexpr int kAudioWindowHeight = 150;

bool InPlaylist(int index) { return index >= 0 && index < static_cast<int>(gPlaylist.size()); }

// The current processor when it has a stream; never creates one.
TempoProcessor* ActiveProcessor()
{
    TempoProcessor* processor = gTempoProcessor;
    return processor && processor->IsActive() ? processor : nullptr;
}

void RefreshTitleAndStatus()
{
    UpdateWindowTitle();
    UpdateStatusBar();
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
    UpdateStatusBar();
}

// Opens the current entry again after a stop that released it.
void ReopenCurrentEntry()
{
    if (!InPlaylist(gCurrentIndex)) {
        if (!gPlaylist.empty())
            PlayPlaylistItem(0, true);
        return;
    }
    std::wstring entry = gPlaylist[gCurrentIndex];
    bool opened = IsUrl(entry) ? OpenMediaUrl(entry.c_str(), false) : OpenMediaFile(entry.c_str());
    if (opened && gOutputStream) {
        BASS_ChannelPlay(gOutputStream, FALSE);
        RefreshTitleAndStatus();
    }
}

std::string NameOfEntry(const std::wstring& entry)
{
    size_t cut = entry.rfind(L'\\');
    if (cut == std::wstring::npos)
        cut = entry.rfind(L'/');
    return WideToUtf8(cut == std::wstring::npos ? entry : entry.substr(cut + 1));
}

// What is said when an item starts: the stream title, else "artist - title"
// from the tags (ID3v1 when the other tags have none), else the entry's name.
std::string TrackAnnouncement(DWORD stream, const std::wstring& entry)
{
    StreamTagSource source(stream);
    std::string streamTitle = tags::GetStreamTitle(&source);
    if (!streamTitle.empty())
        return streamTitle;
    std::string title = tags::GetTag(&source, "TITLE");
    std::string artist = tags::GetTag(&source, "ARTIST");
    if (title.empty()) {
        std::string_view record = tags::GetId3v1Record(&source);
        if (!record.empty()) {
            title = tags::ReadId3v1Field(record, tags::kId3v1TitleOffset, tags::kId3v1TitleWidth);
            if (artist.empty())
                artist = tags::ReadId3v1Field(record, tags::kId3v1ArtistOffset, tags::kId3v1ArtistWidth);
        }
    }
    if (!title.empty() && !artist.empty())
        return artist + " - " + title;
    if (!title.empty())
        return title;
    return NameOfEntry(entry);
}

void ApplyLegacyVolume()
{
    if (gLegacyVolume && gOutputStream)
        BASS_ChannelSetAttribute(gOutputStream, BASS_ATTRIB_VOL, gMuted ? 0.0f : gVolume * gVolume);
}

}  // namespace

void PlayPlaylistItem(int index, bool autoplay)
{
    if (gPlayItemBusy || !InPlaylist(index))
        return;
    gPlayItemBusy = true;
    if (gOutputStream && InPlaylist(gCurrentIndex))
        SaveResumePosition(gPlaylist[gCurrentIndex]);

    bool opened = false;
    std::wstring entry;
    // An opener's box runs a message loop, in which the list may be changed
    // or replaced: the retries then stop, since the next entry is not ours.
    const std::vector<std::wstring> list = gPlaylist;
    for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
        gCurrentIndex = index;
        entry = gPlaylist[index];  // a copy: an error box may let the playlist change
        if (OpenMediaFile(entry.c_str())) {
            opened = true;
            break;
        }
        DropExternalChapters();  // they belonged to the entry that failed
        if (gPlaylist != list || gPlaylist.size() < 2 || !InPlaylist(index + 1))
            break;
        ++index;
    }
    if (!opened) {
        gPlayItemBusy = false;
        return;
    }

    AddRecentFile(entry);
    if (!autoplay && gOutputStream)
        BASS_ChannelPause(gOutputStream);
    NotifyPlaylistManager();
    if (gSpeakTrackChange) {
        DWORD stream = gSourceStream ? gSourceStream : gOutputStream;
        if (stream)
            SpeakUtf8Interrupt(TrackAnnouncement(stream, entry));
    }
    gPlayItemBusy = false;
}

void PlayNextItem(bool autoplay)
{
    if (gPlaylist.empty() || gPlayItemBusy)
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
                return;
            }
            next = 0;
        }
        next = std::max(next, 0);
    }
    PlayPlaylistItem(next, autoplay);
}

void PlayPreviousItem()
{
    if (gPlaylist.empty() || gPlayItemBusy)
        return;
    TempoProcessor* processor = gOutputStream ? ActiveProcessor() : nullptr;
    if (processor && processor->GetPosition() > kRestartThresholdSeconds) {
        processor->SetPosition(0.0);
        UpdateStatusBar();
        return;
    }
    PlayPlaylistItem(std::max(gCurrentIndex - 1, 0), true);
}

void SkipTracks(int delta)
{
    if (gPlaylist.empty() || gPlayItemBusy)
        return;
    int target = std::clamp(gCurrentIndex + delta, 0, static_cast<int>(gPlaylist.size()) - 1);
    if (target != gCurrentIndex)
        PlayPlaylistItem(target, true);
}

void StartPlayback()
{
    if (gMediaKind == MEDIA_VIDEO) {
        ResumeVideo();
        UpdateStatusBar();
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
    RefreshTitleAndStatus();
}

void TogglePlayPause()
{
    if (gMediaKind == MEDIA_VIDEO) {
        ToggleVideoPause();
        UpdateStatusBar();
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
    RefreshTitleAndStatus();
}

void PausePlayback()
{
    if (gMediaKind == MEDIA_VIDEO) {
        PauseVideo();
        UpdateStatusBar();
        return;
    }
    if (!gOutputStream)
        return;
    if (gIsLiveStream) {
        SpeakWide(Translate("Cannot pause live stream"), true);
        return;
    }
    BASS_ChannelPause(gOutputStream);
    if (gRewindOnPauseMs > 0)
        SeekAudioRelative(-gRewindOnPauseMs / 1000.0);
    RefreshTitleAndStatus();
}

void StopPlayback()
{
    if (gMediaKind == MEDIA_VIDEO) {
        StopVideo();
        if (gVideoWindow)
            ShowWindow(gVideoWindow, SW_HIDE);
        gMediaKind = MEDIA_NONE;
        gVideoShown = false;
        if (gMainWindow)
            SetWindowPos(gMainWindow, nullptr, 0, 0, kAudioWindowWidth, kAudioWindowHeight, SWP_NOMOVE | SWP_NOZORDER);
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
    RefreshTitleAndStatus();
}

void SeekRelative(double deltaSeconds)
{
    if (gMediaKind == MEDIA_VIDEO) {
        SeekVideoRelative(deltaSeconds);
        UpdateStatusBar();
        return;
    }
    SeekAudioRelative(deltaSeconds);
}

void SeekTo(double seconds)
{
    if (gMediaKind == MEDIA_VIDEO) {
        SeekVideoAbsolute(seconds);
        UpdateStatusBar();
        return;
    }
    TempoProcessor* processor = gOutputStream ? ActiveProcessor() : nullptr;
    if (!processor)
        return;
    double length = processor->GetLength();
    processor->SetPosition(std::clamp(seconds, 0.0, std::max(length, 0.0)));
    UpdateStatusBar();
}

void SetVolume(float volume)
{
    float limit = gAllowAmplify ? 4.0f : 1.0f;
    gVolume = std::min(limit, std::max(volume, 0.0f));
    if (gMediaKind == MEDIA_VIDEO)
        SetVideoVolume(gVolume);
    // Muted stays silent: the new volume is heard once mute is lifted.
    ApplyLegacyVolume();
    if (gSpeakVolume) {
        wchar_t text[64];
        swprintf(text, 64, Translate("Volume %d%%"), static_cast<int>(std::lround(gVolume * 100.0f)));
        SpeakWide(text, true);
    }
    UpdateStatusBar();
}

void ToggleMute()
{
    gMuted = !gMuted;
    if (gMediaKind == MEDIA_VIDEO)
        SetVideoMute(gMuted);
    ApplyLegacyVolume();
    SpeakWide(Translate(gMuted ? "Muted" : "Unmuted"), true);
    UpdateStatusBar();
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
