// The modeless YouTube dialog: search or paste a link, browse the results
// page by page, play one, download one. The main message loop gives it its
// keys first (shell/message_loop.cpp). UI thread.
#pragma once

#include <windows.h>

// The dialog while it exists, else null.
HWND GetYouTubeDialog();
// The handler of IDM_YOUTUBE: shows the dialog, or brings it forward; a box
// says where the downloader was looked for when there is none.
void ShowYouTubeDialog(HWND owner);
INT_PTR CALLBACK YouTubeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Enter in the edit field: a pasted video link plays, a playlist link lists
// the playlist, anything else is searched.
void SubmitYouTubeQuery(HWND dialog);
// Rebuilds the list from gYouTubeResults ("title - channel [duration]"),
// with no line selected; Load More is enabled exactly when there is a next
// page.
void FillYouTubeResultList(HWND dialog);
// Enter in the list or a double click.
void PlaySelectedYouTubeResult(HWND dialog);
// Places the controls for a client area of that size: they fill the width,
// the list takes the height, the buttons keep to the bottom row.
void LayOutYouTubeDialog(HWND dialog, int width, int height);
