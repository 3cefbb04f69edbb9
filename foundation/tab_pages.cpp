/*
 * Gives the static texts and buttons on a tab control's pages the page's own background. When the
 * dialog forwards WM_CTLCOLORSTATIC, HandleTabPageBackground returns a pattern brush made from a
 * snapshot of the tab control's client area, with its origin shifted so each control shows the
 * part of the page that lies behind it. The snapshot is kept per dialog in a window property. It
 * is reused while the tab control's size stays the same, dropped on theme, system colour or DPI
 * changes, and freed at WM_DESTROY, so the dialog must pass those messages through too.
 */
#include "foundation/tab_pages.h"

#include <commctrl.h>

#include <cwchar>

namespace {

const wchar_t kProperty[] = L"VelmoraTabPageBackground";

// The tab control's client area as it paints itself, as a brush.
struct PageBackground {
    HBITMAP image = nullptr;
    HBRUSH brush = nullptr;
    SIZE size{};
};

void Free(PageBackground& page)
{
    if (page.brush)
        DeleteObject(page.brush);
    if (page.image)
        DeleteObject(page.image);
    page = PageBackground{};
}

// Creates the property's record on first use. Returns null when the tab control's client area is
// empty. Rebuilds the snapshot whenever the client size differs from the one cached.
HBRUSH PageBrush(HWND dialog, HWND tabs)
{
    auto* page = static_cast<PageBackground*>(GetPropW(dialog, kProperty));
    if (!page) {
        page = new PageBackground;
        SetPropW(dialog, kProperty, page);
    }
    RECT client{};
    GetClientRect(tabs, &client);
    if (client.right <= 0 || client.bottom <= 0)
        return nullptr;
    if (page->brush && page->size.cx == client.right && page->size.cy == client.bottom)
        return page->brush;
    Free(*page);
    HDC screen = GetDC(tabs);
    HDC memory = CreateCompatibleDC(screen);
    page->image = CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ before = SelectObject(memory, page->image);
    // Fills the bitmap with the dialog face colour first, since a new compatible bitmap's contents
    // are undefined and WM_PRINTCLIENT may leave parts of it unpainted.
    FillRect(memory, &client, GetSysColorBrush(COLOR_3DFACE));
    SendMessageW(tabs, WM_PRINTCLIENT, WPARAM(memory), PRF_CLIENT | PRF_ERASEBKGND);
    // Puts the DC's original bitmap back before DeleteDC, so page->image survives to back the
    // pattern brush.
    SelectObject(memory, before);
    DeleteDC(memory);
    ReleaseDC(tabs, screen);
    page->brush = CreatePatternBrush(page->image);
    page->size = SIZE{client.right, client.bottom};
    return page->brush;
}

POINT ClientOriginIn(HWND dialog, HWND window)
{
    POINT origin{0, 0};
    MapWindowPoints(window, dialog, &origin, 1);
    return origin;
}

bool IsTextOrButton(HWND control)
{
    wchar_t name[16] = {};
    GetClassNameW(control, name, 16);
    return _wcsicmp(name, L"Static") == 0 || _wcsicmp(name, L"Button") == 0;
}

}  // namespace

bool HandleTabPageBackground(HWND dialog, int tabsId, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result)
{
    if (message == WM_DESTROY) {
        if (auto* page = static_cast<PageBackground*>(RemovePropW(dialog, kProperty))) {
            Free(*page);
            delete page;
        }
        return false;  // the dialog's own WM_DESTROY still runs
    }
    if (message == WM_THEMECHANGED || message == WM_SYSCOLORCHANGE || message == WM_DPICHANGED) {
        // The page looks otherwise now: made again at its next use.
        if (auto* page = static_cast<PageBackground*>(GetPropW(dialog, kProperty)))
            Free(*page);
        return false;
    }
    if (message != WM_CTLCOLORSTATIC)
        return false;
    HWND control = reinterpret_cast<HWND>(lParam);
    HWND tabs = GetDlgItem(dialog, tabsId);
    if (!tabs || !IsTextOrButton(control))
        return false;
    // Only what lies on the page, inside the tab control's frame.
    RECT page{}, place{};
    GetWindowRect(tabs, &page);
    // With FALSE, turns the tab control's window rectangle (screen coordinates) into its page
    // area, leaving out the tab strip and frame, so it can be compared with the control's screen
    // rectangle.
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, LPARAM(&page));
    GetWindowRect(control, &place);
    if (place.left < page.left || place.top < page.top || place.right > page.right || place.bottom > page.bottom)
        return false;
    HBRUSH brush = PageBrush(dialog, tabs);
    if (!brush)
        return false;
    HDC dc = reinterpret_cast<HDC>(wParam);
    const POINT tabsOrigin = ClientOriginIn(dialog, tabs), controlOrigin = ClientOriginIn(dialog, control);
    // Aligns the brush with the tab control. For example, with the tab client at (10,30) and the
    // control's client at (40,80) in dialog coordinates, the origin becomes (-30,-50), so the
    // control's pixel (0,0) takes the snapshot's pixel (30,50).
    SetBrushOrgEx(dc, tabsOrigin.x - controlOrigin.x, tabsOrigin.y - controlOrigin.y, nullptr);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    // The brush stays owned by the property record. The caller returns it from its dialog
    // procedure and must not delete it.
    result = reinterpret_cast<INT_PTR>(brush);
    return true;
}
