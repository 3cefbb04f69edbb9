// Audio engine start-up, plug-ins and shutdown. UI thread only: started once
// from the main window's WM_CREATE, stopped once from its WM_DESTROY.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// File names (no folder) of the plug-ins that loaded / failed from both
// places, in load order. Filled by LoadAudioPlugins; UI thread.
extern std::vector<std::wstring> gLoadedPlugins;
extern std::vector<std::wstring> gFailedPlugins;
// The SoundFont loaded from [MIDI] SoundFont, 0 = none; also the default font
// of every MIDI stream. UI thread.
extern DWORD gSoundFont;

// Buffering, volume curve, the saved output device (else the system
// default), plug-ins, SoundFont and network options. False when no output
// device could be opened (after telling the user); the caller refuses the
// window's creation.
bool InitAudioEngine(HWND mainWindow);
// Before a MIDI file opens: a [MIDI] SoundFont changed since the font was
// loaded (in Options) is loaded now, so the file plays with it.
void FollowSoundFontSetting();
// Loads the codec plug-ins from the lib folder, else beside the executable.
// Called only by InitAudioEngine.
void LoadAudioPlugins();
// The text of the "Loaded Plugins" report (not translated).
std::wstring FormatPluginReport();
// Frees the current streams and the engine.
void ShutdownAudioEngine();
