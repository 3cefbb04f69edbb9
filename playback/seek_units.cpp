/*
 * Defines the seek steps (nine time steps and three track steps), a separate chapter unit, and the
 * logic that picks and applies the current unit. A unit is usable when it is enabled, and a track
 * unit only when the playlist has at least two entries. The chapter unit needs chapter seeking on
 * and chapters present. StepSeekUnit moves gCurrentSeekUnit to the next usable unit without
 * wrapping and speaks it. SeekByCurrentUnit turns the unit into a chapter jump, a track skip or a
 * relative seek.
 */
#include "playback/seek_units.h"

#include "foundation/localisation.h"
#include "foundation/speech_queue.h"
#include "playback/chapters.h"
#include "playback/playlist.h"
#include "playback/transport.h"

// Each row holds the amount (seconds for time units, entries for track units), the spoken label, a
// number and whether it is a track unit. Time units run in increasing order.
const SeekUnit gSeekUnits[kSeekUnitCount] = {
    {1, "1 second", 510, false},     {5, "5 seconds", 511, false},     {10, "10 seconds", 512, false},
    {30, "30 seconds", 513, false},  {60, "1 minute", 514, false},     {300, "5 minutes", 515, false},
    {600, "10 minutes", 516, false}, {1800, "30 minutes", 545, false}, {3600, "1 hour", 546, false},
    {1, "1 track", 517, true},       {5, "5 tracks", 518, true},       {10, "10 tracks", 519, true},
};

namespace {

constexpr int kDefaultUnit = 1;  // 5 seconds

// Null for an unknown unit, so Speak says nothing.
const char* LabelOf(int unit)
{
    if (unit == SEEK_UNIT_CHAPTER)
        return "1 chapter";
    if (unit >= 0 && unit < kSeekUnitCount)
        return gSeekUnits[unit].label;
    return nullptr;
}

void Speak(int unit)
{
    if (const char* label = LabelOf(unit))
        SpeakWide(Translate(label), true);
}

}  // namespace

bool IsSeekUnitUsable(int unit)
{
    if (unit == SEEK_UNIT_CHAPTER)
        return gChapterSeek && !gChapters.empty();
    if (unit < 0 || unit >= kSeekUnitCount || !gSeekUnitEnabled[unit])
        return false;
    return !gSeekUnits[unit].isTrackUnit || gPlaylist.size() >= 2;
}

void StepSeekUnit(int direction)
{
    int usable = 0;
    int first = -1;
    // Counts the usable units and finds the first, the chapter unit included.
    for (int u = 0; u <= SEEK_UNIT_CHAPTER; ++u) {
        if (IsSeekUnitUsable(u)) {
            ++usable;
            if (first < 0)
                first = u;
        }
    }
    if (usable == 0) {
        // With nothing usable, the default unit is set and announced even though it is disabled.
        gCurrentSeekUnit = kDefaultUnit;
        SpeakWide(Translate("5 seconds"), true);
        return;
    }
    // An unusable current unit is first replaced by the first usable one.
    if (!IsSeekUnitUsable(gCurrentSeekUnit))
        gCurrentSeekUnit = first;
    if (usable > 1) {
        int unit = gCurrentSeekUnit;
        // Walks one unit at a time in the given direction to the next usable one: with units 1 and
        // 4 usable, stepping forward from 1 skips 2 and 3 and lands on 4. Stepping forward from 4
        // reaches the end and keeps 4.
        for (int step = 0; step < SEEK_UNIT_CHAPTER + 1; ++step) {
            unit += direction < 0 ? -1 : 1;
            if (unit < 0 || unit > SEEK_UNIT_CHAPTER)
                break;  // no wrap-around: the end keeps the current unit
            if (IsSeekUnitUsable(unit)) {
                gCurrentSeekUnit = unit;
                break;
            }
        }
    }
    Speak(gCurrentSeekUnit);
}

void SpeakSeekUnit() { Speak(gCurrentSeekUnit); }

double GetSeekUnitAmount()
{
    // The chapter unit and any out-of-range value give 5 seconds.
    if (gCurrentSeekUnit < 0 || gCurrentSeekUnit >= kSeekUnitCount)
        return 5.0;
    return gSeekUnits[gCurrentSeekUnit].amount;
}

void SeekByCurrentUnit(int direction)
{
    const int sign = direction < 0 ? -1 : 1;
    // Going back always tries the previous chapter; only a failed forward jump is announced.
    if (gCurrentSeekUnit == SEEK_UNIT_CHAPTER) {
        if (!RequireOpenMedia())
            return;
        if (gChapters.empty())
            SpeakUtf8String(TranslateToUtf8("No chapters"), true);
        else if (sign < 0)
            GoToPreviousChapter();
        else if (!GoToNextChapter())
            SpeakUtf8String(TranslateToUtf8("No next chapter"), true);
        return;
    }
    if (gCurrentSeekUnit >= 0 && gCurrentSeekUnit < kSeekUnitCount && gSeekUnits[gCurrentSeekUnit].isTrackUnit) {
        if (gPlaylist.size() >= 2) {
            // "5 tracks" backwards skips by -5.
            SkipTracks(sign * static_cast<int>(gSeekUnits[gCurrentSeekUnit].amount));
            return;
        }
        // One entry: the smallest enabled time step stands in; without
        // one there is nowhere to go.
        for (int u = 0; u < kSeekUnitCount; ++u) {
            // The first enabled time unit in table order, which is the smallest because the table
            // ascends.
            if (gSeekUnitEnabled[u] && !gSeekUnits[u].isTrackUnit) {
                if (RequireSeekableMedia())
                    SeekRelative(sign * gSeekUnits[u].amount);
                return;
            }
        }
        // With no time unit enabled, a single-entry playlist gets a one-track skip.
        SkipTracks(sign);
        return;
    }
    if (RequireSeekableMedia())
        SeekRelative(sign * GetSeekUnitAmount());
}

void ReplaceDisabledSeekUnit()
{
    // Only table units are checked; the chapter unit is left as it is, and with no enabled unit
    // the current one stays. The replacement may be a track unit.
    if (gCurrentSeekUnit < 0 || gCurrentSeekUnit >= kSeekUnitCount || gSeekUnitEnabled[gCurrentSeekUnit])
        return;
    for (int u = 0; u < kSeekUnitCount; ++u) {
        if (gSeekUnitEnabled[u]) {
            gCurrentSeekUnit = u;
            return;
        }
    }
}
