#include "playback/video/video_engine.h"

#include <cstdint>
#include <string>

#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "playback/video/video_calls.h"
#include "playback/video/video_events.h"

mpv_handle* gMpvHandle = nullptr;
HANDLE gVideoEventThread = nullptr;
std::atomic<bool> gVideoEventsRunning{false};
std::atomic<double> gVideoTimePos{0.0};
std::atomic<double> gVideoDuration{0.0};
std::atomic<bool> gVideoPaused{true};
std::atomic<bool> gVideoIdle{true};
std::atomic<bool> gVideoEofReached{false};

namespace {

constexpr char kLogTag[] = "MPV";
constexpr DWORD kThreadEndWaitMs = 3000;

HANDLE StartWithCreateThread(LPTHREAD_START_ROUTINE routine, void* parameter)
{
    return CreateThread(nullptr, 0, routine, parameter, 0, nullptr);
}

// UI thread.
VideoThreadStarter gThreadStarter = StartWithCreateThread;

struct StringOption {
    const char* name;
    const char* value;
};

// Set in this order before the instance starts; the window comes first.
// With keep-open the last frame stays at the end of a file, and without its
// own input bindings the player leaves every key to the main window.
constexpr StringOption kLeadingOptions[] = {
    {"vo", "gpu"},
    {"hwdec", "auto"},
    {"keep-open", "yes"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"osd-level", "1"},
    {"ytdl", "yes"},
    // The downloader the player runs for a watch link ignores the user's
    // configuration, as every other run of it does.
    {"ytdl-raw-options", "ignore-config="},
};
constexpr StringOption kTrailingOptions[] = {
    {"cache", "yes"},
    {"demuxer-max-bytes", "150MiB"},
    {"sub-auto", "fuzzy"},
};

struct ObservedProperty {
    const char* name;
    mpv_format format;
};
constexpr ObservedProperty kObserved[] = {
    {"time-pos", MPV_FORMAT_DOUBLE},  {"duration", MPV_FORMAT_DOUBLE},  {"pause", MPV_FORMAT_FLAG},
    {"idle-active", MPV_FORMAT_FLAG}, {"eof-reached", MPV_FORMAT_FLAG},
};

bool IsAbsolutePath(const std::wstring& path)
{
    bool drive = path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    bool share = path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
    return drive || share;
}

// The downloader the player's own YouTube support runs: only an absolute
// path, so that no relative name is ever resolved against the current
// folder. "" when there is none to hand over.
std::string DownloaderPathForPlayer()
{
    if (gYtdlpPath.empty())
        return {};
    if (!IsAbsolutePath(gYtdlpPath)) {
        LogWide(kLogTag, L"yt-dlp path is not absolute, not handed to the player: " + gYtdlpPath);
        return {};
    }
    std::string path = WideToUtf8(gYtdlpPath);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

void SetOptions(mpv_handle* handle, HWND videoWindow)
{
    int64_t window = static_cast<int64_t>(reinterpret_cast<intptr_t>(videoWindow));
    gMpvApi.set_option(handle, "wid", MPV_FORMAT_INT64, &window);
    for (const StringOption& option : kLeadingOptions)
        gMpvApi.set_option_string(handle, option.name, option.value);
    std::string downloader = DownloaderPathForPlayer();
    if (!downloader.empty())
        gMpvApi.set_option_string(handle, "script-opts", ("ytdl_hook-ytdl_path=" + downloader).c_str());
    for (const StringOption& option : kTrailingOptions)
        gMpvApi.set_option_string(handle, option.name, option.value);
}

void ResetState()
{
    gVideoTimePos.store(0.0);
    gVideoDuration.store(0.0);
    gVideoPaused.store(true);
    gVideoIdle.store(true);
    gVideoEofReached.store(false);
    gVideoLoadsPending.store(0);
    gVideoEndArmed.store(false);
    gVideoStopped.store(false);
}

}  // namespace

void SetVideoThreadStarter(VideoThreadStarter starter) { gThreadStarter = starter ? starter : StartWithCreateThread; }

bool InitVideoEngine(HWND videoWindow)
{
    if (gMpvHandle)
        return true;
    if (!LoadVideoEngineLibrary())
        return false;
    mpv_handle* handle = gMpvApi.create();
    if (!handle) {
        LogWide(kLogTag, L"mpv_create failed");
        return false;
    }
    SetOptions(handle, videoWindow);
    int started = gMpvApi.initialize(handle);
    if (started < 0) {
        LogFormat(kLogTag, "mpv_initialize failed: %d", started);
        gMpvApi.destroy(handle);
        return false;
    }
    for (const ObservedProperty& property : kObserved)
        gMpvApi.observe_property(handle, 0, property.name, property.format);

    ResetState();
    gVideoEventsRunning.store(true);
    auto* context = new VideoEventThreadContext{handle, gVideoEventGeneration.load()};
    HANDLE thread = gThreadStarter(VideoEventThread, context);
    if (!thread) {
        // A player whose events nobody reads would never notice the end of
        // a file: better no video engine than that.
        LogFormat(kLogTag, "Event thread could not be started: 0x%08lX", static_cast<unsigned long>(GetLastError()));
        gVideoEventsRunning.store(false);
        delete context;
        gMpvApi.destroy(handle);
        return false;
    }
    gVideoEventThread = thread;
    gMpvHandle = handle;
    return true;
}

bool IsVideoEngineCreated() { return gMpvHandle != nullptr; }

void ShutdownVideoEngine()
{
    if (!gMpvHandle)
        return;
    gVideoEventsRunning.store(false);
    bool ended = true;
    if (gVideoEventThread) {
        ended = WaitForSingleObject(gVideoEventThread, kThreadEndWaitMs) == WAIT_OBJECT_0;
        CloseHandle(gVideoEventThread);
        gVideoEventThread = nullptr;
    }
    if (ended) {
        gMpvApi.terminate_destroy(gMpvHandle);
    } else {
        // The thread is still inside the library: destroying the instance
        // now would pull it out from under it. It is left to the process
        // exit, and the thread ends on its own once the wait returns.
        gVideoEventGeneration.fetch_add(1);
        LogWide(kLogTag, L"Event thread did not end in time; the player instance is left to the process exit");
    }
    gMpvHandle = nullptr;
    ResetState();
}

double GetVideoPosition() { return gVideoTimePos.load(); }
double GetVideoDuration() { return gVideoDuration.load(); }

bool IsVideoPaused() { return gMpvHandle && gVideoPaused.load() && !gVideoIdle.load(); }
bool IsVideoPlaying() { return gMpvHandle && !gVideoPaused.load() && !gVideoIdle.load(); }

std::wstring GetVideoMediaTitle()
{
    std::string title;
    if (!ReadVideoText("media-title", &title))
        return {};
    return Utf8ToWide(title);
}
