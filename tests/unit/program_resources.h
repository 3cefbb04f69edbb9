// The built Velmora.exe, loaded as data for its menu, accelerator and dialog
// templates: tests that hold those against the code read the program's own
// resources, not a copy. A unit test runs as <build>\tests\<name>\<name>.exe.
#pragma once

#include <windows.h>

#include <string>

namespace program_resources {

inline std::wstring ProgramPath()
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    for (int up = 0; up < 3; ++up)  // the file, tests\<name>, tests
        path.erase(path.find_last_of(L'\\'));
    return path + L"\\bin\\Velmora.exe";
}

// Null when the program is not built.
inline HMODULE ProgramResources()
{
    static HMODULE module = LoadLibraryExW(ProgramPath().c_str(), nullptr,
                                           LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    return module;
}

}  // namespace program_resources
