// Media Foundation for the whole process: started once, and the one way to
// let go of a source reader, whose decoder threads the process exit waits
// for.
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/audio/engine_internal.h"

namespace velmora::audio {

namespace {

// Media Foundation starts once, from whichever thread opens the first file;
// gMfStarted is read only after the call_once.
std::once_flag gMfOnce;
bool gMfStarted = false;

// When the last source reader was let go (GetTickCount64), 0 for never.
std::atomic<ULONGLONG> gLastSourceRelease{0};

int ThreadsOfThisProcess()
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return -1;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    const DWORD self = GetCurrentProcessId();
    for (BOOL ok = Thread32First(snap, &entry); ok; ok = Thread32Next(snap, &entry))
        if (entry.th32OwnerProcessID == self)
            ++count;
    CloseHandle(snap);
    return count;
}

}  // namespace

// Wine's decoders keep threads of their own running for a moment after their
// source is shut down, longer on a busy machine; a process that ends while
// they finish has crashed after all its work was done. The exit waits until
// the process's threads have stopped coming and going (bounded, and nothing
// when no source was let go lately).
void WaitForDecodersToWindDown()
{
    const ULONGLONG last = gLastSourceRelease.load();
    if (!last)
        return;
    constexpr ULONGLONG kMinimumMs = 400;  // after the last release
    constexpr ULONGLONG kSteadyMs = 150;   // thread count unchanged this long
    constexpr ULONGLONG kMostMs = 3000;    // after the last release
    ULONGLONG now = GetTickCount64();
    if (now - last >= kMostMs)
        return;
    int threads = ThreadsOfThisProcess();
    ULONGLONG steadySince = now;
    while (now - last < kMostMs && (now - last < kMinimumMs || now - steadySince < kSteadyMs)) {
        Sleep(10);
        now = GetTickCount64();
        int count = ThreadsOfThisProcess();
        if (count != threads) {
            threads = count;
            steadySince = now;
        }
    }
}

// Keeps a multithreaded apartment alive for the process, so that Media
// Foundation objects work on every thread (the UI's, the mixing thread,
// workers) without the engine choosing any thread's apartment.
bool StartMediaFoundation()
{
    std::call_once(gMfOnce, [] {
        CO_MTA_USAGE_COOKIE cookie{};
        CoIncrementMTAUsage(&cookie);
        gMfStarted = SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_NOSOCKET));
        ReleaseEngineAtProcessExit();
    });
    return gMfStarted;
}

void ReleaseSourceReader(IMFSourceReader* reader)
{
    if (!reader)
        return;
    // Shut the media source down before letting go of it: a released reader
    // leaves its source's decoding threads running for a while.
    IMFMediaSource* source = nullptr;
    if (SUCCEEDED(reader->GetServiceForStream(DWORD(MF_SOURCE_READER_MEDIASOURCE), GUID_NULL, IID_PPV_ARGS(&source))) &&
        source) {
        source->Shutdown();
        source->Release();
    }
    reader->Release();
    gLastSourceRelease.store(GetTickCount64());
}

}  // namespace velmora::audio
