// Telling the user what an update check found (MSG_UPDATE_INFO), asking
// whether to install a newer build, and starting its download. UI thread.
#pragma once

#include <windows.h>

#include <string>

#include "online/update_check.h"

// The handler of MSG_UPDATE_INFO. An error is shown (unless silent); a newer
// build is spoken and offered with Yes and No (Escape is No), and Yes
// downloads the package that suits this copy; otherwise "no updates" is
// spoken and shown (unless silent). A result that arrives while another
// update is being offered or downloaded is ignored.
void ShowUpdateCheckResult(HWND mainWindow, const UpdateInfo* info, bool silent);

// The question's text (UTF-16) for a found update.
std::wstring BuildUpdatePromptText(const UpdateInfo& info);

// The package for this copy: an installed copy takes the setup program when
// there is one, any copy otherwise the zip archive, else the setup program.
struct UpdatePackage {
    std::string url;
    std::string sha256;  // "" when the release publishes no digest for it
    bool isInstaller = false;
};
UpdatePackage ChooseUpdatePackage(const UpdateInfo& info, bool installedCopy);

// Asks a Yes/No question with the common controls' task dialog (owner-
// relative, Escape allowed, Yes the default). False when the task dialog is
// not available; otherwise *yes tells the answer.
bool AskWithTaskDialog(HWND owner, const std::wstring& title, const std::wstring& text, bool* yes);
// The same question in a message box; true for Yes.
bool AskWithMessageBox(HWND owner, const std::wstring& title, const std::wstring& text);
