// Installing a downloaded update, on the UI thread: a setup program is
// started with /SILENT, an archive is unpacked over the program's folder by
// a script (update.bat) that runs hidden once the program has ended; in both
// cases the main window then closes. The package is checked against its
// published digest right before it is started or handed to the script,
// with the file held open in between.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

// The handler of MSG_UPDATE_READY. UI thread.
void InstallDownloadedUpdate();

// The script's text, the same bytes every time: its paths arrive in the
// VELMORA_UPDATE_* variables, never in the text. It waits for the program's
// process to end, checks the archive's digest while holding it open,
// unpacks it, copies it over the program, cleans up, and restarts the
// program; when a step fails it keeps the archive, leaves the program as it
// was and restarts it.
std::string BuildUpdateScript();

// The variables the script reads, for an archive, its digest and the
// running program: VELMORA_UPDATE_ZIP, _TEMP (update_temp beside the
// executable), _DIR, _EXE (the executable's file name), _PID, _SHA256, and
// the tools by their full system paths: _POWERSHELL, _XCOPY, _TIMEOUT.
using ScriptVariables = std::vector<std::pair<std::wstring, std::wstring>>;
ScriptVariables MakeUpdateScriptVariables(const std::wstring& zipPath, const std::string& sha256);

// Writes update.bat into folder (replacing an old one) and starts it hidden
// through the system's command interpreter, with folder as its working
// directory and the variables added to this process's environment (older
// VELMORA_UPDATE_* values dropped). The script's process handle (the caller
// closes it), or null when writing or starting failed.
HANDLE LaunchUpdateScript(const std::wstring& folder, const ScriptVariables& variables);

// True when a file can be created in the folder (a portable copy in a
// read-only folder cannot unpack an update over itself).
bool IsFolderWritable(const std::wstring& folder);
