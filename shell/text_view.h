// The text view: one read-only text under a caption, in a modal dialog.
// Used by the tag commands and the Podcasts dialog. UI thread only.
#pragma once

#include <string>

// The caption and the text handed to the open view. UI thread.
extern std::wstring gTextDialogCaption;
extern std::wstring gTextDialogText;

// Shows the text under the caption (shown as given, not translated) in a
// modal dialog owned by the main window, all of it selected so that a
// screen reader reads it at once; returns when it is closed.
void ShowTextDialog(const std::wstring& caption, const std::wstring& text);
