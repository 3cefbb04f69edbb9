// Where the program and its data live. No state; any thread.
#pragma once

#include <string>

// Folder of the running executable, without a trailing separator.
std::wstring GetExecutableFolder();
// %APPDATA%\Velmora and %LOCALAPPDATA%\Velmora, created on every call.
// Empty when the shell folder cannot be had.
std::wstring GetRoamingDataFolder();
std::wstring GetLocalDataFolder();

// True when the path names a file (not a folder) that exists now.
bool IsExistingFile(const std::wstring& path);

// True when "installed.txt" (a file or a folder) lies beside the executable.
// Tested afresh at every call.
bool IsInstalledCopy();
