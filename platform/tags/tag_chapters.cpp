/*
 * Builds chapter lists from tag blocks and answers chapter navigation. ReadVorbisChapters collects
 * CHAPTERnnn entries of a key=value list by number. ReadId3v2Chapters walks CHAP frames with the
 * id3v2_walk helpers and decodes each chapter's TIT2 sub-frame. LoadChapters refills a
 * ChapterState from a TagSource unless SetExternalChapters left a pending list, which
 * DropExternalChapters discards. The find functions and ChapterAnnouncement only read the
 * resulting list.
 */
#include "tag_chapters.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <map>

#include "id3v2_walk.h"
#include "platform/tags/text_codec.h"

namespace tags {
namespace {

struct VorbisChapter {
    double start = 0.0;
    std::string name;
};

std::string NumberedTitle(long long n) { return "Chapter " + std::to_string(n); }

// What scanf's %d and %lf would take at p (leading white space, a sign,
// then the number), without their undefined overflow or locale decimal
// point. Both advance p on success.
bool ScanInt(std::string_view s, size_t& p, long long& out)
{
    size_t i = p;
    // White space is the C locale set: the space and \t through \r.
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    if (i >= s.size() || s[i] < '0' || s[i] > '9')
        return false;
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = std::min<long long>(v * 10 + (s[i] - '0'), INT_MAX);
    out = negative ? -v : v;
    p = i;
    return true;
}

bool ScanDouble(std::string_view s, size_t& p, double& out)
{
    size_t i = p;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    // A second sign is refused here, because from_chars would accept the '-' of "+-1" after the
    // '+' was taken.
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        return false;
    double v = 0;
    const auto r = std::from_chars(s.data() + i, s.data() + s.size(), v, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument)
        return false;
    // A value beyond double's range becomes HUGE_VAL, and ParseChapterTime then turns that into 0.
    if (r.ec == std::errc::result_out_of_range)
        v = HUGE_VAL;
    out = negative ? -v : v;
    // p moves past only what from_chars consumed, so "12.5:" leaves p at the colon.
    p = static_cast<size_t>(r.ptr - s.data());
    return true;
}

// "h:m:s", else "m:s", else "s"; anything else is 0. A start that is not a
// finite number counts as 0, so no seek ever goes to NaN or infinity.
double ParseChapterTime(std::string_view s)
{
    double result = 0.0;
    long long a, b;
    double sec;
    size_t p = 0;
    // Each colon must follow its number directly: "1:02:03.5" gives 3600 + 120 + 3.5 = 3723.5.
    if (ScanInt(s, p, a) && p < s.size() && s[p] == ':' && ScanInt(s, ++p, b) && p < s.size() && s[p] == ':' &&
        ScanDouble(s, ++p, sec)) {
        result = a * 3600.0 + b * 60.0 + sec;
    } else if (p = 0; ScanInt(s, p, a) && p < s.size() && s[p] == ':' && ScanDouble(s, ++p, sec)) {
        result = a * 60.0 + sec;
    } else if (p = 0; ScanDouble(s, p, sec)) {
        result = sec;
    }
    return std::isfinite(result) ? result : 0.0;
}

}  // namespace

void ReadVorbisChapters(std::string_view oggList, std::vector<ChapterMark>& chapters)
{
    std::map<long long, VorbisChapter> byNumber;
    size_t pos = 0;
    while (pos < oggList.size()) {
        size_t nul = oggList.find('\0', pos);
        if (nul == std::string_view::npos)
            nul = oggList.size();
        // An empty entry ends the list, as in the engine's layout.
        if (nul == pos)
            break;
        const std::string_view entry = oggList.substr(pos, nul - pos);
        pos = nul + 1;
        if (!StartsWithIgnoreCase(entry, "CHAPTER"))
            continue;
        // 7 is the length of "CHAPTER", and the digits after it are the chapter number, so
        // "CHAPTER001=00:00:10" is chapter 1.
        size_t at = 7;
        long long number = 0;
        bool tooLarge = false;
        const size_t digitsAt = at;
        for (; at < entry.size() && entry[at] >= '0' && entry[at] <= '9'; ++at) {
            number = number * 10 + (entry[at] - '0');
            if (number > INT_MAX)
                tooLarge = true, number = INT_MAX;
        }
        // Entries with no digits, with number 0, or with a number above INT_MAX are skipped.
        if (at == digitsAt || number == 0 || tooLarge)
            continue;
        const std::string_view rest = entry.substr(at);
        if (StartsWithIgnoreCase(rest, "NAME=")) {
            // A later entry for the same number overwrites the earlier name or start.
            byNumber[number].name = rest.substr(5);
        } else if (!rest.empty() && rest[0] == '=') {
            byNumber[number].start = ParseChapterTime(rest.substr(1));
        }
    }
    for (const auto& [number, ch] : byNumber) {
        // Only chapter 1 may start at 0. Any other chapter with no positive start is dropped,
        // including one that has only a NAME entry.
        if (!(ch.start > 0.0) && number != 1)
            continue;
        // The map iterates by number, so the output follows chapter numbers, not start times.
        chapters.push_back({ch.start, ch.name.empty() ? NumberedTitle(number) : ch.name});
    }
}

namespace {

// The chapter title sub-frame's text rules.
std::string ChapterTitleText(std::string_view data)
{
    // data must hold at least one byte; ChapterTitle only passes sub-frames longer than 1.
    const char encoding = data[0];
    std::string_view text = data.substr(1);
    if (encoding == 0 || encoding == 3) {
        while (!text.empty() && text.back() == '\0')
            text.remove_suffix(1);
        return encoding == 0 ? Latin1ToUtf8(text) : ValidUtf8(text);
    }
    if (encoding != 1 && encoding != 2)
        return {};
    if (text.size() < 2)
        return {};
    const auto b0 = static_cast<uint8_t>(text[0]), b1 = static_cast<uint8_t>(text[1]);
    // Encoding 2 is always big-endian; for encoding 1, FE FF means big-endian and anything else,
    // including a missing mark, little-endian.
    const bool bigEndian = encoding == 2 || (b0 == 0xFE && b1 == 0xFF);
    if (b0 == 0xFE || b0 == 0xFF)
        text.remove_prefix(2);
    std::u16string units = Utf16FromBytes(text, bigEndian);
    // The title ends at its first zero unit.
    const size_t nul = units.find(u'\0');
    if (nul != std::u16string::npos)
        units.resize(nul);
    return Utf16ToUtf8(units);
}

std::string ChapterTitle(const Id3v2Tag& tag, std::string_view frame, size_t subAt)
{
    // Sub-frames share the tag's header layout and size rules.
    const size_t header = tag.headerSize, idSize = tag.idSize;
    size_t pos = subAt;
    // The walk needs more than a full header left; a size of 0, or one that runs past the frame,
    // ends it.
    while (pos < frame.size() && frame.size() - pos > header) {
        const std::string_view id = frame.substr(pos, idSize);
        const size_t size = Id3v2FrameSize(tag, frame.substr(pos + idSize, idSize));
        const size_t dataAt = pos + header;
        if (size == 0 || size > frame.size() - dataAt)
            break;
        if (id == "TIT2" && size > 1)
            return ChapterTitleText(frame.substr(dataAt, size));
        pos = dataAt + size;
    }
    return {};
}

}  // namespace

void ReadId3v2Chapters(std::string_view id3v2Block, std::vector<ChapterMark>& chapters)
{
    Id3v2Tag tag;
    if (!OpenId3v2Tag(id3v2Block, tag))
        return;
    size_t pos = tag.framesStart;
    Id3v2Frame frame;
    bool added = false;
    while (NextId3v2Frame(tag, pos, frame)) {
        if (frame.id != "CHAP")
            continue;
        const std::string_view d = frame.data;
        // With no NUL, n is the whole size, and the check below then skips the frame.
        const size_t n = std::min(d.find('\0'), d.size());
        // The element id and its NUL are followed by 16 bytes, the first four being the big-endian
        // start in milliseconds; the sub-frames begin at n + 17.
        if (d.size() < n + 17)
            continue;
        const uint32_t ms = (uint32_t(uint8_t(d[n + 1])) << 24) | (uint32_t(uint8_t(d[n + 2])) << 16) |
                            (uint32_t(uint8_t(d[n + 3])) << 8) | uint32_t(uint8_t(d[n + 4]));
        std::string title = ChapterTitle(tag, d, n + 17);
        if (title.empty())
            title = NumberedTitle(static_cast<long long>(chapters.size()) + 1);
        chapters.push_back({ms / 1000.0, std::move(title)});
        added = true;
    }
    // The stable sort keeps equal starts in frame order, and it also reorders chapters that were
    // appended before this call.
    if (added)
        std::stable_sort(chapters.begin(), chapters.end(),
                         [](const ChapterMark& a, const ChapterMark& b) { return a.startSeconds < b.startSeconds; });
}

void LoadChapters(ChapterState& state, const TagSource* source)
{
    // A pending handed-in list survives only this one load; the flag is cleared, so the next load
    // reads the source.
    if (state.externalPending) {
        state.externalPending = false;
        return;
    }
    state.chapters.clear();
    if (!source)
        return;
    if (const auto ogg = source->Block(TAG_BLOCK_OGG))
        ReadVorbisChapters(*ogg, state.chapters);
    // ID3v2 chapters are read only when the Ogg block gave none.
    if (state.chapters.empty())
        if (const auto id3v2 = source->Block(TAG_BLOCK_ID3V2))
            ReadId3v2Chapters(*id3v2, state.chapters);
}

void SetExternalChapters(ChapterState& state, const std::vector<ChapterMark>& list)
{
    // state.chapters may itself be passed as list, so self-assignment is skipped.
    if (&list != &state.chapters)
        state.chapters = list;
    // An empty list is not protected, so the next LoadChapters reads the file's own chapters.
    state.externalPending = !list.empty();
}

void DropExternalChapters(ChapterState& state)
{
    if (!state.externalPending)
        return;
    state.externalPending = false;
    state.chapters.clear();
}

int FindNextChapter(const std::vector<ChapterMark>& chapters, double position)
{
    for (size_t i = 0; i < chapters.size(); ++i)
        if (chapters[i].startSeconds > position + 0.5)
            return static_cast<int>(i);
    return -1;
}

PreviousChapterStep FindPreviousChapter(const std::vector<ChapterMark>& chapters, double position)
{
    PreviousChapterStep step;
    int current = -1;
    for (size_t i = 0; i < chapters.size(); ++i) {
        // The loop stops at the first later start, so current is correct only when the list is in
        // start order.
        if (chapters[i].startSeconds > position)
            break;
        current = static_cast<int>(i);
    }
    if (current < 0)
        return step;  // before the first chapter: to 0, silently
    // In a chapter starting at 60 s, position 65 goes back to 60, while position 62 goes to the
    // previous chapter.
    if (position - chapters[current].startSeconds > 3.0) {
        step.seekSeconds = chapters[current].startSeconds;
        step.announceIndex = current;
    } else if (current > 0) {
        step.seekSeconds = chapters[current - 1].startSeconds;
        step.announceIndex = current - 1;
    } else {
        // Within the first 3 s of chapter 0, seekSeconds stays 0 and no chapter is announced.
        step.sayBeginning = true;
    }
    return step;
}

std::string ChapterAnnouncement(std::string_view chapterWord, int number, std::string_view title)
{
    std::string text(chapterWord);
    text += std::to_string(number);
    if (!title.empty()) {
        text += ": ";
        text += title;
    }
    return text;
}

}  // namespace tags
