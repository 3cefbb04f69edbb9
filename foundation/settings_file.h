// The settings file (Velmora.ini) held in memory. LoadSettingsFile parses
// it once; every module that owns keys reads and changes them here; the
// whole text is then written in one step by CommitSettingsFile, so a crash
// or a kill leaves either the old or the new file, never a partial one.
// UI thread only, except MarkUserStateChanged.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "foundation/ini_document.h"

// Reads the file at `path` into memory, replacing what was held. A missing
// or unreadable file gives an empty document. The file may be UTF-16LE with
// a byte-order mark (what we write), UTF-8 with a byte-order mark, or text
// in the ANSI code page (older files).
void LoadSettingsFile(const std::wstring& path);
// Parses any INI file from the disk (the same decoding as above), without
// touching the settings document; an unreadable file gives an empty one.
IniDocument ReadIniFile(const std::wstring& path);
// One key of the file at `file`, read afresh from the disk (the entry
// function's early look before the settings are loaded; tests): a missing
// key gives the fallback; texts are cut to bufferChars - 1 characters.
int ProfileGetInt(const wchar_t* section, const wchar_t* key, int fallback, const std::wstring& file);
std::wstring ProfileGetString(const wchar_t* section, const wchar_t* key, const wchar_t* fallback, size_t bufferChars,
                              const std::wstring& file);
// The path the document was read from ("" before the first load).
const std::wstring& LoadedSettingsFilePath();

// The profile reader's answers: a missing key gives the fallback; a number
// is parsed by ParseProfileInt; a text is cut to bufferChars - 1 characters.
int SettingsGetInt(const wchar_t* section, const wchar_t* key, int fallback);
std::wstring SettingsGetString(const wchar_t* section, const wchar_t* key, const wchar_t* fallback, size_t bufferChars);
// The texts of the keys prefix0 .. prefix(count - 1) that the section
// holds, in index order, each as SettingsGetString gives it; a key that is
// not there is left out. However large the count, it costs one pass over
// the section (FindNumberedIniValues).
std::vector<std::wstring> SettingsGetNumbered(const wchar_t* section, const wchar_t* prefix, int count,
                                              size_t bufferChars);

// Changes in memory only; CommitSettingsFile writes them.
void SettingsSetString(const wchar_t* section, const wchar_t* key, const std::wstring& value);
void SettingsReplaceSection(const wchar_t* section, const std::vector<std::pair<std::wstring, std::wstring>>& entries);
void SettingsRemoveSection(const wchar_t* section);

// Writes the whole document as UTF-16LE with a byte-order mark to a
// temporary file beside the settings file, flushes it, and puts it in place
// of the old one. On failure the old file stays as it was, the failure is
// logged, and false is returned.
bool CommitSettingsFile();

// Something the user would expect to survive a restart has changed (a
// setting, the playlist, an effect): asks the main window to save the whole
// state soon (MSG_USER_STATE_CHANGED, coalesced). Any thread; does nothing
// before the main window exists.
void MarkUserStateChanged();
// The main window took the request: the next change posts again.
void AcknowledgeUserStateChanged();
