// The modeless YouTube dialog.
#pragma once

#include <windows.h>

// The dialog while it exists, else null. UI thread.
HWND GetYouTubeDialog();
