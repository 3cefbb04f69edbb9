// Chapters from Vorbis comments and ID3v2 CHAP frames, handed-in lists, and
// the next/previous chapter rules.
#include <gtest/gtest.h>

#include "platform/tags/tag_chapters.h"
#include "tags_fixtures.h"

using namespace tags;
using tagfix::Be32;
using tagfix::Frame;
using tagfix::Id3v2;
using tagfix::List;

namespace {

// Exactly n bytes, so embedded NULs in the literal survive.
std::string S(const char* p, size_t n) { return std::string(p, n); }

struct Expected {
    double start;
    const char* title;
};

// The size is asserted first so got[i] stays in range; then start and title are compared pairwise
// in order, what naming the case on failure.
void ExpectChapters(const std::vector<ChapterMark>& got, std::initializer_list<Expected> want, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    size_t i = 0;
    for (const Expected& e : want) {
        EXPECT_DOUBLE_EQ(got[i].startSeconds, e.start) << what << " #" << i;
        EXPECT_EQ(got[i].title, e.title) << what << " #" << i;
        ++i;
    }
}

TEST(TagsChapters, Vorbis)
{
    struct Case {
        const char* what;
        std::string list;
        std::vector<Expected> want;
    };
    // Starts may be HH:MM:SS.mmm, M:SS.s or plain seconds; keys match in any case and with leading
    // zeros; a chapter without a NAME entry is "Chapter N" by its number; a NAME without a time,
    // number 0, other suffixes or "junk" make no chapter.
    const Case cases[] = {
        {"time forms and a fallback name",
         List({"CHAPTER001=00:00:00.000", "CHAPTER001NAME=Intro", "CHAPTER002=00:05:00.000"}),
         {{0, "Intro"}, {300, "Chapter 2"}}},
        {"number 0 ignored, name without time ignored",
         List({"CHAPTER000=00:00:00.000", "CHAPTER001=0", "CHAPTER003NAME=Outro"}),
         {{0, "Chapter 1"}}},
        {"minutes:seconds, seconds, case, leading zeros",
         List({"chapter1=1:30.5", "Chapter02=95.25", "CHAPTER0003name=Third", "CHAPTER3=2:00:00"}),
         {{90.5, "Chapter 1"}, {95.25, "Chapter 2"}, {7200, "Third"}}},
        {"number order, not time order; later entries overwrite",
         List({"CHAPTER2=10", "CHAPTER1=20", "CHAPTER1=30", "CHAPTER2NAME=B", "CHAPTER2NAME=Bee"}),
         {{30, "Chapter 1"}, {10, "Bee"}}},
        {"entries without a number or with other suffixes",
         List({"CHAPTER=5", "CHAPTERNAME=x", "CHAPTER4URL=http://x", "CHAPTER5=junk"}),
         {}},
        {"not a number start is 0", List({"CHAPTER1=nan", "CHAPTER2=inf", "CHAPTER3=1e999"}), {{0, "Chapter 1"}}},
        {"numbers past the int range ignored", List({"CHAPTER99999999999=10"}), {}},
    };
    // Output follows chapter number, not time: CHAPTER2=10 comes after CHAPTER1=30. nan reads as
    // start 0, while inf and the overflowing 1e999 drop their chapters.
    for (const Case& c : cases) {
        std::vector<ChapterMark> got;
        ReadVorbisChapters(c.list, got);
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_DOUBLE_EQ(got[i].startSeconds, c.want[i].start) << c.what << " #" << i;
            EXPECT_EQ(got[i].title, c.want[i].title) << c.what << " #" << i;
        }
    }
}

// A CHAP frame body: element id, start ms, end ms, two offsets, sub-frames.
std::string Chap(int version, const char* element, uint32_t startMs, const std::string& sub)
{
    // A NUL-terminated element id, start in ms, end 0, both byte offsets 0xFFFFFFFF, then the
    // sub-frames.
    return Frame(version, "CHAP",
                 std::string(element) + '\0' + Be32(startMs) + Be32(0) + Be32(0xFFFFFFFF) + Be32(0xFFFFFFFF) + sub);
}

TEST(TagsChapters, Id3v2Chap)
{
    // Frames come as c2, c1, c3 and leave sorted by start: 0, 90.5 s (90500 ms), 120 s. c3 has no
    // TIT2 and is named "Chapter 3" after its place among the frames, not its sorted position.
    const std::string sortedOut = Chap(3, "c2", 120000, Frame(3, "TIT2", S("\0Second", 7))) +
                                  Chap(3, "c1", 90500,
                                       Frame(3, "TIT2",
                                             S("\x03"
                                               "First",
                                               6))) +
                                  Chap(3, "c3", 0, Frame(3, "TPE1", S("\0x", 2)));
    std::vector<ChapterMark> got;
    ReadId3v2Chapters(Id3v2(3, sortedOut, 16), got);
    ExpectChapters(got, {{0, "Chapter 3"}, {90.5, "First"}, {120, "Second"}}, "sorted");

    struct Case {
        const char* what;
        std::string sub;
        const char* title;
    };
    // Encoding byte 0 is Latin-1, 1 UTF-16 (little-endian without a mark), 2 UTF-16 big-endian, 3
    // UTF-8 with bad bytes turned into U+FFFD; unknown encodings, short text or a sub-frame past
    // its frame give "Chapter 1", and an encoding-only title yields to the next TIT2.
    const Case titles[] = {
        {"utf-16 little-endian with mark", Frame(4, "TIT2", S("\x01\xFF\xFEH\0i\0", 7)), "Hi"},
        {"utf-16 big-endian mark", Frame(4, "TIT2", S("\x01\xFE\xFF\0H\0i", 7)), "Hi"},
        {"utf-16be without mark", Frame(4, "TIT2", S("\x02\0H\0i\0\0", 7)), "Hi"},
        {"utf-16 without mark is little-endian", Frame(4, "TIT2", S("\x01H\0i\0", 5)), "Hi"},
        {"utf-16 too short", Frame(4, "TIT2", S("\x01H", 2)), "Chapter 1"},
        {"latin-1", Frame(4, "TIT2", S("\0Caf\xE9\0", 6)), "Caf\xC3\xA9"},
        {"utf-8 with a bad byte replaced",
         Frame(4, "TIT2",
               S("\x03"
                 "Caf\xE9\0",
                 6)),
         "Caf\xEF\xBF\xBD"},
        {"unknown encoding", Frame(4, "TIT2", S("\x09Hi", 3)), "Chapter 1"},
        {"size-1 title skipped, next one taken", Frame(4, "TIT2", S("\0", 1)) + Frame(4, "TIT2", S("\0Two", 4)), "Two"},
        {"sub-frame past the frame end", "TIT2" + tagfix::Syncsafe(50) + S("\0\0\0Hi", 5), "Chapter 1"},
        {"no sub-frames", "", "Chapter 1"},
    };
    for (const Case& c : titles) {
        std::vector<ChapterMark> one;
        // One CHAP at 1000 ms each time, so the start is always 1 s and only the title varies.
        ReadId3v2Chapters(Id3v2(4, Chap(4, "ch", 1000, c.sub)), one);
        ExpectChapters(one, {{1, c.title}}, c.what);
    }

    // A frame too short for its element id and times is skipped; a second
    // TIT2 is never read.
    std::vector<ChapterMark> mixed;
    // The 5-byte body has no room for the 16 bytes of times after its 3-byte id.
    ReadId3v2Chapters(Id3v2(3, Frame(3, "CHAP", S("id\0\0\0", 5)) +
                                   Chap(3, "ok", 5000, Frame(3, "TIT2", S("\0A", 2)) + Frame(3, "TIT2", S("\0B", 2)))),
                      mixed);
    ExpectChapters(mixed, {{5, "A"}}, "short frame");
}

TEST(TagsChapters, LoadPrefersVorbisAndHonoursHandedInLists)
{
    MemoryTagSource both;
    both.Set(TAG_BLOCK_OGG, List({"CHAPTER1=0", "CHAPTER1NAME=Vorbis"}));
    both.Set(TAG_BLOCK_ID3V2, Id3v2(3, Chap(3, "c", 0, Frame(3, "TIT2", S("\0Id3", 4)))));
    MemoryTagSource id3Only;
    id3Only.Set(TAG_BLOCK_ID3V2, Id3v2(3, Chap(3, "c", 2000, Frame(3, "TIT2", S("\0Id3", 4)))));

    ChapterState state;
    // The Vorbis list wins over CHAP frames; each load replaces the chapters, and a null source
    // leaves none.
    LoadChapters(state, &both);
    ExpectChapters(state.chapters, {{0, "Vorbis"}}, "vorbis wins");
    LoadChapters(state, &id3Only);
    ExpectChapters(state.chapters, {{2, "Id3"}}, "id3v2");
    LoadChapters(state, nullptr);
    EXPECT_TRUE(state.chapters.empty());

    // A handed-in list survives the open it was meant for, then the file's own
    // chapters come back.
    SetExternalChapters(state, {{0, "Ext A"}, {60, "Ext B"}});
    LoadChapters(state, &both);
    ExpectChapters(state.chapters, {{0, "Ext A"}, {60, "Ext B"}}, "external kept");
    EXPECT_FALSE(state.externalPending);
    LoadChapters(state, &id3Only);
    ExpectChapters(state.chapters, {{2, "Id3"}}, "next file");

    // An empty list does not protect anything.
    SetExternalChapters(state, {});
    EXPECT_TRUE(state.chapters.empty());
    LoadChapters(state, &both);
    ExpectChapters(state.chapters, {{0, "Vorbis"}}, "after empty external");

    // The episode's open failed: its chapters must not attach to the next file.
    SetExternalChapters(state, {{0, "Episode"}});
    // Clears the list and the pending hand-in, so the next file keeps its own chapters.
    DropExternalChapters(state);
    EXPECT_TRUE(state.chapters.empty());
    LoadChapters(state, &id3Only);
    ExpectChapters(state.chapters, {{2, "Id3"}}, "after failed open");

    // Handing in the current list itself keeps it.
    SetExternalChapters(state, state.chapters);
    ExpectChapters(state.chapters, {{2, "Id3"}}, "self");
    EXPECT_TRUE(state.externalPending);
}

TEST(TagsChapters, Navigation)
{
    const std::vector<ChapterMark> three = {{0, "A"}, {60, "B"}, {120, ""}};
    const std::vector<ChapterMark> late = {{10, "X"}, {20, "Y"}};
    // A chapter only 0.3 or 0.4 s ahead counts as reached: from 59.7 the next is index 2, from
    // 119.6 there is none; before the first chapter it is index 0.
    EXPECT_EQ(FindNextChapter(three, 59.7), 2);
    EXPECT_EQ(FindNextChapter(three, 10), 1);
    EXPECT_EQ(FindNextChapter(three, 119.6), -1);
    EXPECT_EQ(FindNextChapter(late, 5), 0);
    EXPECT_EQ(FindNextChapter({}, 0), -1);

    struct Case {
        const std::vector<ChapterMark>* list;
        double position;
        double seek;
        int announce;
        bool beginning;
    };
    // The limit is 3 s into the current chapter; seek 0 with announce -1 means the start, with
    // sayBeginning only when the position lies inside the first chapter.
    const Case cases[] = {
        {&three, 62.0, 0, 0, false},                                 // 2 s into chapter 2: back to chapter 1
        {&three, 64.0, 60, 1, false},                                // 4 s in: restart chapter 2
        {&three, 63.0, 0, 0, false},                                 // exactly 3 s is not more than 3
        {&three, 2.0, 0, -1, true},                                  // first chapter: the beginning
        {&three, 130.0, 120, 2, false}, {&late, 5.0, 0, -1, false},  // before the first chapter: silent
    };
    for (const Case& c : cases) {
        const PreviousChapterStep step = FindPreviousChapter(*c.list, c.position);
        EXPECT_DOUBLE_EQ(step.seekSeconds, c.seek) << c.position;
        EXPECT_EQ(step.announceIndex, c.announce) << c.position;
        EXPECT_EQ(step.sayBeginning, c.beginning) << c.position;
    }

    // The number follows the prefix as given, and ": title" is added only for a non-empty title.
    EXPECT_EQ(ChapterAnnouncement("Chapter ", 3, "Outro"), "Chapter 3: Outro");
    EXPECT_EQ(ChapterAnnouncement("Chapitre ", 3, ""), "Chapitre 3");
}

}  // namespace
