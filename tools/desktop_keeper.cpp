// Keeps a test session's desktop in use until the session ends (the
// harness kills it with the Wine server). Wine closes the desktop, and its
// explorer process, a moment after the last program using it has gone; the
// next program with a window then starts a new explorer that inherits that
// program's output pipes, and a test runner reading them waits for the
// explorer to end long after the test itself has.
#include <windows.h>

int wmain()
{
    // A window of our own makes this process a user of the desktop.
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!window)
        return 1;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}
