// The Search tab: the search itself, the results list's keys, and Add to
// Favorites. Searches and stream look-ups run here on the UI thread under
// the wait cursor, each user action within one fetch budget.
#include <windows.h>

#include <cwchar>

#include "foundation/database.h"
#include "foundation/speech_queue.h"
#include "online/network_addresses.h"
#include "online/radio_dialog_parts.h"
#include "online/radio_fetch.h"
#include "online/radio_streams.h"
#include "resources/radio_ids.h"

namespace {

// The controls' own procedures, kept when they are subclassed. UI thread.
WNDPROC gResultsListPrevious = nullptr;
WNDPROC gQueryEditPrevious = nullptr;

// The line a result shows: name, (location), [bitrate k].
std::wstring ResultLine(const StationSearchResult& r)
{
    std::wstring line = r.name;
    if (!r.location.empty())
        line += L" (" + r.location + L")";
    if (r.bitrate > 0) {
        wchar_t rate[32];
        swprintf(rate, 32, L" [%dk]", r.bitrate);
        line += rate;
    }
    return line;
}

// The URL to play, add or copy for a result; "" when there is none.
// *dismissed tells that the user closed a menu of several streams.
std::wstring StreamUrlOf(HWND dialog, const StationSearchResult& result, bool* dismissed)
{
    *dismissed = false;
    if (result.source == STATION_SOURCE_RADIO_BROWSER) {
        WaitCursor wait;
        RadioFetchBudget budget;
        return ResolveStationStream(result);
    }
    std::vector<StreamChoice> choices;
    {
        WaitCursor wait;
        RadioFetchBudget budget;
        choices = ListStationStreams(result);
    }
    if (choices.size() < 2)
        return choices.empty() ? std::wstring() : choices[0].url;
    std::wstring url = ChooseStreamFromMenu(dialog, choices);
    *dismissed = url.empty();
    return url;
}

// The selected result's stream, a web address, with its spoken failure
// (silent after a dismissed menu unless `speakDismissed`); "" when there is
// none.
std::wstring SelectedResultUrl(HWND dialog, bool speakDismissed)
{
    int index = SelectedIndex(GetDlgItem(dialog, IDC_RADIO_RESULTS), gStationResults.size());
    if (index < 0)
        return std::wstring();
    // A copy: the menu's message loop may run anything.
    StationSearchResult result = gStationResults[index];
    bool dismissed = false;
    std::wstring url = StreamUrlOf(dialog, result, &dismissed);
    if (url.empty() && (!dismissed || speakDismissed))
        SpeakTranslated("Could not get stream URL");
    // The directory or a playlist of the station's server named it: it is
    // played, kept or copied only as a web address.
    if (!url.empty() && !AcceptNetworkAddress(url))
        return std::wstring();
    return url;
}

LRESULT CALLBACK ResultsListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_GETDLGCODE) {
        const MSG* key = reinterpret_cast<const MSG*>(lParam);
        LRESULT code = CallWindowProcW(gResultsListPrevious, list, message, wParam, lParam);
        if (key && key->message == WM_KEYDOWN && (key->wParam == VK_RETURN || key->wParam == VK_ESCAPE))
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    if (message == WM_KEYDOWN) {
        HWND dialog = GetParent(list);
        if (wParam == VK_RETURN) {
            PlaySelectedResult(dialog);
            return 0;
        }
        if (wParam == 'C' && GetKeyState(VK_CONTROL) < 0) {
            std::wstring url = SelectedResultUrl(dialog, true);
            if (!url.empty())
                CopyStationUrl(list, url);
            return 0;
        }
        if (wParam == VK_ESCAPE) {
            SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            return 0;
        }
    }
    if (message == WM_CHAR && (wParam == L'\r' || wParam == 0x1B))
        return 0;
    return CallWindowProcW(gResultsListPrevious, list, message, wParam, lParam);
}

LRESULT CALLBACK QueryEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_GETDLGCODE) {
        const MSG* key = reinterpret_cast<const MSG*>(lParam);
        LRESULT code = CallWindowProcW(gQueryEditPrevious, edit, message, wParam, lParam);
        if (key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN)
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    if (message == WM_KEYDOWN && wParam == VK_RETURN) {
        SendMessageW(GetParent(edit), WM_COMMAND, MAKEWPARAM(IDC_RADIO_SEARCH, BN_CLICKED), 0);
        return 0;
    }
    if (message == WM_CHAR && wParam == L'\r')
        return 0;
    return CallWindowProcW(gQueryEditPrevious, edit, message, wParam, lParam);
}

WNDPROC Subclass(HWND control, WNDPROC procedure)
{
    return reinterpret_cast<WNDPROC>(SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
}

}  // namespace

void SubclassSearchControls(HWND dialog)
{
    gResultsListPrevious = Subclass(GetDlgItem(dialog, IDC_RADIO_RESULTS), ResultsListProc);
    gQueryEditPrevious = Subclass(GetDlgItem(dialog, IDC_RADIO_QUERY), QueryEditProc);
}

void RunRadioSearch(HWND dialog)
{
    ShowRadioTab(dialog, CurrentRadioTab(dialog));
    std::wstring query = ControlText(GetDlgItem(dialog, IDC_RADIO_QUERY));
    int source = static_cast<int>(SendDlgItemMessageW(dialog, IDC_RADIO_SOURCE, CB_GETCURSEL, 0, 0));
    std::wstring country;
    if (source == STATION_SOURCE_RADIO_BROWSER) {
        country = ControlText(GetDlgItem(dialog, IDC_RADIO_COUNTRY));
        if (country == L"(Any)")
            country.clear();
    }
    if (query.empty() && country.empty()) {
        SpeakTranslated("Enter a search term");
        return;
    }
    HWND results = GetDlgItem(dialog, IDC_RADIO_RESULTS);
    SendMessageW(results, LB_RESETCONTENT, 0, 0);
    gStationResults.clear();
    SpeakTranslated("Searching");
    // Said now: the search holds this thread until it ends.
    SpeakQueued();
    bool found = false;
    {
        WaitCursor wait;
        RadioFetchBudget budget;
        if (source == STATION_SOURCE_RADIO_BROWSER)
            found = SearchRadioBrowser(query, country, gStationResults);
        else if (source == STATION_SOURCE_TUNEIN)
            found = SearchTuneIn(query, gStationResults);
        else if (source == STATION_SOURCE_IHEART)
            found = SearchIHeart(query, gStationResults);
    }
    if (!found) {
        SpeakTranslated("No stations found");
        return;
    }
    for (const StationSearchResult& r : gStationResults)
        SendMessageW(results, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ResultLine(r).c_str()));
    SpeakCount("Found %d stations", static_cast<int>(gStationResults.size()));
    SelectLine(results, 0);
    SetFocus(results);
}

void PlaySelectedResult(HWND dialog)
{
    std::wstring url = SelectedResultUrl(dialog, false);
    if (!url.empty())
        PlayStationUrl(url);
}

void AddSelectedResultToFavorites(HWND dialog)
{
    int index = SelectedIndex(GetDlgItem(dialog, IDC_RADIO_RESULTS), gStationResults.size());
    if (index < 0) {
        SpeakTranslated("Select a station first");
        return;
    }
    std::wstring name = gStationResults[index].name;
    std::wstring url = SelectedResultUrl(dialog, false);
    if (url.empty())
        return;
    if (DbInsertRadioFavorite(name, url) < 0) {
        SpeakTranslated("Failed to add station");
        return;
    }
    HWND favorites = GetDlgItem(dialog, IDC_RADIO_FAVORITES);
    int selected = SelectedIndex(favorites, gRadioFavorites.size());
    LoadRadioFavorites(dialog);
    SelectLine(favorites, selected);
    SpeakTranslated("Added to favorites");
}
