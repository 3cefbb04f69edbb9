#include "shell/dialog_layout.h"

#include <commctrl.h>

#include <algorithm>

namespace {

// The room a push button's frame and focus rectangle take around its text.
constexpr int kButtonPadding = 16;

// The subclass id is the list's key procedure; its data rides as the
// subclass's reference data.
LRESULT CALLBACK ListSubclassProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data)
{
    auto procedure = reinterpret_cast<ListKeyProc>(id);
    if (message == WM_GETDLGCODE && lParam) {
        const MSG* key = reinterpret_cast<const MSG*>(lParam);
        if (key->message == WM_KEYDOWN &&
            (key->wParam == VK_RETURN || key->wParam == VK_ESCAPE || key->wParam == VK_DELETE))
            return DLGC_WANTALLKEYS | DefSubclassProc(list, message, wParam, lParam);
    }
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
        if (text[i] == L'&' && i + 1 < text.size()) {
            ++i;  // "&&" keeps the second '&'; "&x" keeps the x
        }
        shown += text[i];
    }
    return shown;
}

int ControlTextWidth(HWND control)
{
    if (!control)
        return 0;
    wchar_t text[512] = {};
    GetWindowTextW(control, text, 512);
    std::wstring shown = TextWithoutMnemonics(text);
    HDC dc = GetDC(control);
    if (!dc)
        return 0;
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0));
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    SIZE size{};
    GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
    if (previous)
        SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return size.cx;
}

int ButtonWidth(HWND dialog, int id, int minimum)
{
    return std::max(minimum, ControlTextWidth(GetDlgItem(dialog, id)) + kButtonPadding);
}

void PlaceControl(HWND dialog, int id, int x, int y, int width, int height)
{
    if (HWND control = GetDlgItem(dialog, id))
        MoveWindow(control, x, y, std::max(width, 0), std::max(height, 0), FALSE);
}

void PlaceButtonPair(HWND dialog, int firstId, int secondId, int y, int secondX, int gap)
{
    int firstWidth = ButtonWidth(dialog, firstId, 50);
    PlaceControl(dialog, firstId, 7, y, firstWidth, 14);
    PlaceControl(dialog, secondId, std::max(secondX, 7 + firstWidth + gap), y, ButtonWidth(dialog, secondId, 50), 14);
}

void PlaceCloseButton(HWND dialog, int width, int y, int rightMargin)
{
    int closeWidth = ButtonWidth(dialog, IDCANCEL, 50);
    PlaceControl(dialog, IDCANCEL, width - rightMargin - closeWidth, y, closeWidth, 14);
}

RECT ControlRectInDialog(HWND dialog, HWND control)
{
    RECT rect{};
    if (control && GetWindowRect(control, &rect))
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void SetMinimumTrackingSize(LPARAM minMaxInfo, int width, int height)
{
    auto* info = reinterpret_cast<MINMAXINFO*>(minMaxInfo);
    info->ptMinTrackSize.x = width;
    info->ptMinTrackSize.y = height;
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
        if (wParam != SIZE_MINIMIZED)
            layOut(dialog, LOWORD(lParam), HIWORD(lParam));
        return true;
    }
    if (message == WM_GETMINMAXINFO) {
        SetMinimumTrackingSize(lParam, minWidth, minHeight);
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

bool IsCtrlDown() { return GetKeyState(VK_CONTROL) < 0; }
