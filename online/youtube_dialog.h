// The modeless YouTube dialog.
#pragma once

#include <windows.h>

// The dialog while it exists, else null. UI thread.
HWND GetYouTubeDialog();
// The handler of IDM_YOUTUBE: shows the modeless dialog (or brings it up).
void ShowYouTubeDialog(HWND owner);
