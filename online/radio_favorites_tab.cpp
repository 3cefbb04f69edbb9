// The Favorites tab: the list's keys (play, edit, remove, reorder, copy)
// and the Add button.
#include <windows.h>

#include <algorithm>
#include <utility>

#include "foundation/database.h"
#include "foundation/localisation.h"
#include "foundation/speech_queue.h"
#include "foundation/text.h"
#include "online/radio_dialog_parts.h"
#include "online/station_editor.h"
#include "playback/playlist.h"
#include "resources/radio_ids.h"

namespace {

// The list's own procedure, kept when it is subclassed. UI thread.
WNDPROC gFavoritesListPrevious = nullptr;

// The high bit of GetKeyState, which makes the value negative, means Ctrl was down when the
// current message was sent.
bool CtrlHeld() { return GetKeyState(VK_CONTROL) < 0; }

// Only spaces and tabs are removed; "  Jazz\t" gives "Jazz", and an all-blank text gives "".
std::wstring TrimSpacesAndTabs(const std::wstring& text)
{
    size_t start = text.find_first_not_of(L" \t");
    if (start == std::wstring::npos)
        return std::wstring();
    return text.substr(start, text.find_last_not_of(L" \t") - start + 1);
}

// The keys the list handles itself rather than the dialog manager.
bool IsListKey(WPARAM key)
{
    // Without DLGC_WANTALLKEYS for these keys, the dialog manager would take Enter and Escape for
    // its default and cancel buttons before the list saw them.
    if (key == VK_RETURN || key == VK_ESCAPE || key == VK_DELETE || key == VK_F2)
        return true;
    // Plain arrows stay with the list box, which moves the selection.
    return (key == VK_UP || key == VK_DOWN) && CtrlHeld();
}

// The selected favourite, else -1 once the user has heard why there is none:
// a key that acts on a favourite never goes silent.
int FavoriteToActOn(HWND list)
{
    int index = SelectedIndex(list, gRadioFavorites.size());
    if (index < 0)
        SpeakTranslated(gRadioFavorites.empty() ? "No favorites" : "Select a station first");
    return index;
}

// A linear search by database id; -1 when the favourite is no longer listed.
int IndexOfFavorite(int id)
{
    for (size_t i = 0; i < gRadioFavorites.size(); ++i)
        if (gRadioFavorites[i].id == id)
            return static_cast<int>(i);
    return -1;
}

void EditFavorite(HWND dialog, HWND list, int index)
{
    // A copy, because LoadRadioFavorites below replaces the vector it comes from.
    RadioFavorite favorite = gRadioFavorites[index];
    gEditStationName = favorite.name;
    gEditStationUrl = favorite.url;
    // The editor exchanges name and URL through the two globals; only a result of 1 counts as
    // accepted.
    if (DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_STATION), dialog, EditStationDialogProc, 0) !=
        1)
        return;
    std::wstring name = TrimSpacesAndTabs(gEditStationName);
    std::wstring url = TrimSpacesAndTabs(gEditStationUrl);
    // A blank name or URL after trimming, or a refused update, leaves the list as it was and says
    // nothing.
    if (name.empty() || url.empty() || !DbUpdateRadioFavorite(favorite.id, name, url))
        return;
    SpeakTranslated("Station updated");
    LoadRadioFavorites(dialog);
    // An edit keeps the order, so the same line is selected again.
    SelectLine(list, index);
}

void DeleteFavorite(HWND dialog, HWND list, int index)
{
    if (!DbDeleteRadioFavorite(gRadioFavorites[index].id))
        return;
    SpeakTranslated("Station removed");
    LoadRadioFavorites(dialog);
    if (!gRadioFavorites.empty())
        SelectLine(list, std::min(index, static_cast<int>(gRadioFavorites.size()) - 1));
}

void MoveFavorite(HWND dialog, HWND list, int index, int step)
{
    int target = index + step;
    // Moving past either end does nothing and says nothing.
    if (target < 0 || target >= static_cast<int>(gRadioFavorites.size()))
        return;
    std::vector<RadioFavorite> reordered = gRadioFavorites;
    std::swap(reordered[index], reordered[target]);
    // The moved favourite is remembered by id, because the reload below may show a different
    // order.
    int id = reordered[target].id;
    bool saved = DbSaveRadioFavoriteOrder(reordered);
    // The list shows what is stored: after a refused save, the old order.
    LoadRadioFavorites(dialog);
    // After a refused save, the favourite is found back at its old line and selected there, and
    // nothing is spoken.
    int now = IndexOfFavorite(id);
    SelectLine(list, now);
    if (!saved || now < 0)
        return;
    if (now == 0)
        SpeakWideString(gRadioFavorites[now].name + Translate(" moved to top"), true);
    else
        SpeakWideString(gRadioFavorites[now].name + Translate(" moved below ") + gRadioFavorites[now - 1].name, true);
}

LRESULT CALLBACK FavoritesListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_GETDLGCODE) {
        // lParam is the message about to be processed and may be null.
        const MSG* key = reinterpret_cast<const MSG*>(lParam);
        LRESULT code = CallWindowProcW(gFavoritesListPrevious, list, message, wParam, lParam);
        if (key && key->message == WM_KEYDOWN && IsListKey(key->wParam))
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    if (message == WM_KEYDOWN) {
        HWND dialog = GetParent(list);
        bool ctrl = CtrlHeld();
        int index = -1;
        switch (wParam) {
        case VK_RETURN:
            if ((index = FavoriteToActOn(list)) >= 0)
                PlayStationUrl(gRadioFavorites[index].url);
            return 0;
        case VK_F2:
            if ((index = FavoriteToActOn(list)) >= 0)
                EditFavorite(dialog, list, index);
            return 0;
        case VK_DELETE:
            if ((index = FavoriteToActOn(list)) >= 0)
                DeleteFavorite(dialog, list, index);
            return 0;
        // Escape goes to the dialog as IDCANCEL, so HandleCommand closes it.
        case VK_ESCAPE: SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0); return 0;
        case VK_UP:
        case VK_DOWN:
            // Without Ctrl the arrow falls through to the list's own procedure.
            if (!ctrl)
                break;
            if ((index = FavoriteToActOn(list)) >= 0)
                MoveFavorite(dialog, list, index, wParam == VK_UP ? -1 : 1);
            return 0;
        case 'C':
            // Plain C goes on to the list's own handling of typed letters.
            if (!ctrl)
                break;
            if ((index = FavoriteToActOn(list)) >= 0)
                CopyStationUrl(list, gRadioFavorites[index].url);
            return 0;
        }
    }
    // The character of an Enter or Escape handled above would only beep.
    if (message == WM_CHAR && (wParam == L'\r' || wParam == 0x1B))
        return 0;
    return CallWindowProcW(gFavoritesListPrevious, list, message, wParam, lParam);
}

}  // namespace

void SubclassFavoritesList(HWND dialog)
{
    // SetWindowLongPtrW returns the list's previous procedure; FavoritesListProc passes messages
    // on through it, so this must run before the list handles messages.
    gFavoritesListPrevious = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        GetDlgItem(dialog, IDC_RADIO_FAVORITES), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FavoritesListProc)));
}

void LoadRadioFavorites(HWND dialog)
{
    HWND list = GetDlgItem(dialog, IDC_RADIO_FAVORITES);
    // Cleared before reading, so the list's lines and the vector's elements stay index for index.
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    gRadioFavorites = DbListRadioFavorites();
    for (const RadioFavorite& f : gRadioFavorites)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.name.c_str()));
}

void PlaySelectedFavorite(HWND dialog)
{
    int index = FavoriteToActOn(GetDlgItem(dialog, IDC_RADIO_FAVORITES));
    if (index >= 0)
        PlayStationUrl(gRadioFavorites[index].url);
}

void AddStationFromDialog(HWND dialog)
{
    std::wstring url;
    // The current playlist item is offered only when the index is in range and the item is a URL.
    if (gCurrentIndex >= 0 && gCurrentIndex < static_cast<int>(gPlaylist.size()) && IsUrl(gPlaylist[gCurrentIndex]))
        url = gPlaylist[gCurrentIndex];
    if (DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_STATION), dialog, AddStationDialogProc,
                        reinterpret_cast<LPARAM>(url.empty() ? nullptr : url.c_str())) != 1)
        return;
    HWND list = GetDlgItem(dialog, IDC_RADIO_FAVORITES);
    int selected = SelectedIndex(list, gRadioFavorites.size());
    LoadRadioFavorites(dialog);
    SelectLine(list, selected >= 0 ? selected : (gRadioFavorites.empty() ? -1 : 0));
    SpeakTranslated("Station added");
}
