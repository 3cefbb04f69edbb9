/*
 * Stores and restores per-file playback positions in the database. This works only while
 * RememberPosMinutes is nonzero, a stream is open with an active tempo processor, and the media
 * lasts at least that many minutes. It also remembers where the playlist's current entry stood
 * when other media was opened over it, so the saved state can record that place.
 */
#include "playback/resume_positions.h"

#include "foundation/database.h"
#include "foundation/settings.h"
#include "playback/player_streams.h"
#include "playback/playlist.h"
#include "playback/tempo/tempo_processor.h"
#include "playback/transport.h"

namespace {

// The active tempo processor of an open stream, or null.
TempoProcessor* ActiveProcessor()
{
    if (gRememberPosMinutes == 0 || gOutputStream == 0)
        return nullptr;
    TempoProcessor* processor = GetTempoProcessor();
    return processor && processor->IsActive() ? processor : nullptr;
}

// Fills in the processor's length for the caller and compares it with the minimum.
bool LongEnough(TempoProcessor* processor, double* length)
{
    *length = processor->GetLength();
    // RememberPosMinutes 20 keeps positions only for media of 1200 seconds or more.
    return *length >= double(gRememberPosMinutes) * 60.0;
}

// Where the playlist's current entry stood when other media was opened over
// it. UI thread.
struct Place {
    std::wstring source;
    double seconds = 0.0;
};
Place sEntryPlace;

}  // namespace

double GetResumePosition(const std::wstring& path)
{
    TempoProcessor* processor = ActiveProcessor();
    double length = 0.0;
    if (!processor || !LongEnough(processor, &length))
        return 0.0;
    double saved = DbGetFilePosition(path);
    // A saved position at or past the file's length is ignored, so that file starts from 0.
    return saved > 0.0 && saved < length ? saved : 0.0;
}

void SaveResumePosition(const std::wstring& path)
{
    TempoProcessor* processor = ActiveProcessor();
    double length = 0.0;
    if (processor && LongEnough(processor, &length))
        DbSaveFilePosition(path, processor->GetPosition());
}

void SaveLoadedResumePosition()
{
    if (gMediaKind == MEDIA_AUDIO && !LoadedMedia().empty())
        SaveResumePosition(LoadedMedia());
}

void LeaveLoadedMedia()
{
    if (LoadedMedia().empty())
        return;
    SaveLoadedResumePosition();
    // The place is kept only when what is loaded is the current entry; otherwise the earlier
    // sEntryPlace stays.
    if (gCurrentIndex >= 0 && gCurrentIndex < int(gPlaylist.size()) &&
        gPlaylist[size_t(gCurrentIndex)] == LoadedMedia())
        sEntryPlace = {LoadedMedia(), GetPlaybackPosition()};
    NoteMediaLoaded(std::wstring());
}

double PlaceOfEntry(const std::wstring& entry)
{
    if (!LoadedMedia().empty() && LoadedMedia() == entry)
        return GetPlaybackPosition();
    // Only one entry's place is remembered; any other entry gives 0.
    return sEntryPlace.source == entry ? sEntryPlace.seconds : 0.0;
}
