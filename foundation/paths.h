// Where the program and its data live.
#pragma once

#include <windows.h>

#include <string>

// The main window; null until it is created, never cleared afterwards.
// Owned by the UI thread; other threads only read it.
extern HWND gMainWindow;

// Folder of the running executable, without a trailing separator.
std::wstring GetExecutableFolder();
// %APPDATA%\Velmora and %LOCALAPPDATA%\Velmora, created on every call.
// Empty when the shell folder cannot be had.
std::wstring GetRoamingDataFolder();
std::wstring GetLocalDataFolder();

// True when "installed.txt" (a file or a folder) lies beside the executable.
// Tested afresh at every call.
bool IsInstalledCopy();

// Owner for error boxes: the calling thread's active window, else the main
// window.
HWND GetMessageBoxOwner();
