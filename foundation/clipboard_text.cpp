/*
 * Copies a wide string into a movable global block and hands it to the clipboard as Unicode text.
 */
#include "foundation/clipboard_text.h"

#include <cstring>

bool PutClipboardText(HWND owner, const std::wstring& text)
{
    if (text.empty() || !OpenClipboard(owner))
        return false;
    EmptyClipboard();
    bool placed = false;
    // The extra unit is the terminating zero, so five characters take 12 bytes.
    size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* memory = GlobalLock(block)) {
            memcpy(memory, text.c_str(), bytes);
            GlobalUnlock(block);
            placed = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        }
        // The clipboard owns the block only once it took it.
        if (!placed)
            GlobalFree(block);
    }
    CloseClipboard();
    return placed;
}
