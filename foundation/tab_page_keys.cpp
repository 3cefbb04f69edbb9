#include "foundation/tab_page_keys.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

namespace {

// The dialogs that turn pages, with their tab controls, and one message
// filter for the thread while any of them lives: the dialog manager asks
// it about every key before it handles the key itself (a Tab would move
// the focus instead). UI thread.
struct PagedDialog {
    HWND dialog;
    int tabId;
};
std::vector<PagedDialog> gDialogs;
HHOOK gFilter = nullptr;
constexpr UINT_PTR kSubclassId = 0x7ab5;

void TurnPage(HWND dialog, int tabId, int step)
{
    HWND tab = GetDlgItem(dialog, tabId);
    int count = static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
    if (count <= 0)
        return;
    int current = static_cast<int>(SendMessageW(tab, TCM_GETCURSEL, 0, 0));
    int next = ((current < 0 ? 0 : current) + step + count) % count;
    SendMessageW(tab, TCM_SETCURSEL, WPARAM(next), 0);
    NMHDR header{tab, static_cast<UINT_PTR>(tabId), static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(dialog, WM_NOTIFY, WPARAM(tabId), LPARAM(&header));
    // The control that had the focus may be hidden with its page.
    SendMessageW(dialog, WM_NEXTDLGCTL, WPARAM(tab), TRUE);
}

LRESULT CALLBACK FilterKeys(int code, WPARAM wParam, LPARAM lParam)
{
    const MSG* message = reinterpret_cast<const MSG*>(lParam);
    if (code == MSGF_DIALOGBOX && message && message->message == WM_KEYDOWN && message->wParam == VK_TAB &&
        GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0 && message->hwnd) {
        HWND dialog = GetAncestor(message->hwnd, GA_ROOT);
        for (const PagedDialog& paged : gDialogs) {
            if (paged.dialog == dialog) {
                TurnPage(dialog, paged.tabId, GetKeyState(VK_SHIFT) < 0 ? -1 : 1);
                return 1;
            }
        }
    }
    return CallNextHookEx(gFilter, code, wParam, lParam);
}

LRESULT CALLBACK ForgetOnDestroy(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(dialog, ForgetOnDestroy, kSubclassId);
        std::erase_if(gDialogs, [dialog](const PagedDialog& paged) { return paged.dialog == dialog; });
        if (gDialogs.empty() && gFilter) {
            UnhookWindowsHookEx(gFilter);
            gFilter = nullptr;
        }
    }
    return DefSubclassProc(dialog, message, wParam, lParam);
}

}  // namespace

void TurnPagesWithCtrlTab(HWND dialog, int tabId)
{
    if (std::any_of(gDialogs.begin(), gDialogs.end(), [dialog](const PagedDialog& p) { return p.dialog == dialog; }))
        return;
    if (!SetWindowSubclass(dialog, ForgetOnDestroy, kSubclassId, 0))
        return;
    gDialogs.push_back({dialog, tabId});
    if (!gFilter)
        gFilter = SetWindowsHookExW(WH_MSGFILTER, FilterKeys, nullptr, GetCurrentThreadId());
}
