// NVDA through its controller client library, loaded at run time by full
// path so that no other folder can supply it.
#include <windows.h>

#include "platform/screenreader/screen_reader.h"
#include "platform/screenreader/screen_reader_backends.h"

// The three entry points of the controller client; each returns 0 on
// success.
typedef unsigned long(__stdcall* NvdaTestIfRunningFn)();
typedef unsigned long(__stdcall* NvdaSpeakTextFn)(const wchar_t* text);
typedef unsigned long(__stdcall* NvdaCancelSpeechFn)();

// UI thread only.
static HMODULE gNvdaModule = nullptr;
// Limits the search to one attempt; after a failed search, NvdaIsRunning probes the disk again
// only after NvdaRelease resets this flag.
static bool gNvdaLoadTried = false;
// These three are set together with gNvdaModule and cleared together with it.
static NvdaTestIfRunningFn gNvdaTestIfRunning = nullptr;
static NvdaSpeakTextFn gNvdaSpeakText = nullptr;
static NvdaCancelSpeechFn gNvdaCancelSpeech = nullptr;

static const wchar_t kNvdaClientName[] = L"nvdaControllerClient64.dll";

// Returns an empty list when the executable path cannot be read, is truncated (n equals MAX_PATH),
// or has no separator. Example: "D:\\Tools\\app.exe" gives
// "D:\\Tools\\lib\\nvdaControllerClient64.dll", then "D:\\Tools\\nvdaControllerClient64.dll".
std::vector<std::wstring> NvdaClientCandidatePaths()
{
    wchar_t module[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return {};
    std::wstring folder(module, n);
    size_t slash = folder.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return {};
    // Keeps the trailing separator, so names can be appended directly.
    folder.resize(slash + 1);
    return {folder + L"lib\\" + kNvdaClientName, folder + kNvdaClientName};
}

// Tries the candidates in order, and the first library that exports all three entry points wins; a
// library that lacks one is freed and the next path is tried.
static bool LoadNvdaClient()
{
    if (gNvdaModule)
        return true;
    if (gNvdaLoadTried)
        return false;
    gNvdaLoadTried = true;
    for (const std::wstring& path : NvdaClientCandidatePaths()) {
        // Files that do not exist are skipped before any load is attempted.
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        // Its own dependencies come from its folder or the system folder only.
        HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                        LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!module)
            continue;
        auto test = reinterpret_cast<NvdaTestIfRunningFn>(
            reinterpret_cast<void*>(GetProcAddress(module, "nvdaController_testIfRunning")));
        auto speak = reinterpret_cast<NvdaSpeakTextFn>(
            reinterpret_cast<void*>(GetProcAddress(module, "nvdaController_speakText")));
        auto cancel = reinterpret_cast<NvdaCancelSpeechFn>(
            reinterpret_cast<void*>(GetProcAddress(module, "nvdaController_cancelSpeech")));
        if (!test || !speak || !cancel) {
            FreeLibrary(module);
            continue;
        }
        gNvdaModule = module;
        gNvdaTestIfRunning = test;
        gNvdaSpeakText = speak;
        gNvdaCancelSpeech = cancel;
        return true;
    }
    return false;
}

// Loading happens here, lazily; the running test is called only once the client is loaded, and a
// return of 0 means NVDA answered.
bool NvdaIsRunning() { return LoadNvdaClient() && gNvdaTestIfRunning() == 0; }

// This depends on an earlier NvdaIsRunning having loaded the client; the result of the cancel call
// is ignored.
bool NvdaSpeak(const wchar_t* text, bool interrupt)
{
    if (!gNvdaModule)
        return false;
    if (interrupt)
        gNvdaCancelSpeech();
    return gNvdaSpeakText(text) == 0;
}

void NvdaCancel()
{
    if (gNvdaModule)
        gNvdaCancelSpeech();
}

// Clearing the attempt flag lets the next NvdaIsRunning search the candidate paths again.
void NvdaRelease()
{
    if (gNvdaModule)
        FreeLibrary(gNvdaModule);
    gNvdaModule = nullptr;
    gNvdaTestIfRunning = nullptr;
    gNvdaSpeakText = nullptr;
    gNvdaCancelSpeech = nullptr;
    gNvdaLoadTried = false;
}
