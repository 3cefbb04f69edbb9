// Tag blocks read out of a media file, in the layouts the tag interpretation
// (velmora_tag_parse) expects:
//  - id3v1: the 128-byte record at the end of the file, beginning "TAG".
//  - id3v2: the whole tag from its 10-byte header on. Its length always
//    equals what the header declares (10 + size, + 10 with a footer): when a
//    file ends inside its tag, the copy's size field is lowered to the bytes
//    present, so a walk bounded by the declared size stays inside the copy.
//  - vorbis: Vorbis comments of an Ogg (Vorbis, Opus, FLAC) or FLAC file,
//    "KEY=value" entries in UTF-8 as stored.
//  - riffInfo: the LIST INFO chunk of a RIFF file, "IART=value" entries,
//    converted to UTF-8 (Latin-1 when the bytes are not UTF-8 already).
//  - mp4: the iTunes item list (moov/udta/meta/ilst), "Title=value" entries
//    in UTF-8; see mp4_atoms.cpp for the key names.
// No entry of a list contains a NUL byte (a value is cut at its first one).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tag_byte_reader.h"

namespace tags {

struct FileTagBlocks {
    std::string id3v1;  // empty or 128 bytes
    std::string id3v2;  // empty or the whole tag
    bool hasVorbis = false;
    std::vector<std::string> vorbis;
    bool hasRiffInfo = false;
    std::vector<std::string> riffInfo;
    bool hasMp4 = false;
    std::vector<std::string> mp4;
};

// Reads every tag block the file has. Never reads outside [0, Size()), never
// fails: a damaged or lying structure ends that reader with what it had.
FileTagBlocks ReadFileTagBlocks(TagByteReader& reader);

// The single readers behind ReadFileTagBlocks. Each returns false (and leaves
// its output empty) when the file has no such block.
bool ReadId3v1Block(TagByteReader& reader, std::string& record);
bool ReadId3v2Block(TagByteReader& reader, uint64_t offset, std::string& block);
// The bytes an ID3v2 tag takes by its 10-byte header (10 + size, + 10 with
// a footer); 0 when the header is not one, or shorter than 10 bytes.
uint64_t Id3v2DeclaredLength(std::string_view header);
bool ReadOggComments(TagByteReader& reader, std::vector<std::string>& entries);
bool ReadFlacComments(TagByteReader& reader, uint64_t offset, std::vector<std::string>& entries);
bool ReadRiffInfo(TagByteReader& reader, std::vector<std::string>& entries);
bool ReadMp4Items(TagByteReader& reader, std::vector<std::string>& entries);

// The engine's text-list layout: every entry followed by a NUL, then one
// more NUL for the empty entry that ends the list ("A=1\0B=2\0\0").
std::string EncodeTagList(const std::vector<std::string>& entries);

}  // namespace tags
