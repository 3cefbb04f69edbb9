// Every message the program posts to its own windows: who sends it, from
// which thread, what its parameters carry, and who handles it. The main
// window's ones are handled by HandleAppMessage (shell/app_messages.h), the
// one router that the window procedure and the tests both call.
#pragma once

#include <windows.h>

// --- to the main window -------------------------------------------------------

// Any thread that queued a text (foundation/speech_queue). wParam, lParam 0.
// -> SpeakQueued.
constexpr UINT MSG_SPEECH_PENDING = WM_USER + 1;
// The audio library's thread, a stream's title changed (MetaSyncProc;
// posted at most once until handled, PostStreamTitleChanged). wParam,
// lParam 0. -> HandleStreamTitleChange, then the window title.
constexpr UINT MSG_STREAM_TITLE_CHANGED = WM_USER + 3;
// The UI thread, the current item changed while the Playlist Manager is
// open. wParam, lParam 0. -> the manager's list follows.
constexpr UINT MSG_PLAYLIST_FOLLOW = WM_USER + 4;
// The YouTube audio cache thread, a video's audio is in the cache. wParam 0,
// lParam owns a heap std::wstring with the video id (freed by the handler;
// null is ignored). -> SwitchToCachedYouTubeAudio.
constexpr UINT MSG_YOUTUBE_AUDIO_CACHED = WM_USER + 5;
// The YouTube page thread, to the YouTube dialog that asked: a background
// page. wParam 0, lParam owns the heap YouTubePageRequest
// (online/youtube_results.h). -> HandleYouTubePageLoaded.
constexpr UINT MSG_YOUTUBE_PAGE_LOADED = WM_USER + 6;
// The tray icon. lParam the mouse message. -> RestoreFromTray / ShowTrayMenu.
constexpr UINT MSG_TRAY_NOTIFY = WM_USER + 10;
// The audio library's thread, a URL's download finished
// (DownloadCompleteSyncProc). wParam, lParam 0. -> HandleChapterReload.
constexpr UINT MSG_CHAPTERS_RELOAD = WM_USER + 20;
// The UI thread, from playback/: what plays, its state or its position
// changed (PostPlayerChanged; posted at most once until handled).
// wParam, lParam 0. -> the window title and the status bar are refreshed.
constexpr UINT MSG_PLAYER_CHANGED = WM_USER + 21;
// The UI thread, from playback/: audio or video is now shown. wParam a
// MediaLayout. -> the main window takes the size of that layout, and video
// leaves full screen when the video window is hidden.
constexpr UINT MSG_MEDIA_LAYOUT = WM_USER + 22;
// The audio library's thread, the played stream ended (EndSyncProc, wParam
// kTrackEndedStream, lParam that stream), or the video engine's event
// thread, a video played to its end (wParam kTrackEndedVideo, lParam the
// count of its load, gVideoLoadCount). The sender reads no setting:
// -> PlayNextAfterEnd drops the end of what no longer plays, decides on the
// UI thread whether the next item opens paused (after a stream, with
// auto-advance and repeat both off), and says "Connection lost" when that
// stream's connection went away.
constexpr UINT MSG_TRACK_ENDED = WM_USER + 23;
constexpr WPARAM kTrackEndedVideo = 0;
constexpr WPARAM kTrackEndedStream = 1;
// Any thread, something the user would expect to survive a restart changed
// (MarkUserStateChanged; posted at most once until handled). wParam, lParam
// 0. -> the whole state is saved a moment later.
constexpr UINT MSG_USER_STATE_CHANGED = WM_USER + 24;
// An encoder's writer thread, the recording's encoder ended by itself (its
// file could no longer be written). wParam the encoder, lParam why (the
// engine's EncoderEnd). -> HandleRecordingEnded.
constexpr UINT MSG_RECORDING_ENDED = WM_USER + 25;
// The thread feeding a recorded channel (the mixing thread), the
// recording's encoder began losing audio (its writer is held up by the
// disk). wParam the encoder, lParam 0. -> HandleRecordingLosingAudio.
constexpr UINT MSG_RECORDING_LOSING_AUDIO = WM_USER + 27;
// The mixing thread, the 3D audio library faulted while processing
// (SpatialAudioDspProc). wParam: low word the processor's stage, high word
// the renderer's step code; lParam: low 32 bits the exception code, high 32
// bits which attaching of the processor faulted. -> HandleSpatialFault: 3D
// audio off and that processor removed (unless 3D was started again since),
// the report spoken.
constexpr UINT MSG_SPATIAL_FAULT = WM_USER + 26;
// A download thread, an episode download ended. wParam the download id,
// lParam non-zero on success. -> the download manager.
constexpr UINT MSG_PODCAST_DOWNLOAD_DONE = WM_USER + 101;
// The update-check thread. lParam owns a heap UpdateInfo. -> the prompt.
constexpr UINT MSG_UPDATE_INFO = WM_USER + 200;
// The update download thread, the download is complete. -> installation.
constexpr UINT MSG_UPDATE_READY = WM_USER + 201;
// The downloader's self-update thread, a new copy is in place. lParam owns a
// heap YtdlpUpdateNotice (online/ytdlp_update.h). -> HandleYtdlpUpdated: the
// path in use and [YouTube] YtdlpVersion.
constexpr UINT MSG_YTDLP_UPDATED = WM_USER + 202;

// --- to the update progress dialog ---------------------------------------------

// The update download thread: new counts are in the download's state
// (posted at most once until handled). wParam, lParam 0.
constexpr UINT MSG_UPDATE_PROGRESS = WM_USER + 100;
// The update download thread: the download succeeded or failed (cancelled
// included); the dialog closes.
constexpr UINT MSG_UPDATE_DOWNLOAD_OK = WM_USER + 101;
constexpr UINT MSG_UPDATE_DOWNLOAD_FAILED = WM_USER + 102;

// --- to the radio and podcast dialogs --------------------------------------------

// The country list thread, to the radio dialog: the shared list is filled.
constexpr UINT MSG_RADIO_COUNTRIES_LOADED = WM_APP + 11;
// The Podcasts dialog to itself, an episode was chosen.
constexpr UINT MSG_PODCAST_EPISODE_SELECTED = WM_APP + 12;

// --- to the shell's list dialogs ----------------------------------------------------

// The UI thread (the scheduler's due check), to an open Scheduler dialog:
// events ran, so their lines changed. wParam, lParam 0. -> the list is
// filled again.
constexpr UINT MSG_SCHEDULE_CHANGED = WM_APP + 13;

// wParam of MSG_MEDIA_LAYOUT.
enum MediaLayout : WPARAM { LAYOUT_AUDIO = 0, LAYOUT_VIDEO = 1 };
