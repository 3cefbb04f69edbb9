// The clipboard: playable items read from it, texts written to it. UI thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The playable items of the clipboard: its dropped-file list, else its text
// lines. Empty when the clipboard cannot be opened.
std::vector<std::wstring> ReadClipboardItems();
// The same rules over data already taken from the clipboard.
std::vector<std::wstring> ItemsFromFileList(const std::vector<std::wstring>& files);
std::vector<std::wstring> ItemsFromClipboardText(const std::wstring& text);
// The Unicode text of the clipboard, which the caller has opened; never read
// past its block even when another program forgot the terminator.
std::wstring ClipboardUnicodeText();
// Puts the text on the clipboard and says "Song copied".
void CopyTextToClipboard(HWND owner, const std::wstring& text);
