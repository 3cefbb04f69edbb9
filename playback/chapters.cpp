/*
 * Keeps the program's chapter list in wide text and leaves the chapter rules to the portable tags
 * functions. The list is copied into a tags::ChapterState and back around each rule call. Loading,
 * the handed-in list, next/previous seeking with a spoken announcement, and the reload after a
 * download all act on gChapters and gExternalChaptersPending. The audio-library callback touches
 * neither; it only posts a message, and the UI thread does the work in HandleChapterReload.
 */
#include "playback/chapters.h"

#include "foundation/localisation.h"
#include "foundation/speech_queue.h"
#include "foundation/text.h"
#include "playback/player_streams.h"
#include "playback/tags/stream_tag_source.h"
#include "platform/tags/tag_chapters.h"
#include "playback/transport.h"
#include "foundation/app_window.h"
#include "foundation/window_messages.h"

std::vector<Chapter> gChapters;
bool gExternalChaptersPending = false;

namespace {

// The portable rules work on their own marks; the program keeps gChapters
// in wide text, so the list is copied across each way.
tags::ChapterState StateFromGlobals()
{
    tags::ChapterState state;
    state.externalPending = gExternalChaptersPending;
    for (const Chapter& c : gChapters)
        state.chapters.push_back({c.startSeconds, WideToUtf8(c.title)});
    return state;
}

void StoreState(const tags::ChapterState& state)
{
    std::vector<Chapter> chapters;
    chapters.reserve(state.chapters.size());
    for (const tags::ChapterMark& m : state.chapters)
        chapters.push_back({m.startSeconds, Utf8ToWide(m.title)});
    gChapters = std::move(chapters);
    gExternalChaptersPending = state.externalPending;
}

// The index is zero-based and spoken one-based; the caller must pass a valid index.
void AnnounceChapter(int index)
{
    std::string word = TranslateToUtf8("Chapter ");
    std::string title = WideToUtf8(gChapters[static_cast<size_t>(index)].title);
    SpeakUtf8String(tags::ChapterAnnouncement(word, index + 1, title), true);
}

// Titles are left empty; the find functions get only start times from here.
std::vector<tags::ChapterMark> Marks()
{
    std::vector<tags::ChapterMark> marks;
    marks.reserve(gChapters.size());
    for (const Chapter& c : gChapters)
        marks.push_back({c.startSeconds, std::string()});
    return marks;
}

}  // namespace

void LoadChapters(DWORD stream)
{
    // A pending handed-in list is consumed by exactly one load.
    if (gExternalChaptersPending) {
        gExternalChaptersPending = false;
        return;
    }
    tags::ChapterState state;
    if (stream) {
        StreamTagSource source(stream);
        tags::LoadChapters(state, &source);
    }
    // A zero stream still stores the empty state, which clears the list.
    StoreState(state);
}

void SetExternalChapters(const std::vector<Chapter>& chapters)
{
    // Guards against passing gChapters itself.
    if (&chapters != &gChapters)
        gChapters = chapters;
    // An empty list is not kept pending, so the next load reads the stream's tags.
    gExternalChaptersPending = !gChapters.empty();
}

void DropExternalChapters()
{
    if (!gExternalChaptersPending)
        return;
    tags::ChapterState state = StateFromGlobals();
    tags::DropExternalChapters(state);
    StoreState(state);
}

bool GoToNextChapter()
{
    // Seeking needs an output stream.
    if (gChapters.empty() || !gOutputStream)
        return false;
    int next = tags::FindNextChapter(Marks(), GetPlaybackPosition());
    // A negative index means no chapter lies after the current position.
    if (next < 0)
        return false;
    SeekTo(gChapters[static_cast<size_t>(next)].startSeconds);
    AnnounceChapter(next);
    return true;
}

bool GoToPreviousChapter()
{
    if (gChapters.empty() || !gOutputStream)
        return false;
    tags::PreviousChapterStep step = tags::FindPreviousChapter(Marks(), GetPlaybackPosition());
    SeekTo(step.seekSeconds);
    // The index is checked against the list; otherwise "Beginning" may be spoken instead.
    if (step.announceIndex >= 0 && step.announceIndex < static_cast<int>(gChapters.size()))
        AnnounceChapter(step.announceIndex);
    else if (step.sayBeginning)
        SpeakUtf8String(TranslateToUtf8("Beginning"), true);
    return true;
}

void CALLBACK DownloadCompleteSyncProc(DWORD, DWORD, DWORD, void*)
{
    // gChapters belongs to the UI thread: only ask it to look again.
    if (HWND window = gMainWindow)
        PostMessageW(window, MSG_CHAPTERS_RELOAD, 0, 0);
}

void HandleChapterReload()
{
    // A list that is already loaded or handed in is not replaced.
    if (gChapters.empty() && gTagStream)
        LoadChapters(gTagStream);
}
