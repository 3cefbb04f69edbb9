// Saved effect settings, recent files, playlist and resume positions.
#pragma once

#include <string>

void LoadEffectSettingsAndRecentFiles();
// Writes [DSPEffects], [DSPParams] and [RecentFiles]; part of SaveSettings.
void WriteEffectSettingsAndRecentFiles(const std::wstring& settingsFile);
void RestorePlaybackState();
void SavePlaybackState();
double GetResumePosition(const std::wstring& path);
void SaveResumePosition(const std::wstring& path);
