/*
 * Decides once, on first call, whether to take the Wine path: true when ntdll exports
 * wine_get_version and VELMORA_WINDOWS_PATH is not exactly "1".
 */
#include "platform/audio/wine_path.h"

#include <windows.h>

namespace velmora::audio {

namespace {

bool RunsUnderWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

bool WindowsPathAsked()
{
    wchar_t value[8] = {};
    DWORD n = GetEnvironmentVariableW(L"VELMORA_WINDOWS_PATH", value, 8);
    return n == 1 && value[0] == L'1';
}

}  // namespace

bool TakesWinePath()
{
    static const bool winePath = RunsUnderWine() && !WindowsPathAsked();
    return winePath;
}

}  // namespace velmora::audio
