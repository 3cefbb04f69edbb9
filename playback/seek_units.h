// Seek units: what Left and Right move by. Filled in later. UI thread.
#pragma once

// Steps the current unit (-1 for comma, +1 for period) and speaks it.
void StepSeekUnit(int direction);
// Speaks the current unit.
void SpeakSeekUnit();
// The amount of the current unit (seconds or items); 5 for an unknown unit.
double GetSeekUnitAmount();
// Seek Backward (-1) and Seek Forward (+1) by the current unit.
void SeekByCurrentUnit(int direction);
