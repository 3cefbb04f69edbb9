/*
 * Runs the small station dialog in its two roles and the command that adds the playing stream.
 * AddCurrentStreamToFavorites checks the current playlist entry and passes its URL as the creation
 * parameter of AddStationDialogProc. That procedure pre-fills the URL field, and on OK it checks
 * both fields and inserts the favourite itself. EditStationDialogProc instead exchanges its data
 * through gEditStationName and gEditStationUrl: the caller fills them before the dialog opens and
 * reads them after it ends with 1, because OK overwrites them with the fields' texts. Both
 * procedures end with 1 on success and 2 on Cancel.
 */
#include "online/station_editor.h"

#include "foundation/app_window.h"
#include "foundation/database.h"
#include "foundation/localisation.h"
#include "foundation/speech_queue.h"
#include "foundation/text.h"
#include "online/radio_dialog_parts.h"
#include "playback/playlist.h"
#include "resources/radio_ids.h"

// Only OK writes these back, so after Cancel they still hold what the caller put in.
std::wstring gEditStationName;
std::wstring gEditStationUrl;

namespace {

// A box over the dialog, its texts translated (copied first: a lookup that
// misses may reuse the buffer of the one before).
void ShowStationBox(HWND dialog, const char* text, UINT icon)
{
    std::wstring message = Translate(text);
    std::wstring caption = Translate("Add Station");
    MessageBoxW(dialog, message.c_str(), caption.c_str(), icon | MB_OK);
}

// Names and URLs are read whole: a long stream address is never cut.
std::wstring FieldText(HWND dialog, int id) { return ControlText(GetDlgItem(dialog, id)); }

// The name is checked before the URL, so with both fields empty only the name warning appears and
// focus goes to the name. A non-negative id from the insertion counts as success and ends the
// dialog with 1. A negative id leaves the dialog open with its entries, so the user can try again.
void AddStation(HWND dialog)
{
    std::wstring name = FieldText(dialog, IDC_STATION_NAME);
    std::wstring url = FieldText(dialog, IDC_STATION_URL);
    if (name.empty()) {
        ShowStationBox(dialog, "Please enter a station name.", MB_ICONWARNING);
        SetFocus(GetDlgItem(dialog, IDC_STATION_NAME));
        return;
    }
    if (url.empty()) {
        ShowStationBox(dialog, "Please enter a stream URL.", MB_ICONWARNING);
        SetFocus(GetDlgItem(dialog, IDC_STATION_URL));
        return;
    }
    if (DbInsertRadioFavorite(name, url) >= 0) {
        EndDialog(dialog, 1);
        return;
    }
    ShowStationBox(dialog, "Failed to add station.", MB_ICONERROR);
}

}  // namespace

INT_PTR CALLBACK AddStationDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        TranslateDialog(dialog);
        // The pointer stays valid because DialogBoxParamW is modal and the caller's string
        // outlives the dialog. A null or empty URL leaves the field as the resource defines it.
        const wchar_t* url = reinterpret_cast<const wchar_t*>(lParam);
        if (url && *url)
            SetDlgItemTextW(dialog, IDC_STATION_URL, url);
        SetFocus(GetDlgItem(dialog, IDC_STATION_NAME));
        // FALSE because focus was set by hand; returning TRUE would let the dialog move focus to
        // its first tab stop.
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            AddStation(dialog);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 2);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

INT_PTR CALLBACK EditStationDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        TranslateDialog(dialog);
        // The same resource serves both roles, so the caption is replaced after the dialog's own
        // texts have been translated.
        SetWindowTextW(dialog, Translate("Edit Station"));
        SetDlgItemTextW(dialog, IDC_STATION_NAME, gEditStationName.c_str());
        SetDlgItemTextW(dialog, IDC_STATION_URL, gEditStationUrl.c_str());
        HWND name = GetDlgItem(dialog, IDC_STATION_NAME);
        // Selects the whole name (0 to -1), so typing replaces it.
        SendMessageW(name, EM_SETSEL, 0, -1);
        SetFocus(name);
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            gEditStationName = FieldText(dialog, IDC_STATION_NAME);
            gEditStationUrl = FieldText(dialog, IDC_STATION_URL);
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 2);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

void AddCurrentStreamToFavorites()
{
    // A negative index, or one past the end, means there is no entry to add.
    if (gCurrentIndex < 0 || gCurrentIndex >= static_cast<int>(gPlaylist.size())) {
        SpeakTranslated("No stream playing");
        return;
    }
    // A copy: the dialog's message loop may change the playlist.
    std::wstring url = gPlaylist[gCurrentIndex];
    if (!IsUrl(url)) {
        SpeakTranslated("Not a stream");
        return;
    }
    // Scans all stored favourites in turn; a URL that differs only in letter case counts as the
    // same stream.
    for (const RadioFavorite& f : DbListRadioFavorites()) {
        if (EqualsIgnoringCase(f.url, url)) {
            SpeakTranslated("Stream already in favorites");
            return;
        }
    }
    // Returns the value given to EndDialog, which is 1 only when the station was inserted.
    // Cancel's 2 and any other result stay silent.
    if (DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_STATION), gMainWindow, AddStationDialogProc,
                        reinterpret_cast<LPARAM>(url.c_str())) == 1)
        SpeakTranslated("Station added");
}
