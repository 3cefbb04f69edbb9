#include "shell/main_window.h"

#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "shell/app.h"
#include "shell/command_ids.h"

std::vector<std::wstring> gPendingFiles;

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        gMainWindow = window;
        return 0;
    case WM_COPYDATA: {
        auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (!data || (data->dwData != COPYDATA_FIRST_FILE && data->dwData != COPYDATA_NEXT_FILE))
            return FALSE;
        std::wstring path = ReadHandOverPath(data);
        if (path.empty())
            return FALSE;
        gPendingFiles.push_back(path);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDM_EXIT) {
            DestroyWindow(window);
            return 0;
        }
        return 0;
    case WM_DESTROY:
        SaveSettings();
        StopLogger();
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
