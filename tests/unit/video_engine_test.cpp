// The video engine against our stand-in player library: where the library
// is looked for and what the log says of it, the instance's options, the
// event thread's mirror of the player's state and its end-of-file command,
// and the order of shutdown.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/app_window.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "playback/video/video_engine.h"
#include "playback/video/video_events.h"
#include "foundation/window_messages.h"
#include "video_test_support.h"

using namespace video_test;

namespace {

// Counts MSG_TRACK_ENDED messages carrying kTrackEndedVideo that reach the test window. SetUp
// clears it before each test, and each end-of-file case clears it again, so every count starts
// from zero.
int gNextCommands = 0;

// Window procedure of the main test window. It counts first and then passes every message on to
// DefWindowProcW, so the window otherwise behaves like a plain window.
LRESULT CALLBACK CountingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The next item, played as the user's Next would (not left paused).
    if (message == MSG_TRACK_ENDED && wParam == kTrackEndedVideo)
        ++gNextCommands;
    return DefWindowProcW(window, message, wParam, lParam);
}

// rfind with a start position of 0 can only match at index 0, so this checks the prefix without
// searching the rest of the string. An empty prefix always matches.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
bool EndsWith(const std::string& text, const std::string& suffix)
{
    // The size check runs first so that text.size() - suffix.size() cannot wrap around when the
    // suffix is longer. For example, text "ab" with suffix "abc" returns false instead of
    // comparing from a huge offset.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Fixture for every test here. The two windows are made once per suite. Engine state is forgotten
// before and after each test, so each test begins with no library loaded and no instance.
class VideoEngine : public ::testing::Test {
protected:
    // Starts the private log before anything else so later LoggedDuring calls can capture lines.
    // It then registers the counting window class and creates the main window held in gMainWindow.
    // video_ is a child static control whose handle is passed to InitVideoEngine.
    static void SetUpTestSuite()
    {
        StartPrivateLog();
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = CountingWindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"VideoEngineTestWindow";
        RegisterClassW(&windowClass);
        gMainWindow = CreateWindowExW(0, windowClass.lpszClassName, L"Velmora", WS_OVERLAPPEDWINDOW, 0, 0, 500, 150,
                                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // A failed ASSERT here returns from this static function, so video_ stays null and the
        // tests that use it fail.
        ASSERT_NE(gMainWindow, nullptr);
        video_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | SS_BLACKRECT, 0, 0, 100, 100, gMainWindow, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    }
    // Destroying the parent window also destroys its child video_ window. Only gMainWindow is
    // reset to null.
    static void TearDownTestSuite()
    {
        DestroyWindow(gMainWindow);
        gMainWindow = nullptr;
        StopLogger();
    }
    // Before each test the engine, the yt-dlp path and the counter are cleared, so nothing set by
    // an earlier test carries over.
    void SetUp() override
    {
        ForgetVideoEngine();
        gYtdlpPath.clear();
        gNextCommands = 0;
    }
    // Resetting the thread starter keeps a hook such as FailToStart or StartAndKeep from reaching
    // the next test.
    void TearDown() override
    {
        ForgetVideoEngine();
        SetVideoThreadStarter(nullptr);
    }
    // Counts the next-item messages that reach the window while the stand-in
    // replays `script` after a load of a.mkv, up to the handling of the
    // script's last event.
    int NextCommandsFor(Standin& standin, const std::string& script, const std::string& lastEvent,
                        const std::function<void()>& during = nullptr)
    {
        // The script is prefixed with an await on loadfile, so the scripted events come only after
        // the load issued on the next line.
        standin.Script("await loadfile 1\n" + script);
        EXPECT_TRUE(LoadVideoFile(L"C:\\films\\a.mkv"));
        // The callback runs after the load and before the wait. This lets a test issue its own
        // command while the scripted events are being replayed.
        if (during)
            during();
        EXPECT_TRUE(standin.WaitHandled(lastEvent)) << lastEvent;
        // Messages queued for the window are handled only when dispatched on this thread. The
        // queue is drained here so that gNextCommands reflects them before it is returned.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        return gNextCommands;
    }
    // Child window handed to InitVideoEngine. Its handle value is what the wid option is expected
    // to carry.
    static HWND video_;
};

HWND VideoEngine::video_ = nullptr;

// ---- loading the library ---------------------------------------------------

TEST_F(VideoEngine, TheLibFolderIsSearchedFirstAndEveryAttemptIsLogged)
{
    // Only mpv-2.dll is placed in the lib folder. The first name, libmpv-2.dll, is therefore
    // absent and the second name loads, so the expected log has exactly two attempts before export
    // resolution.
    PutLibrary(L"mpv-2", L"mpv-2.dll", LibFolder());
    bool available = false;
    std::vector<std::string> log = LoggedDuring([&] { available = IsVideoEngineAvailable(); });
    std::string lib = WideToUtf8(LibFolder());
    std::vector<std::string> expected = {
        "Trying LoadLibraryExW: " + lib + "libmpv-2.dll",
        "  -> file not present at this path",
        "Trying LoadLibraryExW: " + lib + "mpv-2.dll",
        "  -> loaded OK",
        "DLL loaded, resolving exports...",
    };
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(available);
    // The load state is 1 after a successful load. The other tests show 0 after a failed search
    // and -1 when no search has happened yet.
    EXPECT_EQ(gVideoEngineLoadState, 1);
    EXPECT_EQ(gVideoEngineError, L"");
    // Non-null entries show that the exports were resolved into gMpvApi.
    EXPECT_NE(gMpvApi.error_string, nullptr);
    EXPECT_NE(gMpvApi.wait_event, nullptr);
}

TEST_F(VideoEngine, WithoutTheLibraryEveryAttemptFailsAndTheLastReasonIsKept)
{
    // Starts as true so the check proves the call returned false, rather than the value simply
    // being left untouched.
    bool available = true;
    std::vector<std::string> log = LoggedDuring([&] { available = IsVideoEngineAvailable(); });
    EXPECT_FALSE(available);
    EXPECT_EQ(gVideoEngineLoadState, 0);
    std::string lib = WideToUtf8(LibFolder());
    // Only the "Trying" lines are compared. The result lines between them contain system error
    // codes that can vary.
    std::vector<std::string> attempts;
    for (const std::string& line : log)
        if (StartsWith(line, "Trying "))
            attempts.push_back(line);
    // The four names are tried in the lib folder, then the same four names as bare names, in the
    // same order.
    std::vector<std::string> expected = {
        "Trying LoadLibraryExW: " + lib + "libmpv-2.dll", "Trying LoadLibraryExW: " + lib + "mpv-2.dll",
        "Trying LoadLibraryExW: " + lib + "mpv-1.dll",    "Trying LoadLibraryExW: " + lib + "libmpv.dll",
        "Trying LoadLibraryW (bare): libmpv-2.dll",       "Trying LoadLibraryW (bare): mpv-2.dll",
        "Trying LoadLibraryW (bare): mpv-1.dll",          "Trying LoadLibraryW (bare): libmpv.dll",
    };
    EXPECT_EQ(attempts, expected);
    std::string error = WideToUtf8(gVideoEngineError);
    // The kept error names the last attempt, the bare libmpv.dll, and the final log line repeats
    // it exactly.
    EXPECT_TRUE(StartsWith(error, "LoadLibraryW(\"libmpv.dll\") failed: ")) << error;
    EXPECT_TRUE(EndsWith(error, " (0x0000007E)")) << error;
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "All load attempts failed. Last error: " + error);

    // The answer is kept: no second search, and no video file without it.
    EXPECT_EQ(LoggedDuring([] { EXPECT_FALSE(IsVideoFile(L"C:\\films\\movie.mkv")); }), std::vector<std::string>());
}

TEST_F(VideoEngine, ALibraryLackingAnEntryPointIsFreedAndReported)
{
    // With this library in place, the lookup of mpv_error_string fails, and that failure must be
    // the last line logged.
    PutLibrary(L"without-error-string", L"libmpv-2.dll", LibFolder());
    std::vector<std::string> log = LoggedDuring([] { EXPECT_FALSE(IsVideoEngineAvailable()); });
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "GetProcAddress(\"mpv_error_string\") failed: 0x0000007F");
    std::string error = WideToUtf8(gVideoEngineError);
    EXPECT_TRUE(StartsWith(error, "GetProcAddress(\"mpv_error_string\") failed: ")) << error;
    EXPECT_TRUE(EndsWith(error, " (0x0000007F)")) << error;
    // The length check proves that some system text appears between "failed: " and the code in
    // parentheses.
    EXPECT_GT(error.size(), std::string("GetProcAddress(\"mpv_error_string\") failed:  (0x0000007F)").size())
        << "the system's text is missing";
    // The module is neither in the global nor known to the system, so a failed export lookup frees
    // the library. A later InitVideoEngine then fails as well.
    EXPECT_EQ(gMpvModule, nullptr);
    EXPECT_EQ(GetModuleHandleW((LibFolder() + L"libmpv-2.dll").c_str()), nullptr);
    EXPECT_FALSE(InitVideoEngine(video_));
}

TEST_F(VideoEngine, BareNamesComeOnlyFromTheProgramsOwnFolders)
{
    // Beside the program: found by the bare name, after the lib folder.
    PutLibrary(L"mpv-1", L"mpv-1.dll", TestFolder());
    std::vector<std::string> log = LoggedDuring([] { EXPECT_TRUE(IsVideoEngineAvailable()); });
    // Only the last seven lines are compared: the three bare attempts, their results and the
    // export line. std::min keeps the start from moving before begin() when the log is shorter
    // than seven lines.
    std::vector<std::string> tail(log.end() - std::min<size_t>(log.size(), 7), log.end());
    // Entries 1 and 3 are copied from the tail itself because their failure codes vary. Only their
    // prefix is checked afterwards.
    std::vector<std::string> expected = {
        "Trying LoadLibraryW (bare): libmpv-2.dll", tail.size() > 1 ? tail[1] : "",
        "Trying LoadLibraryW (bare): mpv-2.dll",    tail.size() > 3 ? tail[3] : "",
        "Trying LoadLibraryW (bare): mpv-1.dll",    "  -> loaded OK",
        "DLL loaded, resolving exports...",
    };
    EXPECT_EQ(tail, expected);
    EXPECT_TRUE(StartsWith(tail[1], "  -> failed: 0x")) << tail[1];
    EXPECT_TRUE(StartsWith(tail[3], "  -> failed: 0x")) << tail[3];

    // The current folder and PATH never supply it.
    struct Place {
        const char* what;
        std::wstring folder;
    };
    // Each place receives a working library under libmpv-2.dll, the first name searched. The
    // current directory is set to the cwd folder in both rounds.
    const Place places[] = {{"current folder", TestFolder() + L"cwd\\"}, {"PATH folder", TestFolder() + L"onpath\\"}};
    wchar_t savedCwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, savedCwd);
    // The buffer is sized for the largest value an environment variable can hold. The resize then
    // trims it to the length actually returned, which drops the terminator.
    std::vector<wchar_t> savedPath(32768);
    savedPath.resize(GetEnvironmentVariableW(L"PATH", savedPath.data(), DWORD(savedPath.size())));
    for (const Place& place : places) {
        // Forgetting the engine forces a fresh search in each round, because the earlier answer is
        // otherwise kept.
        ForgetVideoEngine();
        CreateDirectoryW(place.folder.c_str(), nullptr);
        PutLibrary(L"full", L"libmpv-2.dll", place.folder);
        SetCurrentDirectoryW((TestFolder() + L"cwd").c_str());
        // The place goes ahead of the saved PATH, so any search through PATH would reach it first.
        std::wstring path = place.folder + L";" + std::wstring(savedPath.begin(), savedPath.end());
        SetEnvironmentVariableW(L"PATH", path.c_str());
        EXPECT_FALSE(IsVideoEngineAvailable()) << place.what;
        EXPECT_EQ(gMpvModule, nullptr) << place.what;
        // The directory and PATH are restored inside the loop, so the next round and later tests
        // see the original values.
        SetCurrentDirectoryW(savedCwd);
        SetEnvironmentVariableW(L"PATH", std::wstring(savedPath.begin(), savedPath.end()).c_str());
        DeleteFileW((place.folder + L"libmpv-2.dll").c_str());
    }
}

TEST_F(VideoEngine, VideoFilesAreKnownByExtensionAndAudioNeverLoadsTheLibrary)
{
    PutLibrary(L"full", L"libmpv-2.dll", LibFolder());
    // An audio file is decided before the library is asked for.
    EXPECT_FALSE(IsVideoFile(L"C:\\music\\song.mp3"));
    EXPECT_EQ(gVideoEngineLoadState, -1);
    EXPECT_EQ(gMpvModule, nullptr);

    struct Case {
        const wchar_t* path;
        bool video;
    };
    // Matching ignores case (MKV, RmVb) and looks only at the final extension (a.mkv.txt), not at
    // a dot in a folder name. mp4 does not count as video, and an empty path is not video.
    const Case cases[] = {
        {L"C:\\films\\movie.MKV", true},  {L"C:\\films\\clip.mp4", false}, {L"C:\\films\\noext", false},
        {L"C:\\films.mkv\\noext", false}, {L"D:\\old\\tape.RmVb", true},   {L"E:\\cam\\00001.m2ts", true},
        {L"C:\\films\\a.mkv.txt", false}, {L"relative\\show.webm", true},  {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsVideoFile(c.path), c.video) << WideToUtf8(c.path);
    // After these cases the library has been searched for and loaded.
    EXPECT_EQ(gVideoEngineLoadState, 1);
}

// ---- the instance ----------------------------------------------------------

TEST_F(VideoEngine, OptionsAreSetInOrderWithTheWindowBeforeTheStart)
{
    PutLibrary(L"full", L"libmpv-2.dll", LibFolder());
    struct Case {
        const wchar_t* downloader;
        const char* scriptOpts;  // null: not handed over
    };
    // Only absolute downloader paths, with a drive or UNC form, reach script-opts, with
    // backslashes turned into forward slashes. Empty and relative paths leave the option out
    // entirely.
    const Case cases[] = {
        {L"D:\\Tools\\yt-dlp.exe", "ytdl_hook-ytdl_path=D:/Tools/yt-dlp.exe"},
        {L"\\\\server\\tools\\yt-dlp.exe", "ytdl_hook-ytdl_path=//server/tools/yt-dlp.exe"},
        {L"", nullptr},
        {L"tools\\yt-dlp.exe", nullptr},
        {L"yt-dlp.exe", nullptr},
    };
    for (const Case& c : cases) {
        Standin standin(L"options");
        gYtdlpPath = c.downloader;
        ASSERT_TRUE(InitVideoEngine(video_)) << WideToUtf8(c.downloader);
        EXPECT_TRUE(IsVideoEngineCreated());
        // The wid option carries the window handle as an integer and comes right after create,
        // well before initialize.
        std::vector<std::string> expected = {
            "create",
            "set_option\twid\tINT64\t" + std::to_string(reinterpret_cast<intptr_t>(video_)),
            "set_option_string\tvo\tgpu",
            "set_option_string\thwdec\tauto",
            "set_option_string\tkeep-open\tyes",
            "set_option_string\tinput-default-bindings\tno",
            "set_option_string\tinput-vo-keyboard\tno",
            "set_option_string\tosd-level\t1",
            "set_option_string\tytdl\tyes",
            "set_option_string\tytdl-raw-options\tignore-config=",
        };
        if (c.scriptOpts)
            expected.push_back(std::string("set_option_string\tscript-opts\t") + c.scriptOpts);
        // These calls follow whether or not script-opts was set. After initialize, five properties
        // are observed, each with reply id 0.
        for (const char* line :
             {"set_option_string\tcache\tyes", "set_option_string\tdemuxer-max-bytes\t150MiB",
              "set_option_string\tsub-auto\tfuzzy", "initialize", "observe_property\t0\ttime-pos\tDOUBLE",
              "observe_property\t0\tduration\tDOUBLE", "observe_property\t0\tpause\tFLAG",
              "observe_property\t0\tidle-active\tFLAG", "observe_property\t0\teof-reached\tFLAG"})
            expected.push_back(line);
        EXPECT_EQ(standin.CallsBesidesWaits(), expected) << WideToUtf8(c.downloader);
        // A second start finds the instance there.
        EXPECT_EQ(standin.CallsDuring([&] { EXPECT_TRUE(InitVideoEngine(video_)); }), std::vector<std::string>());
        // Each case shuts down so that the next Standin sees a fresh create.
        ShutdownVideoEngine();
    }
}

// Thread starter that fails the way CreateThread does, returning null with a last error set. It
// exercises the engine's path for an event thread that cannot start.
HANDLE FailToStart(LPTHREAD_START_ROUTINE, void*)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

TEST_F(VideoEngine, AFailedStartLeavesNoInstanceBehind)
{
    struct Case {
        const wchar_t* variant;
        bool threadFails;
        const char* lastCall;
    };
    // When create fails, create is the last call because there is nothing to destroy. When
    // initialize fails or the thread cannot start, the instance ends with plain destroy and never
    // with terminate_destroy.
    const Case cases[] = {
        {L"create-fails", false, "create"},
        {L"initialize-fails", false, "destroy"},
        // Events nobody reads would leave the end of every file unnoticed.
        {L"full", true, "destroy"},
    };
    for (const Case& c : cases) {
        // Each case forgets the engine so that its own library variant is searched for and loaded
        // anew.
        ForgetVideoEngine();
        PutLibrary(c.variant, L"libmpv-2.dll", LibFolder());
        SetVideoThreadStarter(c.threadFails ? FailToStart : nullptr);
        Standin standin(L"failed-start");
        EXPECT_FALSE(InitVideoEngine(video_)) << WideToUtf8(c.variant);
        EXPECT_FALSE(IsVideoEngineCreated());
        EXPECT_FALSE(gVideoEventsRunning.load());
        std::vector<std::string> calls = standin.Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), c.lastCall) << WideToUtf8(c.variant);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "terminate_destroy"), 0);
        // No wait_event call at all shows that no event thread ever ran.
        for (const std::string& call : calls)
            EXPECT_FALSE(StartsWith(call, "wait_event")) << WideToUtf8(c.variant);
        // Nothing is left to shut down.
        EXPECT_EQ(standin.CallsDuring(ShutdownVideoEngine), std::vector<std::string>());
    }
}

// ---- events ----------------------------------------------------------------

TEST_F(VideoEngine, TheEventThreadMirrorsTimeDurationPauseAndIdle)
{
    PutLibrary(L"full", L"libmpv-2.dll", LibFolder());
    Standin standin(L"mirror");
    ASSERT_TRUE(InitVideoEngine(video_));
    // Before any property event arrives, the mirror reports neither playing nor paused.
    EXPECT_FALSE(IsVideoPlaying());
    EXPECT_FALSE(IsVideoPaused());

    // After these four events, playing requires pause to be false and idle-active to be false. The
    // later steps flip each of them in turn.
    standin.Script(
        "event property time-pos DOUBLE 12.5\n"
        "event property duration DOUBLE 93.25\n"
        "event property pause FLAG 0\n"
        "event property idle-active FLAG 0\n");
    ASSERT_TRUE(standin.WaitHandled("event property idle-active FLAG 0"));
    // The exact comparison holds because 12.5 and 93.25 are exactly representable as doubles.
    EXPECT_EQ(GetVideoPosition(), 12.5);
    EXPECT_EQ(GetVideoDuration(), 93.25);
    EXPECT_TRUE(IsVideoPlaying());
    EXPECT_FALSE(IsVideoPaused());

    standin.Script("event property pause FLAG 1\n");
    ASSERT_TRUE(standin.WaitHandled("event property pause FLAG 1"));
    EXPECT_TRUE(IsVideoPaused());
    EXPECT_FALSE(IsVideoPlaying());

    // A value in another format than observed, or without data, changes nothing.
    standin.Script(
        "event property time-pos STRING 99\n"
        "event property-nodata duration DOUBLE\n"
        "event property pause INT64 0\n");
    ASSERT_TRUE(standin.WaitHandled("event property pause INT64 0"));
    EXPECT_EQ(GetVideoPosition(), 12.5);
    EXPECT_EQ(GetVideoDuration(), 93.25);
    EXPECT_TRUE(IsVideoPaused());

    // Idle: neither playing nor paused.
    standin.Script("event property idle-active FLAG 1\n");
    ASSERT_TRUE(standin.WaitHandled("event property idle-active FLAG 1"));
    EXPECT_FALSE(IsVideoPlaying());
    EXPECT_FALSE(IsVideoPaused());

    // The player's own shutdown ends the thread; the instance still goes.
    standin.Script("event shutdown\n");
    // The thread must stop on its own before ShutdownVideoEngine runs, and shutdown still ends
    // with terminate_destroy.
    ASSERT_TRUE(player_test::WaitFor([] { return !gVideoEventsRunning.load(); }));
    ShutdownVideoEngine();
    EXPECT_EQ(standin.CallsBesidesWaits().back(), "terminate_destroy");
}

TEST_F(VideoEngine, TheEndOfAFilePostsNextExactlyOnce)
{
    PutLibrary(L"full", L"libmpv-2.dll", LibFolder());
    struct Case {
        const char* what;
        const char* script;
        int nextCommands;
    };
    // A Next follows eof-reached true or end-file 0, and only once when both arrive for the same
    // file. The reasons in the stopped, failed and quit cases post nothing. The trailing time-pos
    // event is the marker waited on, so all end handling has finished before counting.
    const Case cases[] = {
        {"eof-reached", "event start-file\nevent property eof-reached FLAG 1\nevent property time-pos DOUBLE 1\n", 1},
        {"eof-reached and end-file",
         "event start-file\nevent property eof-reached FLAG 1\nevent end-file 0\nevent property time-pos DOUBLE 1\n",
         1},
        {"end-file at the end", "event start-file\nevent end-file 0\nevent property time-pos DOUBLE 1\n", 1},
        {"eof-reached false", "event start-file\nevent property eof-reached FLAG 0\nevent property time-pos DOUBLE 1\n",
         0},
        {"stopped", "event start-file\nevent end-file 2\nevent property time-pos DOUBLE 1\n", 0},
        {"failed", "event start-file\nevent end-file 4\nevent property time-pos DOUBLE 1\n", 0},
        {"quit", "event start-file\nevent end-file 3\nevent property time-pos DOUBLE 1\n", 0},
    };
    for (const Case& c : cases) {
        Standin standin(L"end-of-file");
        // Reset for each case because NextCommandsFor returns the running counter, not a count for
        // one call.
        gNextCommands = 0;
        ASSERT_TRUE(InitVideoEngine(video_));
        EXPECT_EQ(NextCommandsFor(standin, c.script, "event property time-pos DOUBLE 1"), c.nextCommands) << c.what;
        ShutdownVideoEngine();
    }
}

TEST_F(VideoEngine, AnEndReportedAfterTheUsersOwnNextOrStopSkipsNothing)
{
    PutLibrary(L"full", L"libmpv-2.dll", LibFolder());
    {
        // The user loads b.mkv at once while a.mkv ends: the player reports
        // a.mkv's start and end before b.mkv starts.
        Standin standin(L"late-end");
        ASSERT_TRUE(InitVideoEngine(video_));
        // The script waits for the second load, issued by the during callback, before it reports
        // a.mkv's start and end. A Next posted for that late end would skip b.mkv.
        std::string script =
            "await loadfile 2\n"
            "event start-file\n"
            "event property eof-reached FLAG 1\n"
            "event end-file 0\n"
            "event start-file\n"
            "event property time-pos DOUBLE 1\n";
        EXPECT_EQ(NextCommandsFor(standin, script, "event property time-pos DOUBLE 1",
                                  [] { EXPECT_TRUE(LoadVideoFile(L"C:\\films\\b.mkv")); }),
                  0);
        // b.mkv's own end is told.
        standin.Script("event property eof-reached FLAG 1\n");
        ASSERT_TRUE(standin.WaitHandled("event property eof-reached FLAG 1"));
        // b.mkv's own end, reported after its start, does produce one Next.
        EXPECT_TRUE(player_test::WaitFor([] { return gNextCommands == 1; }));
        ShutdownVideoEngine();
    }
    {
        Standin standin(L"late-end-after-stop");
        gNextCommands = 0;
        ASSERT_TRUE(InitVideoEngine(video_));
        // The end is reported only after the user's stop, so it must not post a Next.
        std::string script =
            "event start-file\n"
            "await stop 1\n"
            "event property eof-reached FLAG 1\n"
            "event property time-pos DOUBLE 1\n";
        EXPECT_EQ(NextCommandsFor(standin, script, "event property time-pos DOUBLE 1", [] { StopVideo(); }), 0);
        ShutdownVideoEngine();
    }
}

// ---- shutdown --------------------------------------------------------------

TEST_F(VideoEngine, ShutdownEndsTheThreadBeforeDestroyingAndResetsTheState)
{
    PutLibrary(L"full", L"libmpv-2.dll", LibFolder());
    Standin standin(L"shutdown");
    // Without an instance: nothing at all.
    EXPECT_EQ(standin.CallsDuring(ShutdownVideoEngine), std::vector<std::string>());

    ASSERT_TRUE(InitVideoEngine(video_));
    standin.Script(
        "event property time-pos DOUBLE 5\n"
        "event property duration DOUBLE 10\n"
        "event property pause FLAG 0\n"
        "event property idle-active FLAG 0\n");
    ASSERT_TRUE(standin.WaitHandled("event property idle-active FLAG 0"));
    ASSERT_TRUE(IsVideoPlaying());
    ShutdownVideoEngine();

    std::vector<std::string> calls = standin.Calls();
    // terminate_destroy must be the very last call, and a wait_event with a 0.1 timeout must come
    // just before it. This shows the thread's final wait ended before the instance was destroyed.
    size_t destroyed = standin.IndexOf("terminate_destroy");
    ASSERT_NE(destroyed, std::string::npos);
    EXPECT_EQ(destroyed, calls.size() - 1) << "a call after the instance was destroyed: " << calls.back();
    EXPECT_TRUE(StartsWith(calls[destroyed - 1], "wait_event\t0.1")) << calls[destroyed - 1];
    EXPECT_FALSE(IsVideoEngineCreated());
    EXPECT_EQ(gVideoEventThread, nullptr);
    EXPECT_FALSE(gVideoEventsRunning.load());
    // Shutdown also clears the mirrored position, duration, pause and playing state.
    EXPECT_EQ(GetVideoPosition(), 0.0);
    EXPECT_EQ(GetVideoDuration(), 0.0);
    EXPECT_FALSE(IsVideoPaused());
    EXPECT_FALSE(IsVideoPlaying());
    // The library stays loaded; a new instance can be made.
    EXPECT_NE(gMpvModule, nullptr);
    EXPECT_TRUE(InitVideoEngine(video_));
}

// Duplicate of the event thread's handle. The test can still wait on the thread after the engine
// has given up on it.
HANDLE gStartedThread = nullptr;

// Starts the thread as a normal start would and duplicates its handle with the same access. The
// engine gets the original handle.
HANDLE StartAndKeep(LPTHREAD_START_ROUTINE routine, void* parameter)
{
    HANDLE thread = CreateThread(nullptr, 0, routine, parameter, 0, nullptr);
    if (thread)
        DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &gStartedThread, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
    return thread;
}

TEST_F(VideoEngine, AHungLibraryNeitherHoldsUpShutdownNorIsDestroyedUnderItsThread)
{
    PutLibrary(L"full", L"libmpv-2.dll", LibFolder());
    SetVideoThreadStarter(StartAndKeep);
    Standin standin(L"hung");
    ASSERT_TRUE(InitVideoEngine(video_));
    // The script makes the library block, and the test waits until the hang is recorded. The event
    // thread is therefore inside a library call when shutdown begins.
    standin.Script("hang 4500\n");
    ASSERT_TRUE(player_test::WaitFor([&] { return standin.IndexOf("hang\t4500") != std::string::npos; }));

    // Shutdown gives up on the stuck thread, logs one line, reports no instance, and makes no
    // terminate_destroy call under that thread.
    std::vector<std::string> log = LoggedDuring(ShutdownVideoEngine);
    EXPECT_FALSE(IsVideoEngineCreated());
    EXPECT_EQ(standin.IndexOf("terminate_destroy"), std::string::npos);
    EXPECT_EQ(log, std::vector<std::string>{
                       "Event thread did not end in time; the player instance is left to the process exit"});

    // Once the library answers, the thread ends by itself and never waits
    // on the instance again.
    ASSERT_NE(gStartedThread, nullptr);
    // Fifteen seconds leaves ample margin beyond the scripted hang.
    EXPECT_EQ(WaitForSingleObject(gStartedThread, 15000), WAIT_OBJECT_0);
    CloseHandle(gStartedThread);
    gStartedThread = nullptr;
    std::vector<std::string> calls = standin.Calls();
    // The hang is the last recorded call, and no wait came after destroy. Once the thread returns
    // from the library, it makes no further call on the instance.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "wait_event\tafter destroy"), 0);
    EXPECT_TRUE(StartsWith(calls.back(), "hang\t")) << calls.back();
}

}  // namespace
