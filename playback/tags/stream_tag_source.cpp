/*
 * Hands an engine stream's tag blocks to the portable tag readers as views whose length depends on
 * the block type.
 */
#include "playback/tags/stream_tag_source.h"

#include <cstring>

#include "platform/audio/audio_library.h"

std::optional<std::string_view> StreamTagSource::Block(tags::TagBlockType type) const
{
    if (!stream_)
        return std::nullopt;
    const char* block = BASS_ChannelGetTags(stream_, type);
    if (!block)
        return std::nullopt;
    switch (type) {
    // An ID3 block is read as a fixed 128 bytes.
    case tags::TAG_BLOCK_ID3: return std::string_view(block, 128);
    case tags::TAG_BLOCK_ID3V2:
        return std::string_view(block, tags::Id3v2BlockLength(reinterpret_cast<const unsigned char*>(block)));
    case tags::TAG_BLOCK_META: return std::string_view(block, strlen(block));
    // Any other type is measured by TagListLength.
    default: return std::string_view(block, tags::TagListLength(block));
    }
}
