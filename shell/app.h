// Process-wide names and the start-up pieces of the entry function.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

extern const wchar_t gWindowClassName[];
extern const wchar_t gMutexName[];

// dwData of the hand-over messages a second start sends.
constexpr ULONG_PTR COPYDATA_FIRST_FILE = 1;
constexpr ULONG_PTR COPYDATA_NEXT_FILE = 2;
// Longest path a hand-over message may carry, terminator included.
constexpr size_t kMaxHandOverChars = 32768;

// The command-line arguments (from index 1), each made absolute.
std::vector<std::wstring> GetCommandLineArguments();
// True when GetFileAttributesW finds the path (a folder counts too).
bool IsExistingPath(const std::wstring& path);
// Appends every existing argument to gPlaylist, expanding playlist files.
void LoadCommandLinePlaylist();
// True when the window belongs to a process started from the same
// executable file as this one.
bool IsWindowOfSameProgram(HWND window);
// The path carried by a hand-over message, or "" when the message is not a
// well-formed one.
std::wstring ReadHandOverPath(const COPYDATASTRUCT* data);
