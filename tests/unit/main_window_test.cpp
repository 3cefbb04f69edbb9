// uses: desktop_and_sink
// The real main window procedure on a real window: what its creation brings
// up and starts, what its destruction saves and takes down, the batching of
// handed-over files, and the keys, mouse and hotkeys it turns into commands.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/database.h"
#include "foundation/profile.h"
#include "foundation/settings_file.h"
#include "foundation/settings.h"
#include "platform/audio/audio_library.h"
#include "playback/recording.h"
#include "playback/video/video_engine.h"
#include "player_test_support.h"
#include "shell/app.h"
#include "shell/fullscreen.h"
#include "shell/hotkeys.h"
#include "shell/command_ids.h"
#include "shell/main_window.h"
#include "shell/status_bar.h"
#include "shell/tray.h"

using namespace player_test;

namespace {

constexpr wchar_t kClass[] = L"MainWindowTestClass";

std::wstring StatusPart(int part)
{
    wchar_t text[256] = {};
    SendMessageW(gStatusBar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text));
    return text;
}

bool SaidSomething(const std::string& text)
{
    for (const std::string& said : SaidSoFar())
        if (said == text)
            return true;
    return false;
}

// The save a change asked for (a moment later) is called off, so that what
// a test finds in the settings file was written by what it tests.
void CallOffPendingSave(HWND window)
{
    MSG queued;
    while (PeekMessageW(&queued, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&queued);
    KillTimer(window, TIMER_SAVE_STATE);
}

// A seek in what plays, and where it can be when its place is saved later:
// at the seek's place or on from there by as long as has passed since, however
// slowly a loaded machine got to the save (step: the engine's own leeway).
class SeekWhilePlaying {
public:
    explicit SeekWhilePlaying(double seconds) : seconds_(seconds) { SeekTo(seconds); }
    ::testing::AssertionResult Holds(double saved) const
    {
        constexpr double kStep = 0.6;
        double passed = std::chrono::duration<double>(std::chrono::steady_clock::now() - since_).count();
        if (saved >= seconds_ - kStep && saved <= seconds_ + passed + kStep)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "saved " << saved << " s, played from " << seconds_ << " s for at most " << passed << " s";
    }

private:
    double seconds_;
    std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
};

LRESULT HandOver(HWND window, ULONG_PTR kind, const std::wstring& path)
{
    COPYDATASTRUCT data{kind, DWORD((path.size() + 1) * sizeof(wchar_t)), const_cast<wchar_t*>(path.c_str())};
    return SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

class MainWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RegisterMainWindowTestClass(kClass, MainWindowProc);
        for (const wchar_t* name : {L"a.wav", L"b.wav", L"c.wav"})
            tracks_.push_back(WriteFixture(std::wstring(L"music\\") + name, Wav(8000, 1, 12.0)));
        long_ = WriteFixture(L"long.wav", Wav(8000, 1, 65.0));  // resume positions need a minute
        list_ = WriteFixture(L"list.m3u", Utf8(L"#EXTM3U\r\n" + tracks_[2] + L"\r\n" + tracks_[0] + L"\r\n"));
    }
    void SetUp() override
    {
        SetPlayerMessageBoxHook(SwallowBox);
        ReplacePlaylist({});
        gPendingFiles.clear();
        SetCurrentIndex(-1);
        gLoadFolder = false;
        gDisableBatchDelay = false;
        gBringToFront = false;
        gRememberState = true;
        gRememberPosMinutes = 1;
        gMinimizeToTray = false;
        gFullscreen = false;
        gVideoShown = false;
    }
    void TearDown() override
    {
        gFullscreen = false;
        gVideoShown = false;
        if (window_ && IsWindow(window_))
            DestroyWindow(window_);
        MSG quit;
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        ReplacePlaylist({});
        gPendingFiles.clear();
        SetPlayerMessageBoxHook(nullptr);
    }
    HWND Create()
    {
        window_ = CreateWindowExW(0, kClass, L"Velmora", WS_OVERLAPPEDWINDOW, 0, 0, 500, 150, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        return window_;
    }
    // The command id posted by the message, 0 when none (not dispatched).
    int PostedBy(UINT message, WPARAM wParam, LPARAM lParam = 0)
    {
        MSG posted;
        while (PeekMessageW(&posted, window_, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
        }
        SendMessageW(window_, message, wParam, lParam);
        if (!PeekMessageW(&posted, window_, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            return 0;
        return LOWORD(posted.wParam);
    }
    HWND window_ = nullptr;
    static std::vector<std::wstring> tracks_;
    static std::wstring list_;
    static std::wstring long_;
};

std::vector<std::wstring> MainWindow::tracks_;
std::wstring MainWindow::list_;
std::wstring MainWindow::long_;

}  // namespace

TEST_F(MainWindow, CreationBringsTheServicesUpAndPlaysTheFirstItem)
{
    ReplacePlaylist({tracks_[1], tracks_[2]});
    DWORD before = GetTickCount();
    ASSERT_NE(Create(), nullptr);
    EXPECT_EQ(gMainWindow, window_);
    EXPECT_TRUE(gWindowCreatedTick - before <= GetTickCount() - before);

    // Status bar and the hidden black video window, children of the window.
    ASSERT_NE(gStatusBar, nullptr);
    EXPECT_EQ(GetParent(gStatusBar), window_);
    ASSERT_NE(gVideoWindow, nullptr);
    EXPECT_EQ(GetParent(gVideoWindow), window_);
    EXPECT_EQ(DWORD(GetWindowLongW(gVideoWindow, GWL_STYLE)) & 0x44000004u, 0x44000004u);
    EXPECT_FALSE(IsWindowVisible(gVideoWindow));

    // The engine plays the first item; the database and the speech queue work.
    EXPECT_EQ(gCurrentIndex, 0);
    ASSERT_NE(gOutputStream, 0u);
    EXPECT_EQ(BASS_ChannelIsActive(gOutputStream), DWORD(BASS_ACTIVE_PLAYING));
    int bookmark = DbInsertBookmark(tracks_[1], 1.0);
    EXPECT_GE(bookmark, 0);
    DbDeleteBookmark(bookmark);
    SpeakWide(L"Window is up", true);
    EXPECT_TRUE(WaitFor([] { return SaidSomething("Window is up"); }));

    // TIMER_STATUS refreshes the elapsed time by itself while it plays.
    std::wstring first = StatusPart(0);
    EXPECT_TRUE(WaitFor([&] { return StatusPart(0) != first; }, 5000)) << "status stayed " << Utf8(first);
    // Both repeating timers exist (KillTimer tells), then run on.
    EXPECT_TRUE(KillTimer(window_, TIMER_STATUS));
    EXPECT_TRUE(KillTimer(window_, TIMER_SCHEDULER));
    EXPECT_FALSE(KillTimer(window_, TIMER_BATCH_OPEN));
}

TEST_F(MainWindow, LoadFolderTurnsOneFileIntoItsFolder)
{
    gLoadFolder = true;
    ReplacePlaylist({tracks_[1]});
    ASSERT_NE(Create(), nullptr);
    EXPECT_EQ(gPlaylist, tracks_);
    EXPECT_EQ(gCurrentIndex, 1);
    EXPECT_NE(gOutputStream, 0u);
}

TEST_F(MainWindow, DestructionSavesTheStateBeforeTakingTheServicesDown)
{
    ReplacePlaylist({long_, tracks_[1]});
    ASSERT_NE(Create(), nullptr);
    ASSERT_NE(gOutputStream, 0u);
    SeekWhilePlaying seek(40.0);
    gVolume = 0.37f;
    std::wstring settings = ResolveSettingsPath();
    DestroyWindow(window_);
    EXPECT_FALSE(IsWindow(window_));
    MSG quit{};
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 0u);

    // Saved while the engine still knew the position.
    EXPECT_EQ(ProfileGetString(L"State", L"TrackCount", L"", 64, settings), L"2");
    EXPECT_EQ(ProfileGetString(L"State", L"CurrentTrack", L"", 64, settings), L"0");
    EXPECT_EQ(ProfileGetString(L"State", L"LastFile", L"", 512, settings), long_);
    EXPECT_TRUE(seek.Holds(_wtof(ProfileGetString(L"State", L"LastPosition", L"0", 64, settings).c_str())));
    EXPECT_EQ(ProfileGetString(L"Playback", L"Volume", L"", 64, settings), L"37");
    // The database is closed, after the resume position went into it.
    EXPECT_LT(DbInsertBookmark(long_, 1.0), 0);
    ASSERT_TRUE(DbOpen());
    EXPECT_TRUE(seek.Holds(DbGetFilePosition(long_)));
    DbClose();
    // The engine and the speech queue are down.
    EXPECT_EQ(BASS_StreamCreateFile(FALSE, long_.c_str(), 0, 0, BASS_UNICODE), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    size_t said = SaidSoFar().size();
    SpeakWide(L"After the end", true);
    SpeakQueued();
    EXPECT_EQ(SaidSoFar().size(), said);
    gVolume = 1.0f;
}

// Windows ending the session never destroys the window: the end of the
// session saves what the shutdown would (and an end called off, nothing).
TEST_F(MainWindow, TheEndOfTheSessionSavesWhatTheShutdownWould)
{
    ReplacePlaylist({long_, tracks_[1]});
    ASSERT_NE(Create(), nullptr);
    ASSERT_NE(gOutputStream, 0u);
    std::wstring settings = ResolveSettingsPath();
    CallOffPendingSave(window_);
    SeekWhilePlaying seek(42.0);
    gVolume = 0.41f;
    EXPECT_EQ(SendMessageW(window_, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    SendMessageW(window_, WM_ENDSESSION, FALSE, 0);
    EXPECT_NE(ProfileGetString(L"Playback", L"Volume", L"", 64, settings), L"41") << "the end was called off";
    int bookmark = DbInsertBookmark(long_, 1.0);
    EXPECT_GE(bookmark, 0) << "the database stays open";
    DbDeleteBookmark(bookmark);

    SendMessageW(window_, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_TRUE(IsWindow(window_));
    EXPECT_EQ(ProfileGetString(L"State", L"LastFile", L"", 512, settings), long_);
    EXPECT_TRUE(seek.Holds(_wtof(ProfileGetString(L"State", L"LastPosition", L"0", 64, settings).c_str())));
    EXPECT_EQ(ProfileGetString(L"Playback", L"Volume", L"", 64, settings), L"41");
    EXPECT_LT(DbInsertBookmark(long_, 1.0), 0) << "the database is closed";
    ASSERT_TRUE(DbOpen());
    EXPECT_TRUE(seek.Holds(DbGetFilePosition(long_)));
    gVolume = 1.0f;
}

// A recording's drive stalls as the session ends: what the end saves is
// saved first, and the end then waits for the recording's file, which the
// ending of the process would cut off.
TEST_F(MainWindow, TheEndOfTheSessionFinishesARecordingsFileAfterTheSaves)
{
    ReplacePlaylist({long_});
    ASSERT_NE(Create(), nullptr);
    ASSERT_NE(gOutputStream, 0u);
    const std::wstring folder = TestFolder() + L"session-recordings";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring file = folder + L"\\take.wav";
    DeleteFileW(file.c_str());
    gRecordingPath = folder;
    gRecordingTemplate = L"take";
    gRecordingFormat = 0;
    ToggleRecording();
    ASSERT_TRUE(gRecording);
    ASSERT_TRUE(WaitFor([&] { return test_files::ReadBytes(file).size() > 8000 * 2; }, 10000));
    const std::wstring settings = ResolveSettingsPath();
    CallOffPendingSave(window_);
    DeleteFileW(settings.c_str());
    velmora::audio::SetEncoderWritesStalledForTests(true);
    // The drive answers again a second after the settings were saved.
    std::atomic<bool> answering{false};
    std::thread drive([&] {
        audio_test::WaitFor([&] { return GetFileAttributesW(settings.c_str()) != INVALID_FILE_ATTRIBUTES; }, 10000);
        Sleep(1000);
        answering = true;
        velmora::audio::SetEncoderWritesStalledForTests(false);
    });
    SendMessageW(window_, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_TRUE(answering.load()) << "the end did not wait for the drive";
    drive.join();
    // On return the file's sizes are final.
    const std::string bytes = test_files::ReadBytes(file);
    ASSERT_GT(bytes.size(), 44u);
    auto le32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    const size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    EXPECT_EQ(le32(4), bytes.size() - 8);
    EXPECT_EQ(le32(data + 4), bytes.size() - data - 8);
    ASSERT_TRUE(DbOpen());
}

// While something plays its place is saved every so often (the test sends
// the timer's message): the resume position and [State] LastPosition. A
// place that stands still is not written again.
TEST_F(MainWindow, ThePlaceOfWhatPlaysIsSavedEverySoOften)
{
    ReplacePlaylist({long_});
    ASSERT_NE(Create(), nullptr);
    ASSERT_NE(gOutputStream, 0u);
    EXPECT_TRUE(KillTimer(window_, TIMER_SAVE_PLACE)) << "the timer runs";
    std::wstring settings = ResolveSettingsPath();
    CallOffPendingSave(window_);
    for (double place : {30.0, 50.0}) {
        SeekWhilePlaying seek(place);
        SendMessageW(window_, WM_TIMER, TIMER_SAVE_PLACE, 0);
        EXPECT_TRUE(seek.Holds(_wtof(ProfileGetString(L"State", L"LastPosition", L"0", 64, settings).c_str())));
        EXPECT_TRUE(seek.Holds(DbGetFilePosition(long_)));
    }
    PausePlayback();
    SendMessageW(window_, WM_TIMER, TIMER_SAVE_PLACE, 0);
    ASSERT_TRUE(DeleteFileW(settings.c_str()));
    SendMessageW(window_, WM_TIMER, TIMER_SAVE_PLACE, 0);
    EXPECT_EQ(GetFileAttributesW(settings.c_str()), INVALID_FILE_ATTRIBUTES) << "paused, nothing was written";
}

TEST_F(MainWindow, HandedOverFilesJoinTheStartOrReplaceThePlaylistInOneBatch)
{
    ReplacePlaylist({tracks_[0]});
    ASSERT_NE(Create(), nullptr);
    // Within 300 ms of the creation: later starts join the first playlist.
    gWindowCreatedTick = GetTickCount();
    EXPECT_EQ(HandOver(window_, COPYDATA_FIRST_FILE, tracks_[1]), TRUE);
    EXPECT_EQ(gPlaylist, (std::vector<std::wstring>{tracks_[0], tracks_[1]}));
    EXPECT_TRUE(gPendingFiles.empty());

    // A window that has run for a minute: one batch, 300 ms after the last file.
    gWindowCreatedTick = GetTickCount() - 60000;
    EXPECT_EQ(HandOver(window_, COPYDATA_FIRST_FILE, tracks_[2]), TRUE);
    WaitFor([] { return false; }, 150);
    EXPECT_EQ(HandOver(window_, COPYDATA_NEXT_FILE, TestFolder() + L"missing.wav"), TRUE);  // ignored
    EXPECT_EQ(HandOver(window_, 3, tracks_[0]), TRUE);                                      // not a hand-over
    EXPECT_EQ(HandOver(window_, COPYDATA_NEXT_FILE, list_), TRUE);                          // expanded
    DWORD last = GetTickCount();
    EXPECT_EQ(gPendingFiles, (std::vector<std::wstring>{tracks_[2], tracks_[2], tracks_[0]}));
    EXPECT_EQ(gPlaylist.size(), 2u);
    ASSERT_TRUE(WaitFor([] { return gPendingFiles.empty() && gPlaylist.size() == 3; }, 5000));
    EXPECT_GE(GetTickCount() - last, 250u) << "the batch waits for the last file";
    EXPECT_EQ(gPlaylist, (std::vector<std::wstring>{tracks_[2], tracks_[2], tracks_[0]}));
    EXPECT_EQ(gCurrentIndex, 0);
    EXPECT_EQ(BASS_ChannelIsActive(gOutputStream), DWORD(BASS_ACTIVE_PLAYING));

    // Without the delay, and with LoadFolder and one file: its folder.
    gDisableBatchDelay = true;
    gLoadFolder = true;
    EXPECT_EQ(HandOver(window_, COPYDATA_FIRST_FILE, tracks_[1]), TRUE);
    ASSERT_TRUE(WaitFor([] { return gPendingFiles.empty() && gCurrentIndex == 1; }, 2000));
    EXPECT_EQ(gPlaylist, tracks_);
}

TEST_F(MainWindow, KeysMouseAndHotkeysPostTheirCommands)
{
    ASSERT_NE(Create(), nullptr);
    struct Case {
        UINT message;
        WPARAM wParam;
        bool video;
        bool fullscreen;
        int command;
    } const cases[] = {
        {WM_KEYDOWN, VK_F11, true, false, IDM_FULLSCREEN},
        {WM_KEYDOWN, VK_F11, false, false, 0},
        {WM_KEYDOWN, VK_ESCAPE, true, true, IDM_FULLSCREEN},
        {WM_KEYDOWN, VK_ESCAPE, true, false, 0},
        {WM_KEYDOWN, 'B', true, false, 0},  // the accelerators belong to the message loop
        {WM_LBUTTONDBLCLK, 0, true, false, IDM_FULLSCREEN},
        {WM_LBUTTONDBLCLK, 0, false, false, 0},
        {WM_HOTKEY, 0x7F00, false, false, IDM_PLAY_PAUSE},
        {WM_HOTKEY, 0x7F01, false, false, IDM_STOP},
        {WM_HOTKEY, 0x7F02, false, false, IDM_PREVIOUS},
        {WM_HOTKEY, 0x7F03, false, false, IDM_NEXT},
        {WM_HOTKEY, 0x1234, false, false, 0},
        {WM_HOTKEY, 0x55, false, false, IDM_SHUFFLE},  // a binding to Toggle Shuffle
        {WM_HOTKEY, 0x56, false, false, IDM_MUTE},     // the first binding with its id
    };
    gHotkeys = {{0x55, MOD_CONTROL, 'Q', 36}, {0x56, MOD_CONTROL, 'W', 38}, {0x56, MOD_CONTROL, 'E', 0}};
    for (const Case& c : cases) {
        gVideoShown = c.video;
        gFullscreen = c.fullscreen;
        EXPECT_EQ(PostedBy(c.message, c.wParam), c.command) << c.message << " " << c.wParam;
    }
    gVideoShown = false;
    gHotkeys.clear();

    // A mouse move in full screen restarts the timer that hides the cursor.
    gFullscreen = false;
    SendMessageW(window_, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    EXPECT_FALSE(KillTimer(window_, TIMER_HIDE_CURSOR));
    gFullscreen = true;
    SendMessageW(window_, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    EXPECT_TRUE(KillTimer(window_, TIMER_HIDE_CURSOR));
    while (ShowCursor(TRUE) < 0) {
    }
    gFullscreen = false;

    // A resize lays the video window over the client area above the status
    // bar (whose height counts only while it is visible).
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    SetWindowPos(window_, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER);
    RECT client{}, video{}, bar{};
    GetClientRect(window_, &client);
    GetWindowRect(gVideoWindow, &video);
    GetWindowRect(gStatusBar, &bar);
    EXPECT_EQ(video.right - video.left, client.right);
    EXPECT_EQ(video.bottom - video.top, client.bottom - (bar.bottom - bar.top));
}

TEST_F(MainWindow, MinimisingGoesToTheTrayOnlyWithMinimizeToTrayAndTheIconGoesAtExit)
{
    ASSERT_NE(Create(), nullptr);
    ShowWindow(window_, SW_SHOWNORMAL);
    gMinimizeToTray = false;
    ShowWindow(window_, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(window_));
    EXPECT_TRUE(IsWindowVisible(window_));
    EXPECT_FALSE(gTrayIconShown);

    ShowWindow(window_, SW_RESTORE);
    gMinimizeToTray = true;
    ShowWindow(window_, SW_MINIMIZE);
    EXPECT_FALSE(IsWindowVisible(window_));
    EXPECT_TRUE(gTrayIconShown);

    DestroyWindow(window_);
    EXPECT_FALSE(gTrayIconShown);
}
