// File-type registration in the current user's registry classes
// (HKCU\Software\Classes): the program as the opener of its media and
// playlist extensions. UI thread (or the start-up thread).
#pragma once

#include <string>

constexpr int kFileTypeExtensionCount = 49;
extern const wchar_t* const gFileTypeExtensions[kFileTypeExtensionCount];
extern const wchar_t kFileTypeProgId[];  // "Velmora.AudioFile"

// Whether the extension's default value names our ProgID exactly.
bool IsAssociatedWithProgram(const wchar_t* extension);
// Makes every extension that does not name our ProgID yet name it, and
// writes the ProgID with its open command for them. The shell is told once.
void RegisterFileAssociations();
// Removes our ProgID from every extension that names it (other programs'
// extensions stay); the ProgID key itself stays. The shell is told once.
void UnregisterFileAssociations();
// The open command: the program path and the file, both quoted.
std::wstring FileTypeOpenCommand();

// Test seam: while set, called instead of telling the shell that the
// associations changed.
using AssocChangedHook = void (*)();
void SetAssocChangedHook(AssocChangedHook hook);
