// Helpers for the 3D audio tests: swapping the stand-in phonon.dll into the
// test's lib folder and reading what it recorded.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/steamaudio/phonon_library.h"
#include "playback/effects/spatial_renderer.h"

namespace spatial_test {

struct StandinApply {
    int effect;
    float x, y, z;
    int interpolation;
    float blend;
    int inChannels, outChannels, samples;
    float firstIn;
};

struct StandinStats {
    int contexts, hrtfs, effects, created, badArguments;
};

inline std::wstring Folder()
{
    wchar_t exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring dir(exe, n);
    return dir.substr(0, dir.find_last_of(L'\\') + 1);
}

// Puts bin\phonon-<variant>\phonon.dll into the test's lib folder (none for
// an empty variant) and makes the next start load it afresh.
inline bool UseStandin(const std::wstring& variant)
{
    ReleaseSpatialRendererObjects(GetSpatialRenderer());
    ForgetPhononLibraryForTest();
    std::wstring lib = Folder() + L"lib";
    CreateDirectoryW(lib.c_str(), nullptr);
    DeleteFileW((lib + L"\\phonon.dll").c_str());
    if (variant.empty())
        return true;
    std::wstring from = Folder() + L"..\\..\\bin\\phonon-" + variant + L"\\phonon.dll";
    return CopyFileW(from.c_str(), (lib + L"\\phonon.dll").c_str(), FALSE) != FALSE;
}

template <class Fn>
Fn Export(const char* name)
{
    HMODULE module = GetModuleHandleW(L"phonon.dll");
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

inline std::vector<StandinApply> Applies()
{
    auto fn = Export<int (*)(StandinApply*, int)>("standinApplies");
    if (!fn)
        return {};
    int n = fn(nullptr, 0);
    std::vector<StandinApply> records(static_cast<size_t>(n));
    fn(records.data(), n);
    return records;
}

inline StandinStats Stats()
{
    StandinStats s{-1, -1, -1, -1, -1};
    if (auto fn = Export<void (*)(int*)>("standinStats"))
        fn(&s.contexts);
    return s;
}

inline void ResetStandin()
{
    if (auto fn = Export<void (*)()>("standinReset"))
        fn();
}

inline void SetEnv(const char* name, const char* value) { SetEnvironmentVariableA(name, value); }

}  // namespace spatial_test
