// The current media: what kind it is, its stream handles and syncs, and the
// one way to let go of them. Written by the openers and the transport on
// the UI thread; the status bar and the tag readers read them there too.
// The audio engine's threads never touch them.
#pragma once

#include <windows.h>

#include <string>

enum MediaKind { MEDIA_NONE = 0, MEDIA_AUDIO = 1, MEDIA_VIDEO = 2 };

extern MediaKind gMediaKind;
// The video window is shown (a video is loaded). UI thread.
extern bool gVideoShown;
// The played stream made by the tempo processor; 0 when nothing is open.
extern DWORD gOutputStream;
// The decoding stream while the program still owns it; 0 once a SoundTouch
// tempo stream has taken it over.
extern DWORD gSourceStream;
// The decoding stream kept for tags, chapters and the bitrate even after the
// tempo stream owns it.
extern DWORD gTagStream;
// The source's bitrate in kbps, taken at open; 0 when it has none.
extern int gSourceBitrate;
// The source's sample rate, taken at open (the rate multiplies it).
extern float gSourceSampleRate;
extern DWORD gEndSync;       // end-of-stream sync on gOutputStream
extern DWORD gMetaSync;      // stream-title sync on a URL's decoding stream
extern DWORD gDownloadSync;  // download-finished sync on a non-live URL source
extern bool gIsLiveStream;   // the open URL has no known length
extern bool gOpening;        // an open is in progress

// What the media loaded now was opened from (a path or a URL), "" when
// nothing is. Its place and resume position belong to it alone, and a
// device switch reopens it: it is not always the playlist's current entry
// (YouTube audio plays outside the playlist). Set by the openers, given up
// by LeaveLoadedMedia (playback/resume_positions.h).
const std::wstring& LoadedMedia();
void NoteMediaLoaded(const std::wstring& source);

// Frees the played and decoding streams, their syncs, the effect chain and
// a recording attached to them; the tempo processor stays. What was loaded
// is left first (LeaveLoadedMedia). Used before every open, after a failed
// one, at a live stop and for video.
void ReleaseAudioStreams();
