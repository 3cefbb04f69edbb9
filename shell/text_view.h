// The text view dialog. Filled in later. UI thread.
#pragma once

#include <string>

// Shows the text under the caption in a modal dialog owned by the main
// window; returns when it is closed.
void ShowTextDialog(const std::wstring& caption, const std::wstring& text);
