// Byte fixtures for the tag tests, built in code so each test shows the
// bytes it is about.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tags/tag_blocks.h"
#include "platform/tags/tag_source.h"

namespace tagfix {

// Every tag block read out of a file's bytes, as the engine hands them to
// the tag lookup.
inline tags::MemoryTagSource FileSource(std::string_view file)
{
    tags::MemoryByteReader reader(file);
    tags::FileTagBlocks blocks = tags::ReadFileTagBlocks(reader);
    tags::MemoryTagSource source;
    if (!blocks.id3v1.empty())
        source.Set(tags::TAG_BLOCK_ID3, blocks.id3v1);
    if (!blocks.id3v2.empty())
        source.Set(tags::TAG_BLOCK_ID3V2, blocks.id3v2);
    if (blocks.hasVorbis)
        source.Set(tags::TAG_BLOCK_OGG, tags::EncodeTagList(blocks.vorbis));
    if (blocks.hasRiffInfo)
        source.Set(tags::TAG_BLOCK_RIFF_INFO, tags::EncodeTagList(blocks.riffInfo));
    if (blocks.hasMp4)
        source.Set(tags::TAG_BLOCK_MP4, tags::EncodeTagList(blocks.mp4));
    return source;
}

inline std::string Bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int v : b)
        s += static_cast<char>(v);
    return s;
}

inline std::string Be32(uint32_t v)
{
    return Bytes({int(v >> 24) & 0xFF, int(v >> 16) & 0xFF, int(v >> 8) & 0xFF, int(v) & 0xFF});
}
inline std::string Le32(uint32_t v)
{
    return Bytes({int(v) & 0xFF, int(v >> 8) & 0xFF, int(v >> 16) & 0xFF, int(v >> 24) & 0xFF});
}
inline std::string Syncsafe(uint32_t v)
{
    return Bytes({int(v >> 21) & 0x7F, int(v >> 14) & 0x7F, int(v >> 7) & 0x7F, int(v) & 0x7F});
}

// One ID3v2.3/2.4 frame: id, size (plain in 2.3, syncsafe in 2.4), flags.
inline std::string Frame(int version, std::string_view id, std::string_view data)
{
    const auto n = static_cast<uint32_t>(data.size());
    return std::string(id) + (version >= 4 ? Syncsafe(n) : Be32(n)) + Bytes({0, 0}) + std::string(data);
}

// A whole ID3v2 tag around the frames, with padding bytes after them.
inline std::string Id3v2(int version, std::string_view body, size_t padding = 0, int flags = 0)
{
    const std::string content = std::string(body) + std::string(padding, '\0');
    return "ID3" + Bytes({version, 0, flags}) + Syncsafe(static_cast<uint32_t>(content.size())) + content;
}

// A key=value or header list in the engine layout.
inline std::string List(std::initializer_list<std::string_view> entries)
{
    std::string s;
    for (auto e : entries) {
        s.append(e);
        s += '\0';
    }
    s += '\0';
    return s;
}

// A 128-byte ID3v1 record; fields padded with zero bytes.
inline std::string Id3v1(std::string_view title, std::string_view artist = "", std::string_view album = "",
                         std::string_view year = "", std::string_view comment = "", int track = -1, int genre = 255)
{
    std::string r = "TAG";
    auto field = [&](std::string_view v, size_t w) {
        std::string f(v.substr(0, w));
        f.resize(w, '\0');
        r += f;
    };
    field(title, 30);
    field(artist, 30);
    field(album, 30);
    field(year, 4);
    field(comment, 30);
    if (track >= 0) {
        r[125] = 0;
        r[126] = static_cast<char>(track);
    }
    r += static_cast<char>(genre);
    return r;
}

// An MP4 atom, a data atom of an item, and a file whose item list holds
// the given items (under moov/udta/meta, or moov/udta/meta without the
// version word as QuickTime writes it).
inline std::string Atom(const std::string& type, const std::string& body)
{
    return Be32(static_cast<uint32_t>(8 + body.size())) + type + body;
}

inline std::string DataAtom(uint32_t dataType, const std::string& value)
{
    return Atom("data", Be32(dataType) + Be32(0) + value);
}

inline std::string Mp4File(const std::string& ilstItems, bool quickTimeMeta = false)
{
    const std::string hdlr = Atom("hdlr", std::string(25, '\0'));
    const std::string meta = Atom("meta", (quickTimeMeta ? "" : Be32(0)) + hdlr + Atom("ilst", ilstItems));
    return Atom("ftyp", "M4A " + Be32(0)) + Atom("mdat", std::string(64, '\0')) +
           Atom("moov", Atom("mvhd", std::string(100, '\0')) + Atom("udta", meta));
}

}  // namespace tagfix
