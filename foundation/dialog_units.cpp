/*
 * Converts pixel sizes to dialog units and back by letting MapDialogRect scale a known rectangle,
 * and scales 96-DPI pixel lengths to the window's DPI. It uses both to place controls and to set
 * the smallest tracking size during WM_GETMINMAXINFO. Nothing is cached; each call asks the dialog
 * again for its font metrics and DPI.
 */
#include "foundation/dialog_units.h"

#include <algorithm>

SIZE PixelsToDialogUnits(HWND dialog, int widthPixels, int heightPixels)
{
    // A large rectangle keeps the ratio precise: if 400 units map to 600 pixels, 300 pixels give
    // MulDiv(300, 400, 600) = 200 units.
    RECT unit = {0, 0, 400, 800};
    MapDialogRect(dialog, &unit);
    if (unit.right <= 0 || unit.bottom <= 0)
        return SIZE{0, 0};
    return SIZE{MulDiv(widthPixels, 400, unit.right), MulDiv(heightPixels, 800, unit.bottom)};
}

void PlaceInDialogUnits(HWND dialog, std::span<const DialogUnitPlace> places)
{
    for (const DialogUnitPlace& p : places) {
        RECT r = {p.x, p.y, p.x + p.width, p.y + p.height};
        MapDialogRect(dialog, &r);
        if (HWND control = GetDlgItem(dialog, p.id))
            MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
    }
    InvalidateRect(dialog, nullptr, TRUE);
}

ScaledPixels::ScaledPixels(HWND dialog)
{
    UINT dpi = GetDpiForWindow(dialog);
    // GetDpiForWindow gives 0 for an invalid window; 96 DPI is used then.
    dpi_ = dpi ? int(dpi) : USER_DEFAULT_SCREEN_DPI;
}

void SetSmallestTrackingSize(HWND dialog, LPARAM minMaxInfo, SIZE pixelsAt96, SIZE clientUnits)
{
    const ScaledPixels px(dialog);
    POINT& smallest = reinterpret_cast<MINMAXINFO*>(minMaxInfo)->ptMinTrackSize;
    smallest = {px(pixelsAt96.cx), px(pixelsAt96.cy)};
    RECT client = {0, 0, clientUnits.cx, clientUnits.cy};
    // While the window is being made it has no units yet: the pixels hold.
    if ((clientUnits.cx <= 0 && clientUnits.cy <= 0) || !MapDialogRect(dialog, &client))
        return;
    const DWORD style = DWORD(GetWindowLongW(dialog, GWL_STYLE));
    const DWORD extended = DWORD(GetWindowLongW(dialog, GWL_EXSTYLE));
    if (!AdjustWindowRectExForDpi(&client, style, FALSE, extended, GetDpiForWindow(dialog)))
        return;
    // Whichever is larger wins: the scaled pixel floor, or the unit-based client area plus the
    // window frame.
    smallest.x = std::max(smallest.x, client.right - client.left);
    smallest.y = std::max(smallest.y, client.bottom - client.top);
}
