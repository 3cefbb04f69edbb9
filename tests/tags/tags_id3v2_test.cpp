// ID3v2 frame rules of every version: header sizes, extended headers,
// frame walk stops, text encodings and the comment frame.
#include <gtest/gtest.h>

#include "platform/tags/tag_reading.h"
#include "tags_fixtures.h"

using namespace tags;
using tagfix::Be32;
using tagfix::Bytes;
using tagfix::Frame;
using tagfix::Id3v2;
using tagfix::Syncsafe;

namespace {

// The length is given explicitly so that embedded zero bytes survive. Most payloads here start
// with a zero encoding byte, and building from a plain const char* would stop there.
std::string S(const char* p, size_t n) { return std::string(p, n); }

// The first payload byte picks the decoder. 0 is Latin-1, 1 is UTF-16 ordered by its mark
// (little-endian when the mark is unknown), 2 is UTF-16 big-endian without a mark, and 3 is UTF-8.
// Any other value gives "".
TEST(TagsId3v2Text, Encodings)
{
    struct Case {
        const char* what;
        std::string data;
        const char* expected;
    };
    const Case cases[] = {
        {"latin-1 to utf-8", S("\0Caf\xE9", 5), "Caf\xC3\xA9"},
        {"latin-1 ends at its first zero",
         S("\0"
           "A\0B\0\0",
           6),
         "A"},
        {"latin-1 all zero", S("\0\0\0", 3), ""},
        {"utf-16 FF FE little-endian", S("\x01\xFF\xFEH\0i\0", 7), "Hi"},
        {"utf-16 FE FF big-endian", S("\x01\xFE\xFF\0H\0i", 7), "Hi"},
        {"utf-16 unknown mark is little-endian", S("\x01\0\0H\0i\0", 7), "Hi"},
        {"utf-16 trailing zero units", S("\x01\xFF\xFEH\0i\0\0\0\0\0", 11), "Hi"},
        {"utf-16 odd byte ignored", S("\x01\xFF\xFEH\0i\0!", 8), "Hi"},
        {"utf-16 mark only", S("\x01\xFF\xFE", 3), ""},
        {"utf-16 one byte after encoding", S("\x01\xFF", 2), ""},
        {"utf-16 surrogate pair", S("\x01\xFF\xFE\x3D\xD8\x00\xDE", 7), "\xF0\x9F\x98\x80"},
        {"utf-16 unpaired surrogate", S("\x01\xFF\xFE\x3D\xD8", 5), "\xEF\xBF\xBD"},
        {"utf-16be without mark", S("\x02\0H\0i", 5), "Hi"},
        {"utf-16be stops at zero unit", S("\x02\0H\0\0\0i", 7), "H"},
        {"utf-8 as it is", S("\x03\xC3\xA9t\xC3\xA9\0\0", 8), "\xC3\xA9t\xC3\xA9"},
        // Bytes that are no UTF-8 come out replaced, one U+FFFD each: a
        // Latin-1 byte, a cut sequence, an overlong form, a surrogate.
        {"utf-8 with bad bytes replaced",
         S("\x03"
           "Caf\xE9 \xE2\x82 \xC0\xAF \xED\xA0\x80!",
           16),
         "Caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD "
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!"},
        {"encoding byte only", S("\x03", 1), ""},
        {"unknown encoding", S("\x04Hi", 3), ""},
        {"no data", "", ""},
    };
    // Every expected result is UTF-8. The text ends at the first zero unit, and a trailing odd
    // byte in UTF-16 is dropped rather than decoded.
    for (const Case& c : cases)
        EXPECT_EQ(DecodeId3v2Text(c.data), c.expected) << c.what;
}

TEST(TagsId3v2Frames, VersionsAndHeaders)
{
    // Each version gets its own TIT2 frame because 2.3 and 2.4 write frame sizes differently, as
    // the long4 comment shows.
    const std::string tit2v3 = Frame(3, "TIT2", S("\0Song", 5));
    const std::string tit2v4 = Frame(4, "TIT2", S("\0Song", 5));
    // A 2.4 frame of 200 bytes: its syncsafe size 00 00 01 48 read as a plain
    // number would be 328 and run past the tag.
    const std::string long4 = Frame(4, "TPE1", S("\0", 1) + std::string(199, 'x'));
    struct Case {
        const char* what;
        std::string block;
        const char* expected;
    };
    // In the 2.3 case, TPE1 comes first, so the walk must step over one frame to reach TIT2.
    const Case cases[] = {
        {"2.3", Id3v2(3, Frame(3, "TPE1", S("\0Band", 5)) + tit2v3, 10), "Song"},
        {"2.4 syncsafe frame sizes", Id3v2(4, long4 + tit2v4), "Song"},
        {"2.3 extended header: plain count of the bytes after it",
         Id3v2(3, Be32(6) + std::string(6, '\0') + tit2v3, 0, 0x40), "Song"},
        {"2.4 extended header: syncsafe count of the whole header",
         Id3v2(4, Syncsafe(6) + Bytes({1, 0}) + tit2v4, 0, 0x40), "Song"},
        {"2.2 three-letter frames",
         Id3v2(2, "TP1" + Bytes({0, 0, 5}) + S("\0Band", 5) + "TT2" + Bytes({0, 0, 5}) + S("\0Song", 5)), "Song"},
        {"2.2 compressed tag cannot be read", Id3v2(2, "TT2" + Bytes({0, 0, 5}) + S("\0Song", 5), 0, 0x40), ""},
        {"not an ID3 block", "XYZ" + Id3v2(3, tit2v3).substr(3), ""},
        {"first frame of size 0", Id3v2(3, Frame(3, "TPE1", "") + tit2v3), ""},
        {"padding ends the walk", Id3v2(3, std::string(10, '\0') + tit2v3), ""},
        {"frame past the tag end", Id3v2(3, "TIT2" + Be32(100) + Bytes({0, 0}) + S("\0Song", 5)), ""},
        {"only the first frame with the id counts", Id3v2(3, Frame(3, "TIT2", S("\0", 1)) + tit2v3), ""},
        {"extended header larger than the tag", Id3v2(3, Be32(0xFFFFFFF0u) + tit2v3, 0, 0x40), ""},
    };
    // Each case looks up TIT2 in a different header shape. An empty result means the block was
    // rejected or the walk stopped first. The stops are a zero-size frame, zero padding, a size
    // past the tag, or an extended header bigger than the tag. Only the first TIT2 is used, even
    // when its text is empty.
    for (const Case& c : cases)
        EXPECT_EQ(FindId3v2Frame(c.block, "TIT2"), c.expected) << c.what;
}

// The 2.3 extended header's Be32(6) counts the six bytes after it. The 2.4 header's Syncsafe(6)
// counts its own four size bytes plus the two after them. With flag 0x40, 2.3 and 2.4 have an
// extended header, but 2.2 counts as compressed and yields "".
TEST(TagsId3v2Frames, DeclaredSizeBeyondTheBlockStaysInside)
{
    // The header claims 1000 bytes; the block holds far fewer. The walk must
    // neither read past the block nor find the frame cut off by its end.
    std::string block = Id3v2(3, Frame(3, "TPE1", S("\0Band", 5)) + Frame(3, "TIT2", S("\0Song", 5)));
    // Bytes 6 to 9 of the 10-byte header hold the tag size. Here they are rewritten to claim 1000
    // bytes while the block stays short, so the walk has to bound itself by the real length.
    const std::string sized = block.substr(0, 6) + Syncsafe(1000) + block.substr(10);
    // The first frame lies fully inside the real bytes, so it is still found.
    EXPECT_EQ(FindId3v2Frame(sized, "TPE1"), "Band");
    // Removing two bytes leaves TIT2 with a size that runs past the block end. It gives "" rather
    // than a cut text.
    EXPECT_EQ(FindId3v2Frame(sized.substr(0, sized.size() - 2), "TIT2"), "");
    // Nine bytes is less than the 10-byte header, so nothing is read.
    EXPECT_EQ(FindId3v2Frame(sized.substr(0, 9), "TIT2"), "");
}

// A COMM payload is an encoding byte, a three-letter language, a description ended by a terminator
// in that encoding, then the text, and only the text is returned. In UTF-16 the terminator is two
// zero bytes, and each part may carry its own mark. Without a terminator, or with fewer than four
// bytes, the result is "".
TEST(TagsId3v2Frames, CommentFrame)
{
    struct Case {
        const char* what;
        std::string data;
        const char* expected;
    };
    const Case cases[] = {
        {"empty description", S("\0eng\0Nice", 9), "Nice"},
        {"with description", S("\0engdesc\0Nice", 13), "Nice"},
        {"utf-8",
         S("\x03"
           "eng\0\xC3\xA9t\xC3\xA9",
           10),
         "\xC3\xA9t\xC3\xA9"},
        {"utf-16 with marks",
         S("\x01"
           "eng\xFF\xFE"
           "d\0\0\0\xFF\xFEN\0i\0",
           16),
         "Ni"},
        {"utf-16be",
         S("\x02"
           "eng\0d\0\0\0N\0i",
           12),
         "Ni"},
        {"no terminator", S("\0engdesc", 8), ""},
        {"too short", S("\0en", 3), ""},
    };
    for (const Case& c : cases) {
        const std::string block = Id3v2(3, Frame(3, "COMM", c.data));
        EXPECT_EQ(FindId3v2Frame(block, "COMM"), c.expected) << c.what;
    }
    // The 2.2 frame is COM with a three-byte size. Asking for "COMM" still finds it, so the lookup
    // maps the four-letter id to its three-letter 2.2 form.
    const std::string v22 = Id3v2(2, "COM" + Bytes({0, 0, 9}) + S("\0eng\0Nice", 9));
    EXPECT_EQ(FindId3v2Frame(v22, "COMM"), "Nice");
}

}  // namespace
