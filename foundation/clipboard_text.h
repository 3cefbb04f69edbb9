// Putting a text on the clipboard. UI thread.
#pragma once

#include <windows.h>

#include <string>

// Replaces the clipboard's contents with the text (CF_UNICODETEXT, with its
// terminating zero), the clipboard opened for `owner`. False, and nothing
// taken over, when the text is empty, the clipboard cannot be opened or the
// memory cannot be had.
bool PutClipboardText(HWND owner, const std::wstring& text);
