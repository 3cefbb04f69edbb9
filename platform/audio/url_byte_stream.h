// A Media Foundation byte stream over a URL stream's NetBuffer, so the
// system decoders read straight from what the download thread received.
// Reads block until the bytes are there or the download has ended; the
// stream is seekable only when its length is known.
#pragma once

#include <mfidl.h>
#include <mfobjects.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/audio/url_stream_internal.h"

namespace velmora::audio::url {

// length -1: unknown (live). dropBehind: for live and block streams, bytes
// this far behind the read position are released. cancel: the decoder's
// own stop (reads give up once it is true), or null.
IMFByteStream* CreateNetByteStream(NetBuffer* buffer, int64_t length, uint64_t dropBehind,
                                   std::shared_ptr<const std::atomic<bool>> cancel);

}  // namespace velmora::audio::url
