/*
 * Builds and runs the Internet Radio dialog, a modal dialog whose two tab pages share one client
 * area. The controls of both pages exist together, and ShowRadioTab shows or hides them.
 * RadioDialogProc routes setup, resizing, tab changes and commands; the commands go to handlers in
 * the tab files, which read and refresh gRadioFavorites and gStationResults and speak through the
 * helpers at the end. InitDialog fills the tabs, the combos and the favourites and subclasses the
 * lists before the first page is shown and focused. The country list is attached on init and
 * detached on destroy.
 */
#include "online/radio_dialog.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cwchar>

#include "foundation/app_window.h"
#include "foundation/clipboard_text.h"
#include "foundation/dialog_units.h"
#include "foundation/localisation.h"
#include "foundation/speech_queue.h"
#include "foundation/tab_page_keys.h"
#include "foundation/tab_pages.h"
#include "foundation/window_messages.h"
#include "online/radio_countries.h"
#include "online/radio_dialog_parts.h"
#include "playback/playlist.h"
#include "playback/transport.h"
#include "resources/radio_ids.h"

namespace {

// The controls of tab 0 only; ShowRadioTab hides them on any other tab. The country box and its
// label are in neither array because they also depend on the source.
const int kFavoritesControls[] = {IDC_RADIO_FAVORITES, IDC_RADIO_ADD, IDC_RADIO_IMPORT, IDC_RADIO_EXPORT,
                                  IDC_RADIO_FAVORITES_HINT};
// The controls of tab 1 only, including the source combo whose selection decides the country box.
const int kSearchControls[] = {IDC_RADIO_QUERY_LABEL,  IDC_RADIO_QUERY,        IDC_RADIO_SEARCH,
                               IDC_RADIO_SOURCE_LABEL, IDC_RADIO_SOURCE,       IDC_RADIO_RESULTS_LABEL,
                               IDC_RADIO_RESULTS,      IDC_RADIO_RESULTS_HINT, IDC_RADIO_ADD_RESULT};
// The source combo's lines in this order, so a line's index is its position here; ShowRadioTab
// compares that index with STATION_SOURCE_RADIO_BROWSER.
const wchar_t* const kSources[] = {L"RadioBrowser", L"TuneIn", L"iHeartRadio"};
// The smallest client area, in dialog units, that still holds the
// favourites' hint on two lines beside their three buttons, and the search
// page's rows, in either language.
constexpr SIZE kSmallestClient = {340, 180};

// The numbers are dialog units, so that the buttons keep the size of their
// texts; the hints stay under their lists, beside the buttons, and the
// country box ends where the search field does.
void LayOut(HWND dialog, int widthPixels, int heightPixels)
{
    // The WM_SIZE client size in dialog units, so every place below is measured from the client's
    // edges in those units.
    const SIZE client = PixelsToDialogUnits(dialog, widthPixels, heightPixels);
    const int w = client.cx, h = client.cy;
    if (w <= 0 || h <= 0)
        return;  // minimised: the next size lays it out
    // Each entry is id, x, y, width, height. At the smallest client of 340 by 180: Add, Import and
    // Export sit at x 112, 166 and 220, each 50 wide, and the favourites hint runs from 14 to 108,
    // just short of Add.
    const DialogUnitPlace places[] = {
        {IDC_RADIO_TABS, 7, 7, w - 14, h - 42},
        {IDC_RADIO_FAVORITES, 14, 28, w - 28, h - 92},
        {IDC_RADIO_FAVORITES_HINT, 14, h - 62, w - 246, 18},
        {IDC_RADIO_ADD, w - 228, h - 54, 50, 14},
        {IDC_RADIO_IMPORT, w - 174, h - 54, 50, 14},
        {IDC_RADIO_EXPORT, w - 120, h - 54, 50, 14},
        {IDC_RADIO_QUERY, 80, 28, w - 148, 14},
        {IDC_RADIO_SEARCH, w - 64, 27, 50, 14},
        {IDC_RADIO_COUNTRY, 186, 46, w - 200, 160},
        {IDC_RADIO_RESULTS, 14, 74, w - 28, h - 138},
        {IDC_RADIO_RESULTS_HINT, 14, h - 52, std::min(150, w - 102), 10},
        {IDC_RADIO_ADD_RESULT, w - 84, h - 54, 70, 14},
        {IDCANCEL, w - 64, h - 22, 50, 14},
    };
    PlaceInDialogUnits(dialog, places);
}

void InitDialog(HWND dialog)
{
    // Translated first, so the static texts are in the user's language before the tab labels are
    // added.
    TranslateDialog(dialog);
    HWND tabs = GetDlgItem(dialog, IDC_RADIO_TABS);
    const char* labels[] = {"Favorites", "Search"};
    // The label order sets the tab numbers ShowRadioTab uses: 0 Favorites, 1 Search.
    for (int i = 0; i < 2; ++i) {
        std::wstring label = Translate(labels[i]);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        // The label string outlives the synchronous SendMessageW that reads pszText.
        item.pszText = label.data();
        SendMessageW(tabs, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    TurnPagesWithCtrlTab(dialog, IDC_RADIO_TABS);
    SubclassFavoritesList(dialog);
    SubclassSearchControls(dialog);
    // The sources are added in array order, so the combo index equals the array index.
    for (const wchar_t* source : kSources)
        SendDlgItemMessageW(dialog, IDC_RADIO_SOURCE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(source));
    SendDlgItemMessageW(dialog, IDC_RADIO_SOURCE, CB_SETCURSEL, 0, 0);
    SendDlgItemMessageW(dialog, IDC_RADIO_COUNTRY, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"(Any)"));
    SendDlgItemMessageW(dialog, IDC_RADIO_COUNTRY, CB_SETCURSEL, 0, 0);
    AttachCountryList(dialog);
    LoadRadioFavorites(dialog);
    ShowRadioTab(dialog, 0);
    HWND favorites = GetDlgItem(dialog, IDC_RADIO_FAVORITES);
    SetFocus(favorites);
    // LoadRadioFavorites leaves no selection, so the first line is selected only when there is
    // one; an empty list keeps none.
    if (!gRadioFavorites.empty())
        SelectLine(favorites, 0);
}

// id is the control, code its notification; buttons act on any code.
void HandleCommand(HWND dialog, int id, int code)
{
    switch (id) {
    // Changing the source can show or hide the country box, so the current page is shown again.
    case IDC_RADIO_SOURCE:
        if (code == CBN_SELCHANGE || code == CBN_CLOSEUP)
            ShowRadioTab(dialog, CurrentRadioTab(dialog));
        break;
    case IDC_RADIO_FAVORITES:
        if (code == LBN_DBLCLK)
            PlaySelectedFavorite(dialog);
        break;
    case IDC_RADIO_RESULTS:
        if (code == LBN_DBLCLK)
            PlaySelectedResult(dialog);
        break;
    case IDC_RADIO_ADD: AddStationFromDialog(dialog); break;
    case IDC_RADIO_IMPORT: ImportStationsCommand(dialog); break;
    case IDC_RADIO_EXPORT: ExportStationsCommand(dialog); break;
    case IDC_RADIO_SEARCH: RunRadioSearch(dialog); break;
    case IDC_RADIO_ADD_RESULT: AddSelectedResultToFavorites(dialog); break;
    // The 2 becomes DialogBoxParamW's result, which ShowRadioDialog ignores.
    case IDCANCEL: EndDialog(dialog, 2); break;
    }
}

}  // namespace

std::vector<RadioFavorite> gRadioFavorites;
std::vector<StationSearchResult> gStationResults;

int CurrentRadioTab(HWND dialog)
{
    // TCM_GETCURSEL gives -1 when no tab is selected; ShowRadioTab then hides both pages.
    return static_cast<int>(SendDlgItemMessageW(dialog, IDC_RADIO_TABS, TCM_GETCURSEL, 0, 0));
}

void ShowRadioTab(HWND dialog, int tab)
{
    for (int id : kFavoritesControls)
        ShowWindow(GetDlgItem(dialog, id), tab == 0 ? SW_SHOW : SW_HIDE);
    for (int id : kSearchControls)
        ShowWindow(GetDlgItem(dialog, id), tab == 1 ? SW_SHOW : SW_HIDE);
    bool community = SendDlgItemMessageW(dialog, IDC_RADIO_SOURCE, CB_GETCURSEL, 0, 0) == STATION_SOURCE_RADIO_BROWSER;
    // The country box shows only on tab 1 with the community source selected; on tab 0, or with
    // any other source, it is hidden.
    int country = tab == 1 && community ? SW_SHOW : SW_HIDE;
    ShowWindow(GetDlgItem(dialog, IDC_RADIO_COUNTRY), country);
    ShowWindow(GetDlgItem(dialog, IDC_RADIO_COUNTRY_LABEL), country);
}

void PlayStationUrl(const std::wstring& url)
{
    // The replacement makes no item current first, so the position of what
    // played before is never stored under the station.
    ReplacePlaylist({url});
    PlayPlaylistItem(0, true);
}

INT_PTR CALLBACK RadioDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The tab-page background handler sees every message first; when it takes one, its result is
    // returned as it is.
    if (INT_PTR result = 0; HandleTabPageBackground(dialog, IDC_RADIO_TABS, message, wParam, lParam, result))
        return result;
    switch (message) {
    // FALSE, because InitDialog has already put the focus on the favourites.
    case WM_INITDIALOG: InitDialog(dialog); return FALSE;
    case WM_SIZE: LayOut(dialog, LOWORD(lParam), HIWORD(lParam)); return TRUE;
    case WM_GETMINMAXINFO: SetSmallestTrackingSize(dialog, lParam, SIZE{300, 200}, kSmallestClient); return TRUE;
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        // Only a tab change is handled; other notifications get default processing.
        if (header->idFrom != IDC_RADIO_TABS || header->code != TCN_SELCHANGE)
            return FALSE;
        ShowRadioTab(dialog, CurrentRadioTab(dialog));
        return TRUE;
    }
    // Every WM_COMMAND counts as handled, including ids the switch ignores.
    case WM_COMMAND: HandleCommand(dialog, LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case MSG_RADIO_COUNTRIES_LOADED: FillCountryCombo(dialog); return TRUE;
    // FALSE lets default destruction go on after the country list is detached.
    case WM_DESTROY: DetachCountryList(dialog); return FALSE;
    }
    return FALSE;
}

void ShowRadioDialog()
{
    // Modal and owned by the main window; returns once EndDialog runs.
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_RADIO), gMainWindow, RadioDialogProc, 0);
}

// --- helpers -------------------------------------------------------------

void SpeakTranslated(const char* key) { SpeakUtf8String(TranslateToUtf8(key), true); }

// The translated format must hold one %d for count; the text is built in a 128-character buffer.
void SpeakCount(const char* formatKey, int count)
{
    std::wstring format = Translate(formatKey);
    wchar_t text[128];
    swprintf(text, 128, format.c_str(), count);
    SpeakWideString(text, true);
}

// The buffer has room for the terminator and is then cut to the count actually copied, so the
// result holds no terminator. A length of zero or less gives "".
std::wstring ControlText(HWND control)
{
    int length = GetWindowTextLengthW(control);
    if (length <= 0)
        return std::wstring();
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    int got = GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return text;
}

int SelectedIndex(HWND list, size_t size)
{
    LRESULT index = SendMessageW(list, LB_GETCURSEL, 0, 0);
    return index >= 0 && static_cast<size_t>(index) < size ? static_cast<int>(index) : -1;
}

// An index of -1 clears the selection.
void SelectLine(HWND list, int index) { SendMessageW(list, LB_SETCURSEL, index, 0); }

// owner is the window handed to the clipboard call.
void CopyStationUrl(HWND owner, const std::wstring& url)
{
    if (PutClipboardText(owner, url))
        SpeakTranslated("URL copied");
}
