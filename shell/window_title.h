// The main window's title. UI thread.
#pragma once

#include <string>

// "Velmora", with " - " and what plays when ShowTitleInWindow is on.
std::wstring BuildWindowTitle();
void UpdateWindowTitle();
