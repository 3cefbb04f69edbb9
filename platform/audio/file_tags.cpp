/*
 * Adapts the portable tag readers to the engine: it opens the file, reads its tag regions and
 * turns each kind found into one typed block, and RegisterFileTags installs it as the engine's
 * file tag reader.
 */
#include "platform/audio/file_tags.h"

#include <windows.h>

#include "platform/audio/file_byte_reader.h"
#include "platform/tags/tag_blocks.h"

namespace velmora::audio {
namespace {

void AddList(DWORD type, bool present, const std::vector<std::string>& entries, std::vector<FileTagBlock>* blocks)
{
    // A list kind is added whenever the file had it, even with no entries.
    if (present)
        blocks->push_back({type, tags::EncodeTagList(entries)});
}

}  // namespace

bool ReadFileTagBlocksOf(const wchar_t* path, std::vector<FileTagBlock>* blocks)
{
    if (!path || !blocks)
        return false;
    FileByteReader reader(path);
    if (!reader.IsOpen())
        return false;
    tags::FileTagBlocks found = tags::ReadFileTagBlocks(reader);

    // An ID3v1 record is kept only when exactly 128 bytes came back.
    if (found.id3v1.size() == 128)
        blocks->push_back({BASS_TAG_ID3, std::move(found.id3v1)});
    if (!found.id3v2.empty())
        blocks->push_back({BASS_TAG_ID3V2, std::move(found.id3v2)});
    AddList(BASS_TAG_OGG, found.hasVorbis, found.vorbis, blocks);
    AddList(BASS_TAG_RIFF_INFO, found.hasRiffInfo, found.riffInfo, blocks);
    AddList(BASS_TAG_MP4, found.hasMp4, found.mp4, blocks);
    return true;
}

void RegisterFileTags() { RegisterFileTagReader(ReadFileTagBlocksOf); }

}  // namespace velmora::audio
