// Tag blocks of file streams: the engine's file tag reader over our portable
// tag readers, so BASS_ChannelGetTags answers for files in the layouts the
// tag interpretation expects.
#pragma once

#include <string>
#include <vector>

#include "platform/audio/stream_source.h"

namespace velmora::audio {

// Reads the ID3v1 record, the whole ID3v2 tag, Vorbis comments (Ogg, FLAC),
// RIFF INFO and MP4 items of a file; only the regions holding tags are
// read. False when the file cannot be opened. Any thread.
bool ReadFileTagBlocksOf(const wchar_t* path, std::vector<FileTagBlock>* blocks);

// Makes ReadFileTagBlocksOf the engine's file tag reader. Called by the
// audio engine's start-up; any thread.
void RegisterFileTags();

}  // namespace velmora::audio
