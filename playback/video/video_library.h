// Finding and loading the video player library and its entry points. The
// library is optional: without it audio plays as usual and video files are
// refused with the reason kept in gVideoEngineError. UI thread.
#pragma once

#include <windows.h>

#include <string>

#include "playback/video/mpv_client.h"

// The loaded library; null when not loaded. Once loaded it stays loaded for
// the life of the process. UI thread.
extern HMODULE gMpvModule;
// The entry points, filled when gMpvModule is set. Written on the UI thread
// before any instance exists; read-only while one does.
extern MpvApi gMpvApi;
// -1 not tried yet, 0 the library cannot be loaded, 1 loaded. Set by the
// first availability question. UI thread.
extern int gVideoEngineLoadState;
// Text of the last load failure, "" when none. UI thread.
extern std::wstring gVideoEngineError;

constexpr int kVideoExtensionCount = 15;
// The extensions (with the dot) that make a local file a video file.
extern const wchar_t* const gVideoExtensions[kVideoExtensionCount];

// Whether the library can be loaded; the first call tries, later calls give
// the stored answer.
bool IsVideoEngineAvailable();
// True when the extension after the path's last '.' is one of
// gVideoExtensions (ignoring case). Loads nothing.
bool HasVideoExtension(const std::wstring& path);
// A video file that the engine can play: the extension is tested first, so
// that opening audio never loads the library.
bool IsVideoFile(const std::wstring& path);

// Loads the library and resolves every entry point; true at once when it is
// already loaded. Every attempt goes to the log under "MPV".
bool LoadVideoEngineLibrary();

// Building blocks of the search, each logging its attempt. Null on failure
// with the reason in `error` (left alone when there is nothing to say).
HMODULE LoadLibraryFromLibDir(std::wstring& error, const wchar_t* name);
HMODULE LoadLibraryBareLogged(std::wstring& error, const wchar_t* name);
// The system's text for an error code followed by " (0x%08lX)".
std::wstring FormatSystemError(DWORD code);
