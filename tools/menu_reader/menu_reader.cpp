// Test probe, loaded into the running program by winprobe (a remote thread
// calling LoadLibraryW), because Wine cannot read a menu from another
// process: it writes the main window's menu tree, as winprobe prints it, to
// %TEMP%\velmora-menu-<pid>.txt and unloads itself. Not part of the product.
#include <windows.h>

#include <cstdio>
#include <string>

#include "menu_dump.h"

namespace {

HMODULE gSelf = nullptr;

BOOL CALLBACK FindMainWindow(HWND window, LPARAM param)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t cls[64] = {};
    GetClassNameW(window, cls, 64);
    if (pid == GetCurrentProcessId() && wcscmp(cls, L"VelmoraWindow") == 0) {
        *reinterpret_cast<HWND*>(param) = window;
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI Report(void*)
{
    HWND window = nullptr;
    EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&window));
    std::wstring text;
    if (HMENU menu = window ? GetMenu(window) : nullptr)
        AppendMenuDump(menu, 0, text);
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    wchar_t path[MAX_PATH + 64];
    swprintf(path, MAX_PATH + 64, L"%lsvelmora-menu-%lu.txt", folder, GetCurrentProcessId());
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), bytes, nullptr, nullptr);
    // Written under a temporary name and renamed, so a reader never sees half.
    std::wstring temporary = std::wstring(path) + L".part";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
        CloseHandle(file);
        MoveFileExW(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING);
    }
    FreeLibraryAndExitThread(gSelf, 0);
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH) {
        gSelf = instance;
        // Nothing that needs the loader lock may run here: a thread does it.
        if (HANDLE thread = CreateThread(nullptr, 0, Report, nullptr, 0, nullptr))
            CloseHandle(thread);
    }
    return TRUE;
}
