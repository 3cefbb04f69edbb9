/*
 * Rebuilds the Recent Files submenu from gRecentFiles. FillRecentFilesMenu finds the submenu
 * inside the menu bar's first menu by its caption, empties it, then adds one item per recent file,
 * labelled by RecentFileMenuLabel with a number key.
 */
#include "shell/recent_files_menu.h"

#include <cwchar>

#include "foundation/localisation.h"
#include "foundation/text.h"
#include "playback/recent_files.h"
#include "shell/command_ids.h"

namespace {
constexpr int kRecentCaptionChars = 64;
}  // namespace

std::wstring RecentFileMenuLabel(size_t n, const std::wstring& path)
{
    // (n + 1) % 10 gives the keys 1 to 9 and then 0: n = 0 gives "&1 " and n = 9 gives "&0 ".
    std::wstring label = L"&" + std::to_wstring((n + 1) % 10) + L" ";
    // A single "&" would underline the next letter and vanish.
    for (wchar_t c : ExtractFileName(path)) {
        label += c;
        if (c == L'&')
            label += L'&';
    }
    return label;
}

void FillRecentFilesMenu(HMENU menuBar)
{
    HMENU fileMenu = menuBar ? GetSubMenu(menuBar, 0) : nullptr;
    if (!fileMenu)
        return;
    HMENU recent = nullptr;
    std::wstring translated = Translate("Recent &Files");
    int count = GetMenuItemCount(fileMenu);
    for (int i = 0; i < count && !recent; ++i) {
        HMENU sub = GetSubMenu(fileMenu, i);
        if (!sub)
            continue;
        wchar_t caption[kRecentCaptionChars + 1] = L"";
        GetMenuStringW(fileMenu, static_cast<UINT>(i), caption, kRecentCaptionChars + 1, MF_BYPOSITION);
        // A caption is read cut at 64 characters. The submenu is taken when its caption equals the
        // translated one or contains "Recent".
        if (translated == caption || wcsstr(caption, L"Recent"))
            recent = sub;
    }
    if (!recent)
        return;
    // Emptied first, so items from an earlier fill do not pile up.
    while (GetMenuItemCount(recent) > 0)
        DeleteMenu(recent, 0, MF_BYPOSITION);
    if (gRecentFiles.empty()) {
        AppendMenuW(recent, MF_STRING | MF_GRAYED, 0, L"(Empty)");
        return;
    }
    // Command ids run on from IDM_RECENT_FIRST, so an id minus IDM_RECENT_FIRST is the position in
    // gRecentFiles.
    for (size_t n = 0; n < gRecentFiles.size() && n < kMaxRecentFiles; ++n)
        AppendMenuW(recent, MF_STRING, IDM_RECENT_FIRST + n, RecentFileMenuLabel(n, gRecentFiles[n]).c_str());
}
