// URL streams: HTTP and HTTPS through WinINet, decoded through Media
// Foundation from a network buffer of our own. Plugs into the engine as the
// openers of BASS_StreamCreateURL and BASS_AAC_StreamCreateURL.
#pragma once

#include <windows.h>

namespace velmora::audio {

// Registers both openers with the engine. Idempotent; call before the first
// URL is opened. Any thread but the mixing thread.
void RegisterUrlStreams();

// Makes every URL open in progress, on any thread, give up at once: its
// BASS_StreamCreateURL returns 0 with BASS_ERROR_TIMEOUT. Opens started
// afterwards are not affected. Any thread but the mixing thread.
void AbortUrlOpens();

// The download of the URL stream `handle` (its decoding stream) outlives
// that stream: the next open of the same address from its start takes it
// over, the bytes already received and the connection still going, instead
// of fetching the file again (a device switch reopens what plays). Only a
// file with a length whose every byte is still held; false otherwise. Kept
// until that open or DropKeptUrlDownload. Any thread but the mixing thread.
bool KeepUrlDownloadForReopen(DWORD handle);
// Lets go of a kept download that no open took.
void DropKeptUrlDownload();

}  // namespace velmora::audio
