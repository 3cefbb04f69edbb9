// Opening media: a path or URL becomes something playing. Owns the player
// state the rest of the program reads. UI thread, except the two sync
// callbacks, which only post to the main window.
#pragma once

#include <windows.h>

#include <string>

enum MediaKind { MEDIA_NONE = 0, MEDIA_AUDIO = 1, MEDIA_VIDEO = 2 };

// Player state; written by the openers and the transport on the UI thread.
// The status bar and the sync callbacks read the small values without a lock.
extern MediaKind gMediaKind;
extern bool gVideoShown;
extern DWORD gEndSync;       // end-of-stream sync on gOutputStream
extern DWORD gMetaSync;      // stream-title sync on a URL's decoding stream
extern DWORD gDownloadSync;  // download-finished sync on a non-live URL source
extern bool gIsLiveStream;   // the open URL has no known length
extern bool gOpening;        // an open is in progress
extern float gSourceSampleRate;
// The black child window the video engine draws into; created by the main
// window at WM_CREATE, null before. UI thread.
extern HWND gVideoWindow;

constexpr int kPlayerVideoExtensionCount = 15;
extern const wchar_t* const gPlayerVideoExtensions[kPlayerVideoExtensionCount];

// Plays a path or URL (URLs go to OpenMediaUrl, not silent). True when
// something now plays; on false nothing plays, except when the request was
// refused before anything was touched.
bool OpenMediaFile(const wchar_t* path);
// Plays an http:// or https:// URL. silent suppresses the error boxes of a
// failed open, not the refusal of another scheme.
bool OpenMediaUrl(const wchar_t* url, bool silent);
bool OpenVideoFile(const wchar_t* path);
bool OpenVideoUrl(const wchar_t* url);

// True when the extension (from the last '.') is one of gPlayerVideoExtensions.
bool HasPlayerVideoExtension(const std::wstring& path);
// The reason texts (English keys, translate before showing) for an audio
// library error code from a file open and from a URL open.
const char* FileOpenErrorReason(int code);
const char* UrlOpenErrorReason(int code);
// The whole text of the boxes shown for a failed file or URL open.
std::wstring BuildFileOpenErrorText(const std::wstring& path, int code);
std::wstring BuildUrlOpenErrorText(const std::wstring& url, int code);
std::wstring BuildVideoMissingText(const std::wstring& path);

// Sync callbacks; audio-library threads. They only post to gMainWindow.
void CALLBACK EndSyncProc(DWORD handle, DWORD channel, DWORD data, void* user);
void CALLBACK MetaSyncProc(DWORD handle, DWORD channel, DWORD data, void* user);

// Frees the played and decoding streams, their syncs and the effect chain;
// the processor stays. Used before every open and at a live stop.
void ReleaseAudioStreams();

// Posted by MetaSyncProc to the main window (wParam 0, lParam 0).
constexpr UINT MSG_STREAM_TITLE_CHANGED = WM_USER + 3;
