/*
 * Turns clipboard contents into playable items and puts text on the clipboard. ReadClipboardItems
 * opens the clipboard and tries its dropped-file list first, falling back to its Unicode text
 * split into lines. Both routes pass local paths to AppendExistingItem, while lines with a known
 * URL scheme are kept as typed. ClipboardUnicodeText needs the clipboard already open, which
 * ReadClipboardItems provides and then closes.
 */
#include "shell/clipboard.h"

#include <shellapi.h>

#include <cstring>
#include <cwchar>

#include "foundation/clipboard_text.h"
#include "foundation/localisation.h"
#include "foundation/speech_queue.h"
#include "shell/folder_scan.h"

namespace {

// Case matters here: a pasted line is a URL only with its scheme as typed.
bool StartsWith(const std::wstring& text, const wchar_t* prefix)
{
    // A text shorter than the prefix compares only its whole self against the prefix, so it never
    // matches.
    return text.compare(0, wcslen(prefix), prefix) == 0;
}

}  // namespace

// The caller must hold the clipboard open. Returns an empty string when there is no Unicode text
// or its block cannot be locked.
std::wstring ClipboardUnicodeText()
{
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (!data)
        return std::wstring();
    const wchar_t* text = static_cast<const wchar_t*>(GlobalLock(data));
    if (!text)
        return std::wstring();
    // Another program filled the block: never read past its size, even
    // when it forgot the terminator.
    size_t units = GlobalSize(data) / sizeof(wchar_t);
    // Example: a 12-byte block holds 6 units, and the scan stops at the first L'\0' or after 6
    // units.
    size_t length = 0;
    while (length < units && text[length] != L'\0')
        ++length;
    std::wstring result(text, length);
    GlobalUnlock(data);
    return result;
}

std::vector<std::wstring> ItemsFromFileList(const std::vector<std::wstring>& files)
{
    std::vector<std::wstring> items;
    for (const std::wstring& file : files)
        if (!file.empty() && file.size() < 32768)
            AppendExistingItem(file, items);
    return items;
}

std::vector<std::wstring> ItemsFromClipboardText(const std::wstring& text)
{
    std::vector<std::wstring> items;
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find_first_of(L"\r\n", position);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(position, end - position);
        position = text.find_first_not_of(L"\r\n", end);
        if (position == std::wstring::npos)
            position = text.size();

        size_t first = line.find_first_not_of(L" \t");
        if (first == std::wstring::npos)
            continue;
        // Trims spaces and tabs at both ends: for " \tab " first is 2 and the last non-blank is 3,
        // giving substr(2, 2) = "ab".
        line = line.substr(first, line.find_last_not_of(L" \t") - first + 1);
        if (StartsWith(line, L"http://") || StartsWith(line, L"https://") || StartsWith(line, L"mms://") ||
            StartsWith(line, L"rtsp://"))
            items.push_back(line);
        else
            AppendExistingItem(line, items);
    }
    return items;
}

std::vector<std::wstring> ReadClipboardItems()
{
    std::vector<std::wstring> items;
    if (!OpenClipboard(nullptr))
        return items;
    // Files come first, and the text is read only when the file list gave no items.
    if (HANDLE data = GetClipboardData(CF_HDROP)) {
        HDROP drop = static_cast<HDROP>(data);
        UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        std::vector<std::wstring> files;
        for (UINT i = 0; i < count; ++i) {
            // The length excludes the terminator, so the buffer gets one extra unit and is then
            // cut back to the units copied.
            UINT length = DragQueryFileW(drop, i, nullptr, 0);
            if (length == 0 || length >= 32768)
                continue;
            std::wstring file(length + 1, L'\0');
            UINT copied = DragQueryFileW(drop, i, file.data(), length + 1);
            file.resize(copied);
            files.push_back(file);
        }
        items = ItemsFromFileList(files);
    }
    if (items.empty())
        items = ItemsFromClipboardText(ClipboardUnicodeText());
    // Reached on every path after a successful open, so the clipboard is released before
    // returning.
    CloseClipboard();
    return items;
}

void CopyTextToClipboard(HWND owner, const std::wstring& text)
{
    if (PutClipboardText(owner, text))
        SpeakUtf8String(TranslateToUtf8("Song copied"), true);
}
