// URL streams: HTTP and HTTPS through WinINet, decoded through Media
// Foundation from a network buffer of our own. Plugs into the engine as the
// openers of BASS_StreamCreateURL and BASS_AAC_StreamCreateURL.
#pragma once

namespace velmora::audio {

// Registers both openers with the engine. Idempotent; call before the first
// URL is opened. Any thread but the mixing thread.
void RegisterUrlStreams();

// Makes every URL open in progress, on any thread, give up at once: its
// BASS_StreamCreateURL returns 0 with BASS_ERROR_TIMEOUT. Opens started
// afterwards are not affected. Any thread but the mixing thread.
void AbortUrlOpens();

}  // namespace velmora::audio
