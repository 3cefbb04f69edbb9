// Opening a video file or a video URL through the video engine, in place of
// whatever the audio engine was playing. UI thread.
#pragma once

// True when the video now plays; on false a failure was spoken.
bool OpenVideoFile(const wchar_t* path);
bool OpenVideoUrl(const wchar_t* url);
