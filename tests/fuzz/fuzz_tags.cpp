// libFuzzer target over both tag layers. The input is taken once as a whole
// file (every block reader, then the interpretation of what they found) and
// once as raw blocks handed straight to the interpretation, so hostile
// blocks reach it even when no file reader would produce them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/tags/tag_blocks.h"
#include "platform/tags/tag_chapters.h"
#include "platform/tags/tag_reading.h"
#include "platform/tags/tag_view_texts.h"
#include "tests/tags/tags_fixtures.h"

namespace {

const char* const kFields[] = {"TITLE", "ARTIST",      "ALBUM", "YEAR",    "DATE",
                               "TRACK", "TRACKNUMBER", "GENRE", "COMMENT", "DESCRIPTION"};

std::string Same(const char* english) { return english; }

void Interpret(const tags::TagSource& source)
{
    for (const char* f : kFields)
        (void)tags::GetTag(&source, f);
    (void)tags::GetStreamTitle(&source);
    (void)tags::GetIcyName(&source);
    (void)tags::GetIcyBitrate(&source);
    (void)tags::GetTitleText(&source, Same);
    (void)tags::GetAlbumText(&source, Same);
    (void)tags::GetTrackText(&source, Same);
    (void)tags::GetGenreText(&source, Same);
    (void)tags::GetCommentText(&source, Same);
    (void)tags::GetYearText(&source, Same);
    tags::ChapterState chapters;
    tags::LoadChapters(chapters, &source);
    for (double at : {0.0, 1.0, 60.0}) {
        (void)tags::FindNextChapter(chapters.chapters, at);
        if (!chapters.chapters.empty())
            (void)tags::FindPreviousChapter(chapters.chapters, at);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const tags::MemoryTagSource fromFile = tagfix::FileSource(bytes);
    Interpret(fromFile);

    // The same bytes as every kind of block at once.
    tags::MemoryTagSource raw;
    const std::string copy(bytes);
    for (tags::TagBlockType t : {tags::TAG_BLOCK_ID3, tags::TAG_BLOCK_ID3V2, tags::TAG_BLOCK_OGG, tags::TAG_BLOCK_HTTP,
                                 tags::TAG_BLOCK_ICY, tags::TAG_BLOCK_META, tags::TAG_BLOCK_MP4})
        raw.Set(t, copy);
    Interpret(raw);
    std::string artist, title;
    tags::SplitStreamTitle(bytes, artist, title);
    (void)tags::DecodeId3v2Text(bytes);
    return 0;
}
