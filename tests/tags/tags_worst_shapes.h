// The worst shapes of the tags a file or a stream brings, one or more for
// each tag reader: a file (or a stream's header list or metadata text) of
// about the asked size whose tags are as many and as small as they can be,
// or as long, with what the player must find in it. The tag test reads each
// at a few MB; readers_bench prints their time at 1, 2 and 4 MB.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/tags/tag_blocks.h"
#include "platform/tags/tag_chapters.h"
#include "platform/tags/tag_reading.h"
#include "tests/reader_shape.h"
#include "tests/tags/tags_fixtures.h"

namespace tagshapes {

using shapes::Shape;

// `count` pieces made by `piece(i)`, as many as it takes to reach `bytes`.
inline std::string Pieces(size_t bytes, size_t& count, const std::function<std::string(size_t)>& piece)
{
    // piece is called with 0, 1, 2 and so on until the output reaches bytes. It may overshoot by
    // one piece, count ends as the number of pieces made, and a bytes of 0 gives "" with count 0.
    std::string out;
    for (count = 0; out.size() < bytes; ++count)
        out += piece(count);
    return out;
}

// A file runs through the whole reader path: the source is built, chapters are loaded and the
// title is read. The result is only the first 40 title bytes and the sizes, so a multi-megabyte
// result compares and prints briefly.
inline std::string TitleAndChapters(const std::string& file)
{
    tags::MemoryTagSource source = tagfix::FileSource(file);
    tags::ChapterState chapters;
    tags::LoadChapters(chapters, &source);
    std::string title = tags::GetTag(&source, "TITLE");
    return "title " + title.substr(0, 40) + " (" + std::to_string(title.size()) + " bytes), " +
           std::to_string(chapters.chapters.size()) + " chapters";
}

// This must produce exactly the same text as TitleAndChapters, because each shape compares the two
// strings.
inline std::string Expected(const std::string& title, size_t chapters)
{
    return "title " + title.substr(0, 40) + " (" + std::to_string(title.size()) + " bytes), " +
           std::to_string(chapters) + " chapters";
}

// A Vorbis comment block: a little-endian vendor length and vendor text, the entry count, then
// each entry as a little-endian length and its bytes.
inline std::string Comments(const std::vector<std::string>& entries)
{
    std::string out = tagfix::Le32(6) + "vendor" + tagfix::Le32(static_cast<uint32_t>(entries.size()));
    for (const std::string& e : entries)
        out += tagfix::Le32(static_cast<uint32_t>(e.size())) + e;
    return out;
}

// A FLAC metadata block header is a type byte and a 24-bit big-endian length. The first block is
// STREAMINFO (type 0) with 34 zero bytes. In 0x84 the top bit marks the last block and the low
// bits give type 4, the Vorbis comments.
inline std::string Flac(const std::string& comments)
{
    const uint32_t n = static_cast<uint32_t>(comments.size());
    return "fLaC" + tagfix::Bytes({0, 0, 0, 34}) + std::string(34, '\0') +
           tagfix::Bytes({0x84, int(n >> 16) & 0xFF, int(n >> 8) & 0xFF, int(n) & 0xFF}) + comments + "frames";
}

inline std::vector<Shape> TagShapes()
{
    using tagfix::Frame;
    using tagfix::Id3v2;
    return {
        {"ID3v2: small frames before the title",
         [](size_t bytes, std::string& expected) {
             size_t n;
             // Each TXXX frame is a 10-byte header and one zero byte. The title frame comes last,
             // so the walk must step over every one of them.
             std::string frames = Pieces(bytes, n, [](size_t) { return Frame(4, "TXXX", std::string("\0", 1)); });
             expected = Expected("Title", 0);
             return Id3v2(4, frames + Frame(4, "TIT2", std::string("\3Title", 6)));
         },
         TitleAndChapters},
        {"ID3v2: a UTF-8 title of bytes that are no UTF-8",
         [](size_t bytes, std::string& expected) {
             // Each 0xE9 byte becomes one U+FFFD, which is three bytes. A 1 MB input therefore
             // yields a 3 MB title.
             std::string title(bytes, '\xE9');
             std::string replaced;
             for (size_t i = 0; i < bytes; ++i)
                 replaced += "\xEF\xBF\xBD";
             expected = Expected(replaced, 0);
             return Id3v2(4, Frame(4, "TIT2", "\3" + title));
         },
         TitleAndChapters},
        {"ID3v2: chapters out of order",
         [](size_t bytes, std::string& expected) {
             size_t n;
             std::string frames = Pieces(bytes, n, [](size_t i) {
                 // Multiplying by 7919 modulo 1000003 scatters the start times, so the chapters
                 // arrive out of order. Each chapter ends 1 ms after it starts and uses 0xFFFFFFFF
                 // byte offsets, and the expected text has n chapters and no title.
                 uint32_t ms = static_cast<uint32_t>((i * 7919) % 1000003);
                 std::string data = "c" + std::to_string(i) + std::string(1, '\0') + tagfix::Be32(ms) +
                                    tagfix::Be32(ms + 1) + tagfix::Be32(0xFFFFFFFF) + tagfix::Be32(0xFFFFFFFF) +
                                    Frame(4, "TIT2", std::string("\0C", 2));
                 return Frame(4, "CHAP", data);
             });
             expected = Expected("", n);
             return Id3v2(4, frames);
         },
         TitleAndChapters},
        {"FLAC: Vorbis comments before the title",
         [](size_t bytes, std::string& expected) {
             size_t n;
             std::vector<std::string> entries;
             // The entries stored are "X=" with empty values. The six bytes returned only count
             // toward the size, so the body ends up well below bytes.
             Pieces(bytes, n, [&](size_t) {
                 entries.push_back("X=");
                 return std::string(6, 'x');
             });
             entries.push_back("TITLE=Title");
             expected = Expected("Title", 0);
             return Flac(Comments(entries));
         },
         TitleAndChapters},
        {"FLAC: Vorbis chapters",
         [](size_t bytes, std::string& expected) {
             size_t n;
             std::vector<std::string> entries;
             // Each step adds a time entry and a name entry for chapter i+1. The returned string
             // sets the pace of growth and is not stored.
             Pieces(bytes, n, [&](size_t i) {
                 std::string number = std::to_string(i + 1);
                 entries.push_back("CHAPTER" + number + "=00:00:" + std::to_string(i + 1) + ".000");
                 entries.push_back("CHAPTER" + number + "NAME=C");
                 return entries[entries.size() - 2] + entries.back() + "12345678";
             });
             expected = Expected("", n);
             return Flac(Comments(entries));
         },
         TitleAndChapters},
        {"WAV: RIFF INFO entries before the title",
         [](size_t bytes, std::string& expected) {
             size_t n;
             // Each filler chunk is "IXXX" with size 1, plus one pad byte to keep chunks at even
             // length. INAM comes last, and the check reads INAM directly, so the expected text is
             // just "Title".
             std::string info = "INFO" +
                                Pieces(bytes, n,
                                       [](size_t) { return "IXXX" + tagfix::Le32(1) + std::string("x\0", 2); }) +
                                "INAM" + tagfix::Le32(6) + std::string("Title\0", 6);
             expected = "Title";
             std::string list = "LIST" + tagfix::Le32(static_cast<uint32_t>(info.size())) + info;
             return "RIFF" + tagfix::Le32(static_cast<uint32_t>(4 + list.size())) + "WAVE" + list;
         },
         [](const std::string& file) {
             tags::MemoryTagSource source = tagfix::FileSource(file);
             return tags::GetTag(&source, "INAM");
         }},
        {"MP4: as many items as are read, before the title",
         [](size_t bytes, std::string& expected) {
             // The item list is read up to ten thousand items: each is long.
             size_t n;
             // Each item's text is bytes/9999 long. For 1 MB that is 100 bytes plus atom headers,
             // so fewer than 9999 items fill the file and the title item stays within the count
             // that is read.
             std::string items = Pieces(bytes, n, [bytes](size_t) {
                 return tagfix::Atom(
                     "\xA9"
                     "cmt",
                     tagfix::DataAtom(1, std::string(bytes / 9999, 'c')));
             });
             expected = Expected("Title", 0);
             return tagfix::Mp4File(items + tagfix::Atom("\xA9nam", tagfix::DataAtom(1, "Title")));
         },
         TitleAndChapters},
        {"stream: header lines before the station's name",
         [](size_t bytes, std::string& expected) {
             size_t n;
             // Each filler line is 8 bytes. The station line comes last, and its leading space is
             // dropped, which gives "Station".
             std::string lines = Pieces(bytes, n, [](size_t) { return std::string("x-a: b\r\n"); });
             expected = "Station";
             return tagfix::List({"ICY 200 OK\r\n" + lines + "icy-name: Station\r\n"});
         },
         [](const std::string& headers) {
             tags::MemoryTagSource source;
             source.Set(tags::TAG_BLOCK_ICY, headers);
             return tags::GetIcyName(&source);
         }},
        {"stream: a title with no end but the text's",
         [](size_t bytes, std::string& expected) {
             // The value is all 'x' and its closing quote is the text's last byte, with no ';'
             // after it. The reader must take the end of the text as the end of the value.
             expected = std::string(bytes, 'x');
             return "StreamTitle='" + expected + "'";
         },
         [](const std::string& meta) {
             tags::MemoryTagSource source;
             source.Set(tags::TAG_BLOCK_META, meta);
             return tags::GetStreamTitle(&source);
         }},
    };
}

}  // namespace tagshapes
