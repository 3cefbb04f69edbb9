// The community directory's country list for the radio dialog's country
// box: asked for once per run of the program, on a thread of its own.
//
// The list is handed over whole: the thread builds it, publishes it, and
// only then marks the request finished, so the UI thread never sees a list
// being filled, and no second thread is ever started (a dialog opened
// while the first one loads just waits for it). The dialog open at the
// moment the list is published is told with MSG_RADIO_COUNTRIES_LOADED.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

enum CountryListState { COUNTRIES_NOT_REQUESTED = 0, COUNTRIES_LOADING = 1, COUNTRIES_LOADED = 2 };

// Any thread.
CountryListState GetCountryListState();
// The names in the directory's order (most stations first); empty until
// the request has finished, and after a failed one. Any thread; the list
// never changes once published.
const std::vector<std::wstring>& GetRadioCountries();

// At the dialog's opening (UI thread): the dialog becomes the one to tell;
// a list already there is filled in at once, else the request starts unless
// it runs already.
void AttachCountryList(HWND dialog);
// At the dialog's end (UI thread): no longer told.
void DetachCountryList(HWND dialog);

// Refills the country box: "(Any)" and the names, keeping a text the user
// typed meanwhile (else "(Any)" selected). UI thread.
void FillCountryCombo(HWND dialog);

// The thread's body: fetches, publishes, tells the dialog. Returns 0.
DWORD WINAPI LoadRadioCountriesThread(LPVOID unused);
