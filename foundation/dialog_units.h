// Laying a resizable dialog's controls out in dialog units, the template's
// own measure, so that a layout keeps the template's proportions at any
// size and with any font. UI thread.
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
