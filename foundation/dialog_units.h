// Laying a resizable dialog's controls out in dialog units, the template's
// own measure, so that a layout keeps the template's proportions at any
// size, with any font and at any display scale; and lengths written in
// pixels for 96 DPI brought to the dialog's scale. UI thread.
#pragma once

#include <windows.h>

#include <span>

// One control's place, in dialog units.
struct DialogUnitPlace {
    int id;
    int x, y, width, height;
};

// The size of a client area given in pixels, in the dialog's units; 0 x 0
// when the dialog has no units to give.
SIZE PixelsToDialogUnits(HWND dialog, int widthPixels, int heightPixels);
// Moves every control to its place (no change of Z order) and has the
// dialog drawn again; an id the dialog does not hold is passed over.
void PlaceInDialogUnits(HWND dialog, std::span<const DialogUnitPlace> places);

// Lengths written in pixels at 96 DPI (100 %), in the dialog's own pixels
// at its display's scale: 7 stays 7 at 96 DPI and is 11 at 144, so a pixel
// layout grows with the font, which grows with the scale.
class ScaledPixels {
public:
    explicit ScaledPixels(HWND dialog);
    int operator()(int pixelsAt96) const { return MulDiv(pixelsAt96, dpi_, 96); }

private:
    int dpi_;
};

// WM_GETMINMAXINFO of a resizable dialog: the smallest size the user can
// drag it to is `pixelsAt96` (the whole window) at the dialog's scale, and
// never less than a client area of `clientUnits` dialog units, where its
// layout still holds every control and text.
void SetSmallestTrackingSize(HWND dialog, LPARAM minMaxInfo, SIZE pixelsAt96, SIZE clientUnits = {0, 0});
