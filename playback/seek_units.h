// Seek units: what Left and Right move by (a time step, a number of
// playlist items or one chapter), chosen with comma and period among the
// units the Options enable, and spoken at every change. UI thread.
#pragma once

#include "foundation/settings.h"

struct SeekUnit {
    double amount;      // seconds, or playlist items for a track unit
    const char* label;  // translation key, spoken
    int optionsControl;
    bool isTrackUnit;
};

// Units 0..11; unit 12 (SEEK_UNIT_CHAPTER) has no row.
extern const SeekUnit gSeekUnits[kSeekUnitCount];
constexpr int SEEK_UNIT_CHAPTER = 12;
constexpr int kSeekUnitChapterControl = 900;

// Whether a unit can be chosen now: a seconds unit when enabled, a track
// unit when enabled and the playlist holds at least two entries, the
// chapter unit when chapter seek is on and the media has chapters.
bool IsSeekUnitUsable(int unit);
// Steps the current unit (-1 for comma, +1 for period) without wrapping
// and speaks it, also when it did not change.
void StepSeekUnit(int direction);
// Speaks the current unit (nothing for a value outside 0..12).
void SpeakSeekUnit();
// The amount of the current unit (seconds or items); 5 for a unit outside 0..11.
double GetSeekUnitAmount();
// Seek Backward (-1) and Seek Forward (+1) by the current unit, used as it
// is even when the Options have disabled it since; says why when it cannot
// move (nothing open, a live stream, no chapters, an end of the playlist).
void SeekByCurrentUnit(int direction);
// The Options' OK: a current time or track unit that was just disabled
// gives way to the first enabled one (none enabled: unchanged).
void ReplaceDisabledSeekUnit();
