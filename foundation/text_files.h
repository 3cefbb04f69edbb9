// The small text files the user hands the program or asks it to write
// (playlists, station lists): their lines as bytes, the decoding of a line,
// INI values read whole through the profile functions, and a replace that
// never leaves a cut-off file in place of the old one. No state; any thread.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// Strict UTF-8 first, then the ANSI code page, both rejecting what they
// cannot take; "" when neither takes it.
std::wstring DecodeUtf8OrAnsi(const std::string& bytes);

// Hands every line of the file to `take` (which may move it away), split at
// LF (the LF not included, a CR before it kept), after a UTF-8 byte-order
// mark at the start. A line longer than maxLineBytes is garbage and is
// dropped whole. False when the file cannot be opened.
bool ReadFileLines(const std::wstring& path, size_t maxLineBytes, const std::function<void(std::string&)>& take);

// The value of section/key in an INI file as the profile functions read it
// (key names ignoring case), whole up to maxChars characters; "" when the
// key is missing or empty.
std::wstring ReadProfileValue(const wchar_t* section, const wchar_t* key, const std::wstring& path, DWORD maxChars);

// Writes the bytes beside the target and moves them over it only when all
// of them are on the disk: false when the file could not be made or any
// write, the flush, the close or the move failed, and then an existing file
// is left as it was.
bool ReplaceFileWithBytes(const std::wstring& path, const std::string& bytes);
