// What the shell's resizable list dialogs share: placing controls in
// pixels, widening a button or a label to its text, the smallest tracking
// size, and the subclass that lets a list keep Enter and Escape for itself.
// The layouts' numbers are pixels at 96 DPI, brought to the dialog's scale
// with ScaledPixels (foundation/dialog_units.h); the helpers here scale
// their own (the margin of 7, buttons of 50 x 14) and take the caller's as
// they are. UI thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "foundation/dialog_units.h"

// The text as drawn: "&&" shows one '&', any other '&' marks the next
// character and is not drawn.
std::wstring TextWithoutMnemonics(const std::wstring& text);
// Width in pixels of the control's text in the control's font.
int ControlTextWidth(HWND control);
// Height in pixels of the control's text wrapped at `width`, as a static
// text draws it.
int WrappedTextHeight(HWND control, int width);
// A static text draws 2 pixels wider than its text.
constexpr int kStaticAllowance = 2;
// Whether the label's text fits a static `width` pixels wide on one line.
bool FitsOnOneLine(HWND label, int width);
// A push button's width: `minimum`, or more when its text needs it.
int ButtonWidth(HWND dialog, int id, int minimum);
// Makes a label reach from where it stands to `right`, as tall as its text
// wrapped at that width (a line at least); returns its bottom edge, 0 when
// the dialog has no such control.
int PlaceLabel(HWND dialog, int id, int right);
// Moves and sizes one control of the dialog; nothing when it has no such
// control.
void PlaceControl(HWND dialog, int id, int x, int y, int width, int height);
// Two push buttons on one row from the left edge (x 7): the second at
// `secondX`, or `gap` after the first when the first widened to its text.
void PlaceButtonPair(HWND dialog, int firstId, int secondId, int y, int secondX, int gap);
// The dialog's Close button (IDCANCEL) at `y`, `rightMargin` from the right
// edge of a client area `width` wide.
void PlaceCloseButton(HWND dialog, int width, int y, int rightMargin);
// A control's rectangle in the dialog's client coordinates; empty for none.
RECT ControlRectInDialog(HWND dialog, HWND control);

// Places a resizable dialog's controls for a client area of the given size.
using DialogLayOut = void (*)(HWND dialog, int width, int height);
// Lays the dialog out at its present client size (at its opening).
void LayOutAtClientSize(HWND dialog, DialogLayOut layOut);
// A resizable dialog's WM_SIZE (laid out again unless minimised) and
// WM_GETMINMAXINFO (the smallest tracking size, in pixels at 96 DPI); true
// when `message` was one of them and is handled.
bool HandleResizing(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, DialogLayOut layOut, int minWidth,
                    int minHeight);

// The procedure of a list that handles its own keys; `data` is what
// SubclassList was given. Anything it does not handle goes to
// DefSubclassProc.
using ListKeyProc = LRESULT (*)(HWND list, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR data);
// Subclasses the list: it asks the dialog for Enter and Escape (and Delete,
// for no harm) so that the dialog manager does not take them, and hands
// every message to `proc`. UnsubclassList gives the list its standard
// procedure back (at WM_DESTROY of the dialog).
bool SubclassList(HWND list, ListKeyProc proc, DWORD_PTR data = 0);
void UnsubclassList(HWND list, ListKeyProc proc);
// Whether Ctrl is held, as the key message being handled saw it.
bool IsCtrlDown();
