// A stand-in main window for tests that routes exactly as the real one: the
// program's posted messages through HandleAppMessage, WM_COMMAND through the
// command table; with the speech transcript (speech_transcript.h).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "shell/app_messages.h"
#include "shell/commands.h"
#include "speech_transcript.h"

namespace test_window {

inline LRESULT CALLBACK RoutingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (HandleAppMessage(window, message, wParam, lParam, &result))
        return result;
    if (message == WM_COMMAND)
        return HandleCommand(window, LOWORD(wParam), lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

// A window of that procedure; message-only unless it needs a menu or a
// real place on the desktop.
inline HWND CreateRoutingWindow(const wchar_t* className, HMENU menu = nullptr, bool onDesktop = false)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = RoutingWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);
    HWND parent = (menu || onDesktop) ? nullptr : HWND_MESSAGE;
    DWORD style = (menu || onDesktop) ? WS_OVERLAPPEDWINDOW : 0;
    return CreateWindowExW(0, className, L"Velmora", style, 0, 0, 500, 150, parent, menu, GetModuleHandleW(nullptr),
                           nullptr);
}

// Handles everything queued for this thread's windows.
inline void PumpMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

}  // namespace test_window
