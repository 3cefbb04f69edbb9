// One line per menu item ("depth\tid\tcaption[\t[checked]]", a separator as
// "-"), the same whether winprobe reads the menu from outside or the reader
// it loads into the program reads it inside.
#pragma once

#include <windows.h>

#include <cwchar>
#include <string>

inline void AppendMenuDump(HMENU menu, int depth, std::wstring& out)
{
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t caption[512] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE | MIIM_STRING | MIIM_STATE;
        info.dwTypeData = caption;
        info.cch = 511;
        GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
        if (info.fType & MFT_SEPARATOR) {
            out += std::wstring(depth, L' ') + L"-\n";
            continue;
        }
        wchar_t line[700];
        // A popup's id is its menu handle, different in every run: print 0.
        swprintf(line, 700, L"%d\t%u\t%ls%ls\n", depth, info.hSubMenu ? 0u : info.wID, caption,
                 (info.fState & MFS_CHECKED) ? L"\t[checked]" : L"");
        out += line;
        if (info.hSubMenu)
            AppendMenuDump(info.hSubMenu, depth + 1, out);
    }
}
