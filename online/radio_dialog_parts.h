// What the files of the Internet Radio dialog share: the favourites and the
// search results as the two lists show them, the tab switch, playing a
// station, and the small helpers every handler speaks through. UI thread
// only, like the dialog.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "foundation/database.h"
#include "online/radio_search.h"

// The favourites in list order, replaced whole by LoadRadioFavorites; a
// line of the Favorites list is an index into it.
extern std::vector<RadioFavorite> gRadioFavorites;
// The results of the last search in list order; emptied by every search.
extern std::vector<StationSearchResult> gStationResults;

// The dialog procedure of IDD_RADIO (radio_dialog.cpp).
INT_PTR CALLBACK RadioDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Empties the Favorites list, reads the favourites afresh and shows their
// names; nothing is selected.
void LoadRadioFavorites(HWND dialog);
// Shows the controls of one tab (0 Favorites, 1 Search) and hides the
// others'; the country box only for the community directory.
void ShowRadioTab(HWND dialog, int tab);
// The tab shown now.
int CurrentRadioTab(HWND dialog);

// The whole playlist becomes the station's URL, which starts playing.
void PlayStationUrl(const std::wstring& url);

// radio_favorites_tab.cpp: the list's keys and the Add button.
void SubclassFavoritesList(HWND dialog);
void PlaySelectedFavorite(HWND dialog);
void AddStationFromDialog(HWND dialog);

// radio_search_tab.cpp: the search field, the results and Add to Favorites.
void SubclassSearchControls(HWND dialog);
void RunRadioSearch(HWND dialog);
void PlaySelectedResult(HWND dialog);
void AddSelectedResultToFavorites(HWND dialog);

// station_lists.cpp: the Import and Export buttons.
void ImportStationsCommand(HWND dialog);
void ExportStationsCommand(HWND dialog);

// --- helpers -------------------------------------------------------------

// The translation of an English text, spoken with interrupt.
void SpeakTranslated(const char* key);
// A translated printf format holding one %d, filled and spoken.
void SpeakCount(const char* formatKey, int count);
// The whole text of a control.
std::wstring ControlText(HWND control);
// The selected line of a list box when it is an index into a list of
// `size` elements, else -1.
int SelectedIndex(HWND list, size_t size);
// Selects a line (or none for -1).
void SelectLine(HWND list, int index);
// Puts the URL on the clipboard and says "URL copied"; silent when the
// clipboard refuses.
void CopyStationUrl(HWND owner, const std::wstring& url);

// The wait cursor while the network is used; the arrow afterwards.
struct WaitCursor {
    WaitCursor() { SetCursor(LoadCursorW(nullptr, IDC_WAIT)); }
    ~WaitCursor() { SetCursor(LoadCursorW(nullptr, IDC_ARROW)); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
