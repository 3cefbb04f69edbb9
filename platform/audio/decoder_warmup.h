// Media Foundation's decoder started before the first file is opened.
#pragma once

namespace velmora::audio {

// Starts, once per process, a worker that starts Media Foundation and
// decodes a tenth of a second of silence held in memory, so that the first
// file the user opens does not wait for the decoder's own start-up. Returns
// at once; any thread but the mixing thread.
void StartDecoderWarmUp();

}  // namespace velmora::audio
