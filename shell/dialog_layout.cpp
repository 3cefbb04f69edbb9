/*
 * Measures control text in the control's own font and sizes buttons and labels to it, then places
 * controls where a layout callback puts them for the client size. HandleResizing and
 * LayOutAtClientSize call that callback. A list subclass, keyed by its key procedure's pointer,
 * claims Enter, Escape and Delete from the dialog manager and forwards every other message to that
 * procedure.
 */
#include "shell/dialog_layout.h"

#include <commctrl.h>

#include <algorithm>

namespace {

// The room a push button's frame and focus rectangle take around its text,
// in pixels at 96 DPI.
constexpr int kButtonPadding = 16;

// The subclass id is the list's key procedure; its data rides as the
// subclass's reference data.
LRESULT CALLBACK ListSubclassProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data)
{
    // The subclass id doubles as the procedure pointer, so each procedure is a separate subclass
    // of the list and UnsubclassList finds it by the same pointer.
    auto procedure = reinterpret_cast<ListKeyProc>(id);
    // The dialog manager asks with the pending key message in lParam; claiming these keys keeps it
    // from handling them itself.
    if (message == WM_GETDLGCODE && lParam) {
        const MSG* key = reinterpret_cast<const MSG*>(lParam);
        if (key->message == WM_KEYDOWN &&
            (key->wParam == VK_RETURN || key->wParam == VK_ESCAPE || key->wParam == VK_DELETE))
            return DLGC_WANTALLKEYS | DefSubclassProc(list, message, wParam, lParam);
    }
    // The subclass goes away with the window even when UnsubclassList was never called.
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(list, ListSubclassProc, id);
        return DefSubclassProc(list, message, wParam, lParam);
    }
    return procedure(list, message, wParam, lParam, data);
}

}  // namespace

std::wstring TextWithoutMnemonics(const std::wstring& text)
{
    std::wstring shown;
    for (size_t i = 0; i < text.size(); ++i) {
        // A trailing lone '&' fails this test and stays; for example, "Save && &Close" gives "Save
        // & Close".
        if (text[i] == L'&' && i + 1 < text.size()) {
            ++i;  // "&&" keeps the second '&'; "&x" keeps the x
        }
        shown += text[i];
    }
    return shown;
}

namespace {

// The control's text as drawn, measured in its font: one line, or wrapped
// at `wrapWidth` when that is above 0.
SIZE MeasureText(HWND control, int wrapWidth)
{
    if (!control)
        return SIZE{0, 0};
    wchar_t text[512] = {};
    GetWindowTextW(control, text, 512);
    std::wstring shown = TextWithoutMnemonics(text);
    HDC dc = GetDC(control);
    if (!dc)
        return SIZE{0, 0};
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0));
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    SIZE size{};
    GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
    // The wrapped size is measured only when the single line is wider than the limit. DT_NOPREFIX
    // is used because the mnemonics are already stripped.
    if (wrapWidth > 0 && size.cx > wrapWidth) {
        RECT wrapped{0, 0, wrapWidth, 0};
        DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &wrapped,
                  DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        size = SIZE{wrapped.right, wrapped.bottom};
    }
    if (previous)
        SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return size;
}

}  // namespace

int ControlTextWidth(HWND control) { return MeasureText(control, 0).cx; }

// The width is clamped to 1 so that MeasureText always gets a positive wrap limit; a 0 would
// measure one unwrapped line.
int WrappedTextHeight(HWND control, int width) { return MeasureText(control, std::max(width, 1)).cy; }

int ButtonWidth(HWND dialog, int id, int minimum)
{
    const ScaledPixels px(dialog);
    // For example, text 40 px wide at 96 DPI gives 40 + 16 = 56, which beats a 50 minimum.
    return std::max(minimum, ControlTextWidth(GetDlgItem(dialog, id)) + px(kButtonPadding));
}

bool FitsOnOneLine(HWND label, int width) { return ControlTextWidth(label) + kStaticAllowance <= width; }

int PlaceLabel(HWND dialog, int id, int right)
{
    HWND label = GetDlgItem(dialog, id);
    if (!label)
        return 0;
    RECT place = ControlRectInDialog(dialog, label);
    const int width = right - place.left;
    // Never shorter than the template's line of text.
    RECT line = {0, 0, 0, 8};
    // Eight dialog units, converted to pixels in the dialog's font, give the minimum label height.
    MapDialogRect(dialog, &line);
    int height = std::max<int>(line.bottom, WrappedTextHeight(label, width - kStaticAllowance));
    MoveWindow(label, place.left, place.top, std::max(width, 0), height, FALSE);
    return place.top + height;
}

void PlaceControl(HWND dialog, int id, int x, int y, int width, int height)
{
    if (HWND control = GetDlgItem(dialog, id))
        MoveWindow(control, x, y, std::max(width, 0), std::max(height, 0), FALSE);
}

void PlaceButtonPair(HWND dialog, int firstId, int secondId, int y, int secondX, int gap)
{
    const ScaledPixels px(dialog);
    int firstWidth = ButtonWidth(dialog, firstId, px(50));
    PlaceControl(dialog, firstId, px(7), y, firstWidth, px(14));
    // For example, at 96 DPI with the first button widened to 62 and a gap of 6, the second starts
    // no earlier than 7 + 62 + 6 = 75, even when secondX is 70.
    PlaceControl(dialog, secondId, std::max(secondX, px(7) + firstWidth + gap), y,
                 ButtonWidth(dialog, secondId, px(50)), px(14));
}

void PlaceCloseButton(HWND dialog, int width, int y, int rightMargin)
{
    const ScaledPixels px(dialog);
    int closeWidth = ButtonWidth(dialog, IDCANCEL, px(50));
    PlaceControl(dialog, IDCANCEL, width - rightMargin - closeWidth, y, closeWidth, px(14));
}

RECT ControlRectInDialog(HWND dialog, HWND control)
{
    RECT rect{};
    if (control && GetWindowRect(control, &rect))
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void LayOutAtClientSize(HWND dialog, DialogLayOut layOut)
{
    RECT client{};
    GetClientRect(dialog, &client);
    layOut(dialog, client.right, client.bottom);
}

bool HandleResizing(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, DialogLayOut layOut, int minWidth,
                    int minHeight)
{
    if (message == WM_SIZE) {
        // A minimised WM_SIZE still counts as handled but is not laid out.
        if (wParam != SIZE_MINIMIZED)
            layOut(dialog, LOWORD(lParam), HIWORD(lParam));
        return true;
    }
    if (message == WM_GETMINMAXINFO) {
        SetSmallestTrackingSize(dialog, lParam, SIZE{minWidth, minHeight});
        return true;
    }
    return false;
}

bool SubclassList(HWND list, ListKeyProc proc, DWORD_PTR data)
{
    return list && SetWindowSubclass(list, ListSubclassProc, reinterpret_cast<UINT_PTR>(proc), data);
}

void UnsubclassList(HWND list, ListKeyProc proc)
{
    if (list)
        RemoveWindowSubclass(list, ListSubclassProc, reinterpret_cast<UINT_PTR>(proc));
}

// A negative GetKeyState value (high bit set) means the key is down.
bool IsCtrlDown() { return GetKeyState(VK_CONTROL) < 0; }
