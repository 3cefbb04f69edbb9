// A stand-in main window for tests that routes exactly as the real one: the
// program's posted messages through HandleAppMessage, WM_COMMAND through the
// command table. And the speech transcript the screen-reader kit writes when
// VELMORA_SPEECH_LOG names a file, one "say<TAB>interrupt<TAB>text" line per
// utterance.
#pragma once

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "shell/app_messages.h"
#include "shell/commands.h"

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

// Makes `path` the transcript of this process from now on, empty, and
// returns it.
inline std::wstring StartTranscript(const std::wstring& path)
{
    DeleteFileW(path.c_str());
    SetEnvironmentVariableW(L"VELMORA_SPEECH_LOG", path.c_str());
    return path;
}

// The transcript's utterances as "interrupt<TAB>text" ("1\tVolume 50%").
inline std::vector<std::string> TranscriptEntries(const std::wstring& path)
{
    std::vector<std::string> entries;
    std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("say\t", 0) == 0)
            entries.push_back(line.substr(4));
    }
    return entries;
}

// Their texts alone.
inline std::vector<std::string> TranscriptTexts(const std::wstring& path)
{
    std::vector<std::string> texts;
    for (const std::string& entry : TranscriptEntries(path))
        texts.push_back(entry.size() >= 2 ? entry.substr(2) : std::string());
    return texts;
}

}  // namespace test_window
