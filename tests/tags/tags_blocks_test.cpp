// Reading tag blocks out of file bytes: ID3v1/ID3v2, Ogg and FLAC Vorbis
// comments, RIFF INFO and MP4 items, with damaged and lying structures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/tags/tag_blocks.h"
#include "tags_fixtures.h"

using namespace tags;
using tagfix::Atom;
using tagfix::Be32;
using tagfix::Bytes;
using tagfix::DataAtom;
using tagfix::Le32;
using tagfix::Mp4File;
using tagfix::Syncsafe;

namespace {

using Entries = std::vector<std::string>;

// Builds exactly n bytes, so literals with embedded NULs keep them; building from the pointer
// alone would stop at the first zero.
std::string S(const char* p, size_t n) { return std::string(p, n); }

// A file that is mostly empty space (a huge media payload) with real bytes
// at a few offsets; it counts every byte read from it.
class SparseReader final : public TagByteReader {
public:
    // regions maps a file offset to the bytes found there; every other byte up to size reads as
    // zero.
    SparseReader(uint64_t size, std::map<uint64_t, std::string> regions) : size_(size), regions_(std::move(regions)) {}
    uint64_t Size() const override { return size_; }
    // Clamps n to what remains before the end, zero-fills that much, then copies each region's
    // overlap with [offset, offset + n). Example: a 10-byte region at 100 read at offset 105 for
    // 20 bytes gives lo 105 and hi 110, so its last 5 bytes land at buf[0] and the other 15 stay
    // zero.
    size_t Read(uint64_t offset, void* buf, size_t n) override
    {
        if (offset >= size_)
            return 0;
        n = static_cast<size_t>(std::min<uint64_t>(n, size_ - offset));
        // Zero gaps count too, so bytesRead measures how much of the file the reader touched, not
        // how much real data it found.
        bytesRead += n;
        auto* out = static_cast<char*>(buf);
        std::memset(out, 0, n);
        // Walked in ascending offset, so where regions overlap the later one's bytes win.
        for (const auto& [at, bytes] : regions_) {
            const uint64_t lo = std::max(at, offset), hi = std::min(at + bytes.size(), offset + n);
            if (lo < hi)
                std::memcpy(out + (lo - offset), bytes.data() + (lo - at), hi - lo);
        }
        return n;
    }
    uint64_t bytesRead = 0;

private:
    uint64_t size_;
    std::map<uint64_t, std::string> regions_;
};

FileTagBlocks Read(const std::string& file)
{
    MemoryByteReader reader(file);
    return ReadFileTagBlocks(reader);
}

// The Vorbis comment structure.
std::string Comments(const Entries& entries, std::string vendor = "vendor")
{
    // Little-endian vendor length and vendor, little-endian entry count, then each entry as a
    // little-endian length and its bytes; callers add the packet type before it and any framing
    // byte after.
    std::string s = Le32(static_cast<uint32_t>(vendor.size())) + vendor + Le32(static_cast<uint32_t>(entries.size()));
    for (const auto& e : entries)
        s += Le32(static_cast<uint32_t>(e.size())) + e;
    return s;
}

// Ogg pages carrying the packets of one stream; a packet longer than
// maxPageBody continues on the next page.
std::string OggPages(const std::vector<std::string>& packets, uint32_t serial = 7, size_t maxPageBody = 255 * 4)
{
    std::string out;
    uint32_t sequence = 0;
    bool first = true;
    std::string lacing, body;
    bool continued = false;
    auto flush = [&](bool nextContinues) {
        // After "OggS": version 0, the header-type byte (1 continues a packet, 2 marks the
        // stream's first page), 8 zero granule bytes, serial, sequence, a checksum left 0, the
        // lacing count and values, then the body.
        out += "OggS" + Bytes({0, (continued ? 1 : 0) | (first ? 2 : 0)}) + std::string(8, '\0') + Le32(serial) +
               Le32(sequence++) + Le32(0) + Bytes({static_cast<int>(lacing.size())}) + lacing + body;
        first = false;
        continued = nextContinues;
        lacing.clear();
        body.clear();
    };
    for (const std::string& p : packets) {
        size_t at = 0;
        for (;;) {
            // A packet is laced as 255-byte values ended by one under 255: 600 bytes give 255,
            // 255, 90, and 510 bytes give 255, 255, 0, the zero chunk being what ends the packet.
            const size_t chunk = std::min<size_t>(255, p.size() - at);
            // A page closes when the chunk would push its body past maxPageBody or all 255 lacing
            // slots are used; flush(true) marks the next page as continuing the packet.
            if (body.size() + chunk > maxPageBody || lacing.size() == 255)
                flush(true);
            lacing += static_cast<char>(chunk);
            body.append(p, at, chunk);
            at += chunk;
            if (chunk < 255)
                break;
        }
        // Every packet ends its own page, so the next one starts on an uncontinued page.
        flush(false);
    }
    return out;
}

TEST(TagsBlocks, Id3Tags)
{
    // The copy must keep the 8 padding bytes; the 300 0xFF bytes separate the tag from the
    // 128-byte ID3v1 record at the end.
    const std::string tag = tagfix::Id3v2(3, tagfix::Frame(3, "TIT2", S("\0Song", 5)), 8);
    const std::string v1 = tagfix::Id3v1("Title");
    const FileTagBlocks mp3 = Read(tag + std::string(300, '\xFF') + v1);
    EXPECT_EQ(mp3.id3v2, tag);
    EXPECT_EQ(mp3.id3v1, v1);

    // The file ends inside the tag: the copy holds what is there and says so.
    const std::string cut = tag.substr(0, 15);
    const FileTagBlocks truncated = Read(cut);
    ASSERT_EQ(truncated.id3v2.size(), 15u);
    // Bytes 6–9 hold the syncsafe size, rewritten to 5: the body bytes actually present after the
    // 10-byte header (15 − 10).
    EXPECT_EQ(truncated.id3v2.substr(6, 4), Syncsafe(5));
    EXPECT_EQ(truncated.id3v2.substr(10), cut.substr(10));

    // A 2.4 footer belongs to the tag.
    const std::string withFooter = "ID3" + Bytes({4, 0, 0x10}) + Syncsafe(2) + "xx" + "3DI" + Bytes({4, 0, 0x10}) +
                                   Syncsafe(2);
    // Flag 0x10 announces a footer; the 10-byte footer belongs to the block, "audio" after it does
    // not.
    EXPECT_EQ(Read(withFooter + "audio").id3v2, withFooter);

    // None may yield a block: a size byte with bit 7 set is not syncsafe, version 0xFF is refused,
    // six bytes are short of a header, and "TA" is far short of a 128-byte record.
    const std::pair<const char*, std::string> notTags[] = {
        {"size byte with its high bit", "ID3" + Bytes({3, 0, 0, 0, 0, 0x80, 0}) + std::string(200, 'x')},
        {"version 0xFF", "ID3" + Bytes({0xFF, 0, 0, 0, 0, 0, 1}) + "x"},
        {"only a header's worth", "ID3" + Bytes({3, 0, 0})},
        {"short file", "TA"},
    };
    for (const auto& [what, file] : notTags) {
        const FileTagBlocks b = Read(file);
        EXPECT_TRUE(b.id3v2.empty()) << what;
        EXPECT_TRUE(b.id3v1.empty()) << what;
    }
}

TEST(TagsBlocks, OggComments)
{
    // Type 1, "vorbis", then 23 zero bytes: 30 bytes in all.
    const std::string vorbisId = S("\x01vorbis", 7) + std::string(23, '\0');
    const Entries entries = {"TITLE=Song", "ARTIST=Band", std::string(700, 'x') + "=long"};
    // Type 3, "vorbis", the comments and framing byte 1; the 700-byte entry makes the packet span
    // several 300-byte pages.
    const std::string vorbisComment = S("\x03vorbis", 7) + Comments(entries) + "\x01";
    const std::string setup = S("\x05vorbis", 7) + "setup";

    struct Case {
        const char* what;
        std::string file;
        bool has;
        Entries expected;
    };
    // An entry is cut at its first NUL and empty entries vanish; a count or length past the packet
    // stops the walk but keeps what was read; an unknown codec or a cut-short comment packet gives
    // no block.
    const Case cases[] = {
        {"vorbis, comment across pages", OggPages({vorbisId, vorbisComment, setup}, 7, 300), true, entries},
        {"opus",
         OggPages({"OpusHead" + std::string(11, '\1'), "OpusTags" + Comments({"title=Opus"})}),
         true,
         {"title=Opus"}},
        {"ogg flac, comment block after another header",
         OggPages({S("\x7F"
                     "FLAC\x01\x00\x00\x02"
                     "fLaC",
                     13) +
                       std::string(38, '\0'),
                   Bytes({2, 0, 0, 1}) + "x", Bytes({4, 0, 0, 20}) + Comments({"TITLE=Flac"})}),
         true,
         {"TITLE=Flac"}},
        {"entries with NULs and empty entries",
         OggPages({vorbisId, S("\x03vorbis", 7) + Comments({S("A=1\0hidden", 10), "", "B=2"}) + "\x01"}),
         true,
         {"A=1", "B=2"}},
        {"count larger than the entries",
         OggPages({vorbisId, S("\x03vorbis", 7) + Le32(0) + Le32(1000000) + Le32(3) + "A=1"}),
         true,
         {"A=1"}},
        {"entry length past the packet",
         OggPages({vorbisId, S("\x03vorbis", 7) + Le32(0) + Le32(2) + Le32(3) + "A=1" + Le32(999) + "B=2"}),
         true,
         {"A=1"}},
        {"unknown codec", OggPages({"theora??", "comments"}), false, {}},
        {"file ends inside the comment", OggPages({vorbisId, vorbisComment}, 7, 300).substr(0, 400), false, {}},
    };
    for (const Case& c : cases) {
        const FileTagBlocks b = Read(c.file);
        EXPECT_EQ(b.hasVorbis, c.has) << c.what;
        EXPECT_EQ(b.vorbis, c.expected) << c.what;
    }

    // Pages of another stream between ours are passed over.
    const std::string ours = OggPages({vorbisId, S("\x03vorbis", 7) + Comments({"A=ours"}) + "\x01"}, 1);
    const std::string other = OggPages({std::string("x", 1)}, 2);
    // Our first page holds only vorbisId: a 27-byte header, one lacing value and the 30-byte
    // packet, so the foreign page lands between our two packets.
    const size_t firstPageEnd = 27 + 1 + vorbisId.size();
    std::string otherPage = other;
    // Byte 5 is the header-type byte; clearing it drops the first-page bit 2, so the foreign page
    // reads as mid-stream.
    otherPage[5] = 0;  // not a beginning of stream
    const FileTagBlocks mux = Read(ours.substr(0, firstPageEnd) + otherPage + ours.substr(firstPageEnd));
    EXPECT_EQ(mux.vorbis, Entries{"A=ours"});
}

TEST(TagsBlocks, FlacComments)
{
    // Block header: one byte of last-block bit and type (0 here), then a 24-bit big-endian length.
    const std::string streamInfo = Bytes({0, 0, 0, 34}) + std::string(34, '\0');
    const std::string padding = Bytes({1, 0, 0, 4}) + std::string(4, '\0');
    const std::string comment = Comments({"TITLE=Flac", "ALBUM=Disc"});
    // 0x84 is the last-block bit 0x80 plus type 4, the Vorbis comment block; the 42-byte comment
    // fits in its low length byte.
    const std::string commentBlock = Bytes({0x84, 0, 0, static_cast<int>(comment.size())}) + comment;
    const std::string flac = "fLaC" + streamInfo + padding + commentBlock + "frames";

    FileTagBlocks b = Read(flac);
    EXPECT_TRUE(b.hasVorbis);
    EXPECT_EQ(b.vorbis, (Entries{"TITLE=Flac", "ALBUM=Disc"}));

    const std::string id3 = tagfix::Id3v2(3, tagfix::Frame(3, "TIT2", S("\0Id3", 4)));
    b = Read(id3 + flac);
    EXPECT_EQ(b.id3v2, id3);
    EXPECT_EQ(b.vorbis, (Entries{"TITLE=Flac", "ALBUM=Disc"}));

    // Each must leave no comments: a length past the file end, a first block flagged last so the
    // comments are never reached, and type 0x7F, which FLAC reserves as invalid.
    const std::pair<const char*, std::string> broken[] = {
        {"comment block longer than the file", "fLaC" + streamInfo + Bytes({0x84, 0xFF, 0xFF, 0xFF}) + comment},
        {"last block before the comments", "fLaC" + Bytes({0x80, 0, 0, 34}) + std::string(34, '\0') + commentBlock},
        {"invalid block type", "fLaC" + Bytes({0x7F, 0, 0, 0}) + commentBlock},
    };
    for (const auto& [what, file] : broken) {
        b = Read(file);
        EXPECT_FALSE(b.hasVorbis) << what;
        EXPECT_TRUE(b.vorbis.empty()) << what;
    }
}

// The size excludes the pad byte added after odd-sized data, which keeps the next chunk on an even
// offset.
std::string Chunk(const std::string& id, const std::string& data)
{
    std::string c = id + Le32(static_cast<uint32_t>(data.size())) + data;
    if (data.size() & 1)
        c += '\0';
    return c;
}

TEST(TagsBlocks, RiffInfo)
{
    // INAM is Latin-1 and must come out as UTF-8, ICMT is already UTF-8 and stays, trailing NULs
    // go, and the id "I=\x01X" leaves no entry.
    const std::string info = "INFO" + Chunk("INAM", S("Caf\xE9\0", 5)) + Chunk("IART", "Band\0") +
                             Chunk("ICMT", S("\xC3\xA9t\xC3\xA9\0", 6)) + Chunk("I=\x01X", "bad key");
    // The 101-byte data chunk is padded, so LIST is only reached by stepping over that pad.
    const std::string body = "WAVE" + Chunk("fmt ", std::string(16, '\0')) + Chunk("data", std::string(101, '\0')) +
                             Chunk("LIST", info);
    const std::string wav = "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body;
    const Entries expected = {"INAM=Caf\xC3\xA9", "IART=Band", "ICMT=\xC3\xA9t\xC3\xA9"};

    FileTagBlocks b = Read(wav);
    EXPECT_TRUE(b.hasRiffInfo);
    EXPECT_EQ(b.riffInfo, expected);

    // Streaming writers leave the RIFF size at all ones.
    b = Read("RIFF" + Le32(0xFFFFFFFF) + body);
    EXPECT_EQ(b.riffInfo, expected);

    // A chunk claiming more than the file ends the walk; a LIST chunk longer
    // than the file gives what it holds.
    b = Read("RIFF" + Le32(0) + "WAVE" + "data" + Le32(0xFFFFFFF0) + std::string(20, '\0'));
    EXPECT_FALSE(b.hasRiffInfo);
    // The LIST claims about 2 GB yet its INAM is read; IART then claims 500 bytes with only "Ba"
    // left and is dropped.
    b = Read("RIFF" + Le32(0) + "WAVE" + "LIST" + Le32(0x7FFFFFF0) + "INFO" + Chunk("INAM", "Cut\0") + "IART" +
             Le32(500) + "Ba");
    EXPECT_EQ(b.riffInfo, Entries{"INAM=Cut"});
}

TEST(TagsBlocks, Mp4Items)
{
    // Type 1 text, type 2 UTF-16 big-endian text, binary trkn, disk and gnre, a freeform "----"
    // item named by mean/name, an unknown key, and covr and tmpo, which leave no entry.
    const std::string items = Atom("\xA9nam", DataAtom(1, "Song")) +
                              Atom(
                                  "\xA9"
                                  "ART",
                                  DataAtom(1, "Band")) +
                              Atom(
                                  "\xA9"
                                  "alb",
                                  DataAtom(2, S("\0A\0l\0b", 6))) +
                              Atom(
                                  "\xA9"
                                  "day",
                                  DataAtom(1, "2001")) +
                              Atom("trkn", DataAtom(0, Bytes({0, 0, 0, 3, 0, 12, 0, 0}))) +
                              Atom("disk", DataAtom(0, Bytes({0, 0, 0, 1, 0, 0}))) +
                              Atom("gnre", DataAtom(0, Bytes({0, 18}))) +
                              Atom(
                                  "\xA9"
                                  "cmt",
                                  DataAtom(1, "Nice")) +
                              Atom("desc", DataAtom(1, "About")) + Atom("covr", DataAtom(13, std::string(50, '\xFF'))) +
                              Atom("----", Atom("mean", Be32(0) + "com.apple.iTunes") + Atom("name", Be32(0) + "MOOD") +
                                               DataAtom(1, "Calm")) +
                              Atom("xyz1", DataAtom(1, "Other")) + Atom("tmpo", DataAtom(21, Bytes({0, 120})));
    // Entries keep item order; trkn's 3 and 12 give "3/12", a disk total of 0 gives just "1", gnre
    // 18 gives "Rock", and the freeform item is keyed by its name atom.
    const Entries expected = {"Title=Song", "Artist=Band",  "Album=Alb",         "Date=2001", "Track=3/12", "Disc=1",
                              "Genre=Rock", "Comment=Nice", "Description=About", "MOOD=Calm", "xyz1=Other"};
    FileTagBlocks b = Read(Mp4File(items));
    EXPECT_TRUE(b.hasMp4);
    EXPECT_EQ(b.mp4, expected);

    // The QuickTime layout: meta holds hdlr directly, without the 4-byte version word.
    b = Read(Mp4File(Atom("\xA9nam", DataAtom(1, "QuickTime")), true));
    EXPECT_EQ(b.mp4, Entries{"Title=QuickTime"});

    // 64-bit sizes and a size-0 last atom.
    const std::string big = Be32(1) + "free" + std::string(4, '\0') + Be32(16);
    // Size 0 means the atom runs to the end of the file.
    const std::string tail = Be32(0) + "moov" +
                             Atom("udta", Atom("meta", Be32(0) + Atom("ilst", Atom("\xA9nam", DataAtom(1, "Last")))));
    b = Read(big + tail);
    EXPECT_EQ(b.mp4, Entries{"Title=Last"});

    // Lying sizes shorten the walk and never reach outside the file.
    const std::pair<const char*, std::string> hostile[] = {
        {"atom smaller than its header", Mp4File(Be32(4) + "\xA9nam" + DataAtom(1, "X"))},
        {"64-bit size past the file", Atom("ftyp", "M4A ") + Be32(1) + "moov" + Be32(0xFFFFFFFF) + Be32(0)},
        {"data atom without its header", Mp4File(Atom("\xA9nam", Atom("data", "ab")))},
    };
    // None leaves items: a size of 4 is below the 8-byte header, the 64-bit size is far past the
    // file, and the data atom lacks its type and locale words.
    for (const auto& [what, file] : hostile) {
        b = Read(file);
        EXPECT_TRUE(b.mp4.empty()) << what;
    }
    // An item claiming more than its list is cut to the list.
    b = Read(Mp4File(Be32(0x7FFFFFFF) + "\xA9nam" + DataAtom(1, "X")));
    EXPECT_EQ(b.mp4, Entries{"Title=X"});
    EXPECT_FALSE(Read("not an mp4 file at all").hasMp4);
}

TEST(TagsBlocks, StreamedFilesAreReadOnlyWhereTheTagsAre)
{
    // A 2 GB MP4 whose item list sits after the media data.
    const uint64_t mdatSize = 2000000000;
    const std::string ftyp = Atom("ftyp", "M4A " + Be32(0));
    const std::string mdatHeader = Be32(static_cast<uint32_t>(mdatSize)) + "mdat";
    const std::string moov = Atom(
        "moov", Atom("udta", Atom("meta", Be32(0) + Atom("ilst", Atom("\xA9nam", DataAtom(1, "Far"))))));
    // mdat's size counts its 8-byte header, so moov starts right at ftyp.size() + mdatSize.
    const uint64_t moovAt = ftyp.size() + mdatSize;
    SparseReader mp4(moovAt + moov.size(), {{0, ftyp + mdatHeader}, {moovAt, moov}});
    FileTagBlocks b = ReadFileTagBlocks(mp4);
    EXPECT_EQ(b.mp4, Entries{"Title=Far"});
    // Under 4096 bytes read means mdat was jumped over by its size, not read through.
    EXPECT_LT(mp4.bytesRead, 4096u);

    // A WAV whose INFO list follows 3 GB of samples.
    const uint64_t dataSize = 3000000000;
    // 3,000,000,000 fits the 32-bit size and is even, so no pad precedes LIST.
    const std::string head = "RIFF" + Le32(0xFFFFFFFF) + "WAVE" + "data" + Le32(static_cast<uint32_t>(dataSize));
    const std::string list = Chunk("LIST", "INFO" + Chunk("INAM", "Far\0"));
    SparseReader wav(head.size() + dataSize + list.size(), {{0, head}, {head.size() + dataSize, list}});
    b = ReadFileTagBlocks(wav);
    EXPECT_EQ(b.riffInfo, Entries{"INAM=Far"});
    EXPECT_LT(wav.bytesRead, 4096u);

    // An ID3v2 header declaring 200 MB in a small file reads only the file.
    SparseReader liar(1000, {{0, "ID3" + Bytes({3, 0, 0}) + Syncsafe(200000000)}});
    b = ReadFileTagBlocks(liar);
    EXPECT_EQ(b.id3v2.size(), 1000u);
    EXPECT_LE(liar.bytesRead, 3000u);
}

TEST(TagsBlocks, EncodeTagList)
{
    // Each entry is written up to its first NUL plus one NUL, empty entries are dropped, and a
    // final NUL ends the list: 3 + 1 + 3 + 1 + 1 = 9 bytes; an empty list is a lone NUL.
    EXPECT_EQ(EncodeTagList({"A=1", "", S("B=2\0x", 5)}), S("A=1\0B=2\0\0", 9));
    EXPECT_EQ(EncodeTagList({}), S("\0", 1));
}

}  // namespace
