// Adding and editing radio stations: the small dialog IDD_STATION in its
// two roles, and the main window's command that keeps the stream playing
// as a favourite. UI thread.
#pragma once

#include <windows.h>

#include <string>

// Handed to the Edit Station dialog before it opens and read back after it
// ended with 1. UI thread.
extern std::wstring gEditStationName;
extern std::wstring gEditStationUrl;

// Add Station: lParam a URL to put into the URL field, or null. Inserts
// the favourite itself and ends with 1; 2 on Cancel or Escape. Missing
// fields and a refused insertion are shown in boxes and keep it open.
INT_PTR CALLBACK AddStationDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Edit Station: shows gEditStationName and gEditStationUrl; OK stores the
// fields' texts there unchecked and ends with 1; Cancel ends with 2.
INT_PTR CALLBACK EditStationDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The handler of IDM_ADD_TO_FAVORITES: the current playlist entry, when it
// is a URL not yet among the favourites (ignoring case), goes into the Add
// Station dialog for the user to name it.
void AddCurrentStreamToFavorites();
