// Downloading the audio of a YouTube result, with its chapters, into
// Downloads\Velmora\YouTube under the video's title.
#pragma once

#include <windows.h>

#include <string>

#include "online/responsive_call.h"

// The user's Downloads folder (else "Downloads" in the profile folder), then
// "Velmora" and "YouTube", each created when missing; no trailing
// backslash. Any thread.
std::wstring GetYouTubeDownloadFolder();
enum class YouTubeDownload { Failed, Saved, AlreadyThere };
// Fetches the audio under a name made of the id alone (no title reaches
// the downloader's template, which would expand a "$NAME" in it), marks it
// as coming from the Internet, gives it the title's safe file name (never
// overwriting; when a file of that name exists already, the name gets the
// id in brackets, so that another video's file is never reported as this
// one's), and records the file as the video's. A video already downloaded into the folder runs
// nothing: AlreadyThere. It is known by its id, whatever its title now:
// from the record, or from a file named "... [id]" with an audio extension.
// *path is the file's full path unless Failed. Blocks; any thread.
YouTubeDownload DownloadYouTubeAudioToFolder(const std::wstring& videoId, const std::wstring& title, std::wstring* path,
                                             const CancelSignal* cancel);
// The Download button: the selected result, on a worker while the window
// keeps answering; the outcome is spoken ("Downloaded: " or "Already
// downloaded: " and the file name). UI thread.
void DownloadSelectedYouTubeResult(HWND dialog);
