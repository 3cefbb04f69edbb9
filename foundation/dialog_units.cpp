#include "foundation/dialog_units.h"

SIZE PixelsToDialogUnits(HWND dialog, int widthPixels, int heightPixels)
{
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
