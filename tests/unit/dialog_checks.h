// Checks of a dialog as a user meets it: texts measured as the layout audit
// measures them (the dialog's font, mnemonics dropped, the control's own
// decoration allowed for) against the control, controls that overlap, a
// tab order that jumps about the dialog, and controls a screen reader
// would find without a name. Only what is shown counts: a tabbed dialog is
// checked page by page. Each returns what it found, one line per
// fault, empty when the dialog is sound.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <utility>
#include <vector>

#include "dialog_driver.h"
#include "foundation/text.h"

namespace dialog_checks {

inline std::wstring WithoutMnemonics(const std::wstring& text)
{
    std::wstring shown;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

inline RECT RectIn(HWND dialog, HWND control)
{
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

inline std::string Describe(HWND control)
{
    return WideToUtf8(dialog_driver::ClassOf(control)) + " " + std::to_string(GetDlgCtrlID(control)) + " \"" +
           WideToUtf8(dialog_driver::TextOf(control)) + "\"";
}

inline std::vector<HWND> Children(HWND dialog, bool visibleOnly = true)
{
    std::vector<HWND> children;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (!visibleOnly || IsWindowVisible(child))
            children.push_back(child);
    return children;
}

// Statics and buttons whose text is wider than the control (check boxes
// and radio buttons need 18 pixels for their box, push buttons 10 for their
// frame, statics 2), or taller than its client area; a static tall enough
// for two lines is measured wrapped.
inline std::vector<std::string> ClippedTexts(HWND dialog)
{
    std::vector<std::string> found;
    HDC dc = GetDC(dialog);
    for (HWND control : Children(dialog)) {
        std::wstring kind = dialog_driver::ClassOf(control);
        bool isStatic = _wcsicmp(kind.c_str(), L"Static") == 0;
        bool isButton = _wcsicmp(kind.c_str(), L"Button") == 0;
        std::wstring text = WithoutMnemonics(dialog_driver::TextOf(control));
        if ((!isStatic && !isButton) || text.empty())
            continue;
        HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0));
        HGDIOBJ previous = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
        SelectObject(dc, previous);
        int allowance = 2;
        if (isButton) {
            LONG type = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
            bool box = (type >= BS_CHECKBOX && type <= BS_AUTO3STATE) || type == BS_AUTORADIOBUTTON;
            allowance = box ? 18 : 10;
        }
        RECT client{};
        GetClientRect(control, &client);
        if (isStatic && client.bottom >= 2 * size.cy) {
            // A static tall enough for two lines wraps its text.
            RECT wrapped{0, 0, client.right - allowance, 0};
            HGDIOBJ before = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
            DrawTextW(dc, text.c_str(), int(text.size()), &wrapped, DT_CALCRECT | DT_WORDBREAK);
            SelectObject(dc, before);
            size.cx = wrapped.right;
            size.cy = wrapped.bottom;
        }
        if (client.right < size.cx + allowance || client.bottom < size.cy)
            found.push_back(Describe(control) + " needs " + std::to_string(size.cx + allowance) + "x" +
                            std::to_string(size.cy) + ", has " + std::to_string(client.right) + "x" +
                            std::to_string(client.bottom));
    }
    ReleaseDC(dialog, dc);
    return found;
}

inline bool IsTabControl(HWND control)
{
    return _wcsicmp(dialog_driver::ClassOf(control).c_str(), WC_TABCONTROLW) == 0;
}

inline bool IsGroupBox(HWND control)
{
    return _wcsicmp(dialog_driver::ClassOf(control).c_str(), L"Button") == 0 &&
           (GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

// Where a tab control's pages or a group box's members go, in the dialog's
// client coordinates: below the tabs, inside the frame.
inline RECT InsideOf(HWND dialog, HWND container)
{
    RECT inside = RectIn(dialog, container);
    if (IsTabControl(container))
        SendMessageW(container, TCM_ADJUSTRECT, FALSE, LPARAM(&inside));
    return inside;
}

inline bool Contains(const RECT& outer, const RECT& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Visible controls that lie on each other, and controls that reach out of
// the client area. A control wholly on a tab control's page or inside a
// group box is in its place there; one that reaches onto the tabs or the
// frame is not.
inline std::vector<std::string> OverlapsAndOverflows(HWND dialog)
{
    std::vector<std::string> found;
    std::vector<HWND> children = Children(dialog);
    RECT client{};
    GetClientRect(dialog, &client);
    for (size_t i = 0; i < children.size(); ++i) {
        RECT a = RectIn(dialog, children[i]);
        if (a.left < 0 || a.top < 0 || a.right > client.right || a.bottom > client.bottom)
            found.push_back(Describe(children[i]) + " reaches out of the dialog");
        for (size_t j = i + 1; j < children.size(); ++j) {
            RECT b = RectIn(dialog, children[j]), both{};
            if (!IntersectRect(&both, &a, &b))
                continue;
            bool onPage = false;
            for (auto [outer, inner] : {std::pair{children[i], b}, std::pair{children[j], a}})
                if ((IsTabControl(outer) || IsGroupBox(outer)) && Contains(InsideOf(dialog, outer), inner))
                    onPage = true;
            if (!onPage)
                found.push_back(Describe(children[i]) + " overlaps " + Describe(children[j]));
        }
    }
    return found;
}

// The tab stops in tab order must go down the dialog row by row, left to
// right within a row.
inline std::vector<std::string> TabOrderOutOfPlace(HWND dialog)
{
    std::vector<std::string> found;
    HWND previous = nullptr;
    RECT before{};
    for (HWND control : Children(dialog)) {
        if (!(GetWindowLongW(control, GWL_STYLE) & WS_TABSTOP) || !IsWindowEnabled(control))
            continue;
        RECT now = RectIn(dialog, control);
        if (previous) {
            int rowHeight = std::min(before.bottom - before.top, now.bottom - now.top);
            bool sameRow = std::abs(now.top - before.top) < rowHeight / 2 + 1;
            bool inOrder = sameRow ? now.left > before.left : now.top > before.top;
            if (!inOrder)
                found.push_back(Describe(control) + " comes after " + Describe(previous) + " in tab order");
        }
        previous = control;
        before = now;
    }
    return found;
}

// The text of a tab control's selected tab.
inline std::wstring SelectedTabText(HWND tabs)
{
    wchar_t text[256] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 256;
    LRESULT selected = SendMessageW(tabs, TCM_GETCURSEL, 0, 0);
    if (selected < 0 || !SendMessageW(tabs, TCM_GETITEMW, WPARAM(selected), LPARAM(&item)))
        return L"";
    return text;
}

// Every control one can tab to needs a name a screen reader reads: its own
// text (buttons, a tab control's selected tab, and a read-only text view,
// which is read for itself), or the text of a static just before it.
inline std::vector<std::string> UnnamedControls(HWND dialog)
{
    std::vector<std::string> found;
    for (HWND control : Children(dialog)) {
        if (!(GetWindowLongW(control, GWL_STYLE) & WS_TABSTOP))
            continue;
        if (IsTabControl(control)) {
            if (SelectedTabText(control).empty())
                found.push_back(Describe(control) + " has no tab named");
            continue;
        }
        if (_wcsicmp(dialog_driver::ClassOf(control).c_str(), L"Button") == 0) {
            if (dialog_driver::TextOf(control).empty())
                found.push_back(Describe(control) + " has no text");
            continue;
        }
        LONG style = GetWindowLongW(control, GWL_STYLE);
        if (_wcsicmp(dialog_driver::ClassOf(control).c_str(), L"Edit") == 0 && (style & ES_READONLY) &&
            (style & ES_MULTILINE))
            continue;
        HWND label = GetWindow(control, GW_HWNDPREV);
        while (label && !IsWindowVisible(label))
            label = GetWindow(label, GW_HWNDPREV);
        if (!label || _wcsicmp(dialog_driver::ClassOf(label).c_str(), L"Static") != 0 ||
            dialog_driver::TextOf(label).empty())
            found.push_back(Describe(control) + " has no label before it");
    }
    return found;
}

// All four at once, for a table of dialogs.
inline std::vector<std::string> Faults(HWND dialog)
{
    std::vector<std::string> all;
    for (auto check : {ClippedTexts, OverlapsAndOverflows, TabOrderOutOfPlace, UnnamedControls})
        for (const std::string& line : check(dialog))
            all.push_back(line);
    return all;
}

}  // namespace dialog_checks
