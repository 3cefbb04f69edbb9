// Nothing is persisted beyond the settings globals yet.
#include "foundation/playback_state.h"

void LoadEffectSettingsAndRecentFiles() {}
void WriteEffectSettingsAndRecentFiles(const std::wstring&) {}
void RestorePlaybackState() {}
void SavePlaybackState() {}
double GetResumePosition(const std::wstring&) { return 0; }
void SaveResumePosition(const std::wstring&) {}
