// Included by tests that open and close many dialogs: no window manager
// runs on the test display, and Wine waits two seconds for one at every
// window that closes unless the program's windows are not handed to a
// window manager at all. This says so for this test program alone (popup
// menus need a managed owner, so tests of menus leave this out). Wine
// reads the setting when the process starts, so the first run in a fresh
// prefix writes it and starts itself again.
#pragma once

#include <windows.h>

#include <string>

namespace unmanaged_windows {

inline bool Request()
{
    wchar_t exe[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring name(exe, n);
    name = name.substr(name.find_last_of(L'\\') + 1);
    std::wstring key = L"Software\\Wine\\AppDefaults\\" + name + L"\\X11 Driver";
    wchar_t value[8] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"Managed", RRF_RT_REG_SZ, nullptr, value, &size) ==
            ERROR_SUCCESS &&
        value[0] == L'N')
        return true;
    if (RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Managed", REG_SZ, L"N", 2 * sizeof(wchar_t)) != ERROR_SUCCESS)
        return false;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring command = GetCommandLineW();
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    ExitProcess(code);
}

inline const bool kRequested = Request();

}  // namespace unmanaged_windows
