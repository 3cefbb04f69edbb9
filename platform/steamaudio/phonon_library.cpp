#include "platform/steamaudio/phonon_library.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace {

// UI thread: the outcome of the one loading attempt.
bool gTried = false;
HMODULE gModule = nullptr;
PhononLibrary gLibrary{};
bool gLoaded = false;
// Written by the log callback on whichever thread calls into the library
// (create calls on the UI thread); read on the UI thread after a create call.
char gLogText[1024];

template <class Fn>
bool Resolve(Fn* target, const char* name)
{
    *target = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(gModule, name)));
    return *target != nullptr;
}

}  // namespace

const PhononLibrary* LoadPhononLibrary()
{
    if (gTried)
        return gLoaded ? &gLibrary : nullptr;
    gTried = true;
    wchar_t exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return nullptr;
    std::wstring folder(exe, n);
    folder.resize(folder.find_last_of(L'\\') + 1);
    // Process-wide: the library's own dependencies are found there too.
    SetDllDirectoryW((folder + L"lib").c_str());
    gModule = LoadLibraryW((folder + L"lib\\phonon.dll").c_str());
    if (!gModule)
        return nullptr;
    bool all = Resolve(&gLibrary.contextCreate, "iplContextCreate");
    all = Resolve(&gLibrary.contextRelease, "iplContextRelease") && all;
    all = Resolve(&gLibrary.hrtfCreate, "iplHRTFCreate") && all;
    all = Resolve(&gLibrary.hrtfRelease, "iplHRTFRelease") && all;
    all = Resolve(&gLibrary.effectCreate, "iplBinauralEffectCreate") && all;
    all = Resolve(&gLibrary.effectRelease, "iplBinauralEffectRelease") && all;
    all = Resolve(&gLibrary.effectApply, "iplBinauralEffectApply") && all;
    gLoaded = all;
    return gLoaded ? &gLibrary : nullptr;
}

void ClearPhononLog() { gLogText[0] = '\0'; }

const char* PhononLogText() { return gLogText; }

void PhononLogCallback(IPLLogLevel level, const char* message)
{
    if (level != IPL_LOGLEVEL_WARNING && level != IPL_LOGLEVEL_ERROR)
        return;
    if (!message)
        message = "(null)";
    size_t n = strnlen(message, sizeof gLogText - 1);
    std::memcpy(gLogText, message, n);
    gLogText[n] = '\0';
}

void ForgetPhononLibraryForTest()
{
    if (gModule)
        FreeLibrary(gModule);
    gModule = nullptr;
    gLibrary = {};
    gLoaded = false;
    gTried = false;
}
