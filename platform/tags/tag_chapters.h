// Chapter marks of the current media: read from its Vorbis comments or
// ID3v2 CHAP frames, or handed in from outside (podcast chapter documents),
// and the rules for moving to the next or previous chapter. Portable: the
// Windows side keeps one ChapterState on the UI thread, seeks, speaks and
// converts titles with Utf8ToWide.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tag_source.h"

namespace tags {

struct ChapterMark {
    double startSeconds = 0.0;
    std::string title;  // UTF-8; "Chapter %d" when the tags gave none
};

// Appends the chapters of a key=value list's CHAPTERnnn= and CHAPTERnnnNAME=
// entries, in chapter-number order (not sorted by time).
void ReadVorbisChapters(std::string_view oggList, std::vector<ChapterMark>& chapters);

// Appends the CHAP frames of an ID3v2 block, then sorts the whole list by
// start time.
void ReadId3v2Chapters(std::string_view id3v2Block, std::vector<ChapterMark>& chapters);

struct ChapterState {
    std::vector<ChapterMark> chapters;  // in playing order
    bool externalPending = false;       // a handed-in list awaits its open
};

// Replaces the chapters with those of the source (Vorbis first, ID3v2 when
// there are none), unless a handed-in list is pending: then the flag is
// cleared and the list kept. A null source (handle 0) leaves the list empty.
void LoadChapters(ChapterState& state, const TagSource* source);

// Makes the list the current chapters and protects it from the next
// LoadChapters when it is not empty.
void SetExternalChapters(ChapterState& state, const std::vector<ChapterMark>& list);

// The open that the handed-in list was meant for failed: forget the list,
// so that it never attaches to the next, unrelated file.
void DropExternalChapters(ChapterState& state);

// The chapter to go to from position (seconds): the first, in list order,
// that starts more than 0.5 s ahead. Returns its index, or -1 for none.
int FindNextChapter(const std::vector<ChapterMark>& chapters, double position);

struct PreviousChapterStep {
    double seekSeconds = 0.0;
    int announceIndex = -1;  // chapter to announce, -1 for none
    bool sayBeginning = false;
};

// Where "previous chapter" goes from position: the current chapter's start
// when more than 3 s into it, else the previous chapter, else the
// beginning ("Beginning" said only when inside the first chapter). Only for
// a non-empty list.
PreviousChapterStep FindPreviousChapter(const std::vector<ChapterMark>& chapters, double position);

// The spoken announcement: chapterWord (the translated "Chapter ") + the
// 1-based number, then ": " + title when there is one.
std::string ChapterAnnouncement(std::string_view chapterWord, int number, std::string_view title);

}  // namespace tags
