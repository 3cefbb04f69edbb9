#include "playback/seek_units.h"

void StepSeekUnit(int) {}
void SpeakSeekUnit() {}
double GetSeekUnitAmount() { return 5.0; }
void SeekByCurrentUnit(int) {}
