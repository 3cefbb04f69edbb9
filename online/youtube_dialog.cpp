#include "online/youtube_dialog.h"

HWND GetYouTubeDialog() { return nullptr; }
void ShowYouTubeDialog(HWND) {}
