/*
 * Defines the shared title and window handles and picks error-box owners.
 */
#include "foundation/app_window.h"

const wchar_t gAppTitle[] = L"Velmora";
HWND gMainWindow = nullptr;
HWND gVideoWindow = nullptr;

HWND GetMessageBoxOwner()
{
    HWND active = GetActiveWindow();
    return active ? active : gMainWindow;
}
