// Handles, per-thread errors, configuration, registries and the engine
// thread that runs sync callbacks and tears down freed channels.
#include <map>
#include <thread>
#include <unordered_map>

#include "platform/audio/engine_internal.h"

namespace velmora::audio {

namespace {

// Per thread, so an error set on one thread never shows in BASS_ErrorGetCode on another.
thread_local int tLastError = BASS_OK;
// Returned by reference through ProcDepth, so callers raise and lower it themselves.
thread_local int tProcDepth = 0;

// Handle counter: never reused within a run. Starts high so that a stray
// small integer (a device number, a bool) is never a valid handle.
std::atomic<DWORD> gNextHandle{0x10001};

// Owned by any thread under gTableLock (held only for lookups and edits).
std::mutex gTableLock;
// Shared ownership: a pointer a lookup returned stays valid after its handle is removed.
std::unordered_map<DWORD, std::shared_ptr<Channel>> gChannels;
std::unordered_map<DWORD, std::shared_ptr<FxEntry>> gFx;

// Registries: written at start-up, read by any thread, under gRegistryLock.
std::mutex gRegistryLock;
struct FxType {
    size_t blockSize;
    FxFactory factory;
};
std::map<DWORD, FxType> gFxTypes;
UrlStreamOpener gUrlOpener = nullptr;
UrlStreamOpener gAacUrlOpener = nullptr;
FileTagReader gFileTagReader = nullptr;
NetConfig gNet{"", 30000, 10000, 50};

// BASS_SetConfig values: set by any thread, read by any thread (atomics).
Config gConfig;

// Engine thread: sync jobs and retired channels, under gJobLock.
std::mutex gJobLock;
std::condition_variable gJobCv;
// The engine thread runs these in the order they were queued.
std::deque<SyncJob> gJobs;
std::deque<std::shared_ptr<Channel>> gRetired;
bool gEngineThreadStarted = false;

// Takes one item under gJobLock, syncs before retired channels, and runs it with the lock
// released, so a callback or teardown can queue more work without deadlocking.
void EngineThreadMain()
{
    for (;;) {
        SyncJob job;
        std::shared_ptr<Channel> retired;
        {
            std::unique_lock<std::mutex> lock(gJobLock);
            gJobCv.wait(lock, [] { return !gJobs.empty() || !gRetired.empty(); });
            if (!gJobs.empty()) {
                job = gJobs.front();
                gJobs.pop_front();
            } else {
                retired = std::move(gRetired.front());
                gRetired.pop_front();
            }
        }
        if (retired) {
            retired.reset();  // the decoder's teardown runs here
            continue;
        }
        RunSyncInline(job);
    }
}

// Callers hold gJobLock, so concurrent first calls start only one thread; it is detached and loops
// for the rest of the process.
void EnsureEngineThread()
{
    // gJobLock held by the caller.
    if (gEngineThreadStarted)
        return;
    gEngineThreadStarted = true;
    std::thread(EngineThreadMain).detach();
}

}  // namespace

void SetError(int code) { tLastError = code; }
int& ProcDepth() { return tProcDepth; }

// fetch_add returns the old value: the first handle is 0x10001, the next 0x10002.
DWORD NewHandle() { return gNextHandle.fetch_add(1); }

// Null for an unknown handle.
std::shared_ptr<Channel> FindChannel(DWORD handle)
{
    std::lock_guard<std::mutex> lock(gTableLock);
    auto it = gChannels.find(handle);
    return it == gChannels.end() ? nullptr : it->second;
}

std::shared_ptr<FxEntry> FindFx(DWORD handle)
{
    std::lock_guard<std::mutex> lock(gTableLock);
    auto it = gFx.find(handle);
    return it == gFx.end() ? nullptr : it->second;
}

void RegisterChannel(const std::shared_ptr<Channel>& ch)
{
    std::lock_guard<std::mutex> lock(gTableLock);
    // Overwrites any entry already under the same handle.
    gChannels[ch->handle] = ch;
}

void RegisterFx(const std::shared_ptr<FxEntry>& fx)
{
    std::lock_guard<std::mutex> lock(gTableLock);
    gFx[fx->handle] = fx;
}

// Erases from both tables; an unknown handle changes nothing.
void UnregisterHandle(DWORD handle)
{
    std::lock_guard<std::mutex> lock(gTableLock);
    gFx.erase(handle);
    gChannels.erase(handle);
}

// Null for an unknown handle; otherwise the table's reference moves to the caller.
std::shared_ptr<Channel> TakeChannel(DWORD handle)
{
    std::lock_guard<std::mutex> lock(gTableLock);
    auto it = gChannels.find(handle);
    if (it == gChannels.end())
        return nullptr;
    std::shared_ptr<Channel> ch = std::move(it->second);
    gChannels.erase(it);
    // Also drops effects whose channel is this one or already gone, so a stale effect is swept by
    // the next take of any channel.
    for (auto f = gFx.begin(); f != gFx.end();) {
        auto owner = f->second->channel.lock();
        if (!owner || owner.get() == ch.get()) {
            f = gFx.erase(f);
        } else {
            ++f;
        }
    }
    return ch;
}

// A snapshot: any of these may be freed before the caller uses it.
std::vector<DWORD> AllChannelHandles()
{
    std::lock_guard<std::mutex> lock(gTableLock);
    std::vector<DWORD> out;
    for (auto& [h, ch] : gChannels)
        out.push_back(h);
    return out;
}

// Starts the engine thread on first use, then wakes it.
void QueueSync(const SyncJob& job)
{
    std::lock_guard<std::mutex> lock(gJobLock);
    EnsureEngineThread();
    gJobs.push_back(job);
    gJobCv.notify_one();
}

// Null is ignored; the teardown runs on the engine thread only if this was the last reference.
void Retire(std::shared_ptr<Channel> ch)
{
    if (!ch)
        return;
    std::lock_guard<std::mutex> lock(gJobLock);
    EnsureEngineThread();
    gRetired.push_back(std::move(ch));
    gJobCv.notify_one();
}

// The small lock is held only to check the sync is still registered and to erase a one-time sync
// afterwards, never across the callback, which may itself add or remove syncs.
void RunSyncInline(const SyncJob& job)
{
    // A sync removed after it was queued (from another callback, or the
    // channel was freed) stays silent.
    auto owner = job.owner.lock();
    if (!owner || owner->freed.load())
        return;
    {
        std::lock_guard<std::mutex> lock(owner->small);
        bool present = false;
        for (auto& s : owner->syncs) {
            if (s.handle == job.sync)
                present = true;
        }
        if (!present)
            return;
    }
    if (job.proc)
        job.proc(job.sync, job.channel, job.data, job.user);
    if (job.onetime) {
        std::lock_guard<std::mutex> lock(owner->small);
        for (size_t i = 0; i < owner->syncs.size(); ++i) {
            if (owner->syncs[i].handle == job.sync) {
                owner->syncs.erase(owner->syncs.begin() + long(i));
                break;
            }
        }
    }
}

Config& GetConfig() { return gConfig; }

void SetNetAgent(const char* agent)
{
    std::lock_guard<std::mutex> lock(gRegistryLock);
    // A null agent is stored as empty.
    gNet.agent = agent ? agent : "";
}

void SetNetValue(DWORD option, DWORD value)
{
    std::lock_guard<std::mutex> lock(gRegistryLock);
    // Unknown options are ignored; the pre-buffer share is capped, so 150 becomes 100.
    switch (option) {
    case BASS_CONFIG_NET_TIMEOUT: gNet.timeoutMs = value; break;
    case BASS_CONFIG_NET_BUFFER: gNet.bufferMs = value; break;
    case BASS_CONFIG_NET_PREBUF: gNet.prebufPercent = value > 100 ? 100 : value; break;
    default: break;
    }
}

// A copy taken under the lock, so its fields are read together.
NetConfig GetNetConfig()
{
    std::lock_guard<std::mutex> lock(gRegistryLock);
    return gNet;
}

// aac picks which of the two slots is written; a null opener clears it.
void RegisterUrlStreamOpener(UrlStreamOpener opener, bool aac)
{
    std::lock_guard<std::mutex> lock(gRegistryLock);
    (aac ? gAacUrlOpener : gUrlOpener) = opener;
}

UrlStreamOpener FindUrlOpener(bool aac)
{
    std::lock_guard<std::mutex> lock(gRegistryLock);
    return aac ? gAacUrlOpener : gUrlOpener;
}

void RegisterFileTagReader(FileTagReader reader)
{
    std::lock_guard<std::mutex> lock(gRegistryLock);
    gFileTagReader = reader;
}

FileTagReader GetFileTagReader()
{
    std::lock_guard<std::mutex> lock(gRegistryLock);
    return gFileTagReader;
}

void RegisterFxType(DWORD type, size_t blockSize, FxFactory factory)
{
    std::lock_guard<std::mutex> lock(gRegistryLock);
    // A null factory unregisters the type.
    if (!factory) {
        gFxTypes.erase(type);
        return;
    }
    gFxTypes[type] = FxType{blockSize, factory};
}

// Leaves *blockSize untouched and returns null for an unregistered type.
FxFactory FindFxType(DWORD type, size_t* blockSize)
{
    std::lock_guard<std::mutex> lock(gRegistryLock);
    auto it = gFxTypes.find(type);
    if (it == gFxTypes.end())
        return nullptr;
    *blockSize = it->second.blockSize;
    return it->second.factory;
}

// The first call measures and the second writes; an empty input or a failed measure yields an
// empty string.
std::string WideToAnsi(const std::wstring& s)
{
    if (s.empty())
        return {};
    int n = WideCharToMultiByte(CP_ACP, 0, s.c_str(), int(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, s.c_str(), int(s.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace velmora::audio

extern "C" int BASS_ErrorGetCode(void) { return velmora::audio::tLastError; }
