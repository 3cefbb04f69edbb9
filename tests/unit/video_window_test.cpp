// uses: desktop_and_sink, resources
// Video in the real main window on the desktop, with the program's own
// menu: opening a video file through the stand-in player library, full
// screen entered and left by its keys with the window, the menu (translated,
// shuffle mark current) and the status bar restored, full screen left when
// audio takes over, the next item at the end of a video (never one whose
// end came after the user opened another item), a video the player
// refuses leaving no video window once a song plays, and a video file
// refused without the library while audio plays on.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <set>

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "foundation/window_messages.h"
#include "platform/audio/audio_library.h"
#include "playback/open_errors.h"
#include "playback/playlist.h"
#include "playback/transport.h"
#include "player_test_support.h"
#include "resources/resource.h"
#include "shell/command_ids.h"
#include "shell/commands.h"
#include "shell/fullscreen.h"
#include "shell/main_window.h"
#include "shell/status_bar.h"
#include "video_test_support.h"

using namespace player_test;
using video_test::Standin;

namespace {

constexpr wchar_t kClass[] = L"VideoWindowTestClass";
constexpr LONG kFrameStyles = WS_CAPTION | WS_THICKFRAME | WS_SYSMENU;

std::vector<std::wstring> gBoxes;
int CaptureBox(const std::wstring& text, UINT)
{
    gBoxes.push_back(text);
    return IDOK;
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::wstring TopCaption(HMENU menu, int position)
{
    wchar_t text[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
    return text;
}

class VideoWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RegisterMainWindowTestClass(kClass, MainWindowProc);
        film_ = WriteFixture(L"film.mkv", "not decoded by the stand-in");
        sequel_ = WriteFixture(L"sequel.mkv", "not decoded either");
        song_ = WriteFixture(L"song.wav", Wav(8000, 1, 20.0));
    }
    void SetUp() override
    {
        SetPlayerMessageBoxHook(CaptureBox);
        gBoxes.clear();
        video_test::ForgetVideoEngine();
        video_test::PutLibrary(L"full", L"libmpv-2.dll", video_test::LibFolder());
        ReplacePlaylist({});
        gShuffle = false;
        gRememberState = false;
    }
    void TearDown() override
    {
        if (window_ && IsWindow(window_))
            DestroyWindow(window_);
        MSG quit;
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        SetUiLanguage("en");
        gFullscreen = false;
        gAutoAdvance = true;
        gVideoShown = false;
        gMediaKind = MEDIA_NONE;
        ReplacePlaylist({});
        video_test::ForgetVideoEngine();
        SetPlayerMessageBoxHook(nullptr);
    }
    HWND Create()
    {
        HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAIN_MENU));
        EXPECT_NE(menu, nullptr);
        window_ = CreateWindowExW(0, kClass, L"Velmora", WS_OVERLAPPEDWINDOW, 40, 30, 500, 150, nullptr, menu,
                                  GetModuleHandleW(nullptr), nullptr);
        ShowWindow(window_, SW_SHOW);
        return window_;
    }
    void Play(const std::vector<std::wstring>& entries)
    {
        ReplacePlaylist(entries);
        PlayPlaylistItem(0, true);
        WaitFor([] { return false; }, 50);  // the layout and title messages
    }
    bool Key(WPARAM key)
    {
        SendMessageW(window_, WM_KEYDOWN, key, 0);
        bool before = gFullscreen;
        return WaitFor([&] { return gFullscreen != before; }, 2000);
    }
    HWND window_ = nullptr;
    static std::wstring film_, sequel_, song_;
};

std::wstring VideoWindow::film_;
std::wstring VideoWindow::sequel_;
std::wstring VideoWindow::song_;

TEST_F(VideoWindow, FullScreenComesAndGoesWithTheWindowMenuAndStatusBarRestored)
{
    SetUiLanguage("fr");
    Standin standin(L"fullscreen");
    ASSERT_NE(Create(), nullptr);
    Play({film_});
    ASSERT_EQ(gMediaKind, MEDIA_VIDEO);
    ASSERT_TRUE(gVideoShown);
    EXPECT_TRUE(IsWindowVisible(gVideoWindow));
    EXPECT_NE(standin.IndexOf("command\tloadfile\t" + WideToUtf8(film_)), std::string::npos);

    RECT windowed{};
    GetWindowRect(window_, &windowed);
    EXPECT_GE(windowed.right - windowed.left, 640);
    LONG style = GetWindowLongW(window_, GWL_STYLE);
    EXPECT_EQ(style & kFrameStyles, kFrameStyles);
    // Escape outside full screen does nothing.
    EXPECT_FALSE(Key(VK_ESCAPE));

    size_t said = SaidSoFar().size();
    ASSERT_TRUE(Key(VK_F11));
    EXPECT_EQ(GetWindowLongW(window_, GWL_STYLE) & ~WS_CLIPSIBLINGS, LONG(WS_POPUP | WS_VISIBLE));
    RECT full{};
    GetWindowRect(window_, &full);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
    EXPECT_TRUE(SameRect(full, monitor.rcMonitor));
    EXPECT_EQ(GetMenu(window_), nullptr);
    EXPECT_FALSE(IsWindowVisible(gStatusBar));
    // The video fills the screen once the size message is handled.
    RECT picture{};
    EXPECT_TRUE(WaitFor([&] {
        GetClientRect(gVideoWindow, &picture);
        return picture.right == full.right - full.left && picture.bottom == full.bottom - full.top;
    }));

    // Shuffle changes while the menu is gone; the new menu shows it.
    HandleCommand(window_, IDM_SHUFFLE, 0);
    ASSERT_TRUE(gShuffle);
    ASSERT_TRUE(Key(VK_ESCAPE));
    RECT back{};
    GetWindowRect(window_, &back);
    EXPECT_TRUE(SameRect(back, windowed));
    EXPECT_EQ(GetWindowLongW(window_, GWL_STYLE), style);
    EXPECT_TRUE(IsWindowVisible(gStatusBar));
    HMENU menu = GetMenu(window_);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(TopCaption(menu, 0), L"&Fichier");
    EXPECT_EQ(TopCaption(menu, 1), L"&Lecture");
    EXPECT_EQ(GetMenuState(menu, IDM_SHUFFLE, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
    std::vector<std::string> heard = SaidSoFar();
    heard.erase(heard.begin(), heard.begin() + long(std::min(said, heard.size())));
    // Spoken in the interface's language, as the menu is.
    const std::set<std::string> modes = {"Fullscreen", "Windowed", "Plein écran", "Fenêtré"};
    std::vector<std::string> spoken;
    for (const std::string& text : heard)
        if (modes.count(text))
            spoken.push_back(text);
    EXPECT_EQ(spoken, (std::vector<std::string>{"Plein écran", "Fenêtré"}));

    // Audio takes over in full screen: the window comes back first, then
    // takes the audio size.
    ASSERT_TRUE(Key(VK_F11));
    Play({song_});
    EXPECT_EQ(gMediaKind, MEDIA_AUDIO);
    EXPECT_TRUE(WaitFor([] { return !gFullscreen; }));
    EXPECT_FALSE(IsWindowVisible(gVideoWindow));
    EXPECT_EQ(GetWindowLongW(window_, GWL_STYLE), style);
    ASSERT_NE(GetMenu(window_), nullptr);
    EXPECT_EQ(GetMenuState(GetMenu(window_), IDM_SHUFFLE, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
    RECT audio{};
    GetWindowRect(window_, &audio);
    EXPECT_EQ(audio.left, windowed.left);
    EXPECT_EQ(audio.right - audio.left, kAudioWindowWidth);
    EXPECT_EQ(audio.bottom - audio.top, kAudioWindowHeight);
    // No video shown: F11 does nothing.
    EXPECT_FALSE(Key(VK_F11));
}

TEST_F(VideoWindow, TheEndOfAVideoPlaysTheNextItemOnce)
{
    Standin standin(L"next");
    standin.Script(
        "await loadfile 1\n"
        "event start-file\n"
        "event property eof-reached FLAG 1\n"
        "event end-file 0\n");
    ASSERT_NE(Create(), nullptr);
    Play({film_, sequel_, song_});
    ASSERT_EQ(gMediaKind, MEDIA_VIDEO);
    std::string sequel = "command\tloadfile\t" + WideToUtf8(sequel_);
    ASSERT_TRUE(WaitFor([&] { return standin.IndexOf(sequel) != std::string::npos; }));
    EXPECT_EQ(gCurrentIndex, 1);
    // The end-file after eof-reached is the same end: the song is not reached.
    standin.Script("event property time-pos DOUBLE 0.5\n");
    ASSERT_TRUE(standin.WaitHandled("event property time-pos DOUBLE 0.5"));
    WaitFor([] { return false; }, 50);
    EXPECT_EQ(gCurrentIndex, 1);
    EXPECT_EQ(gMediaKind, MEDIA_VIDEO);
    // Leaving the next item paused is for the end of a played stream: after
    // a video the song plays, auto-advance or not.
    gAutoAdvance = false;
    standin.Script("event start-file\nevent property eof-reached FLAG 1\n");
    ASSERT_TRUE(WaitFor([] { return gMediaKind == MEDIA_AUDIO; }));
    EXPECT_EQ(gCurrentIndex, 2);
    EXPECT_EQ(BASS_ChannelIsActive(gOutputStream), DWORD(BASS_ACTIVE_PLAYING));
}

TEST_F(VideoWindow, AnEndStillQueuedWhenTheUserOpensAnotherItemSkipsNothing)
{
    // The film's end waits in the queue while the user opens the sequel, or
    // the song: it is the film's, and what the user opened plays on (no
    // item after it is reached).
    struct Case {
        const char* what;
        int opened;
        MediaKind kind;
    } const cases[] = {{"the sequel", 1, MEDIA_VIDEO}, {"the song", 2, MEDIA_AUDIO}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Standin standin(L"queued-end");
        standin.Script(
            "await loadfile 1\n"
            "event start-file\n"
            "event property eof-reached FLAG 1\n");
        ASSERT_NE(Create(), nullptr);
        ReplacePlaylist({film_, sequel_, song_, sequel_});
        PlayPlaylistItem(0, true);
        MSG ended{};
        ASSERT_TRUE(audio_test::WaitFor(
            [&] { return PeekMessageW(&ended, window_, MSG_TRACK_ENDED, MSG_TRACK_ENDED, PM_REMOVE) != FALSE; }, 5000));
        PlayPlaylistItem(c.opened, true);
        ASSERT_EQ(gMediaKind, c.kind);
        DispatchMessageW(&ended);
        WaitFor([] { return false; }, 50);
        EXPECT_EQ(gCurrentIndex, c.opened);
        EXPECT_EQ(gMediaKind, c.kind);
        DestroyWindow(window_);
        window_ = nullptr;
    }
}

TEST_F(VideoWindow, AVideoThePlayerRefusesLeavesNoVideoWindowOnceASongPlays)
{
    struct Case {
        const char* what;
        std::vector<std::vector<std::wstring>> plays;
    } cases[] = {
        {"the song opened afterwards", {{film_}, {song_}}},
        {"the song next in the playlist, reached in the same start", {{film_, song_}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto& plays = c.plays;
        Standin standin(L"refused");
        standin.Script("result loadfile -2\n");
        ASSERT_NE(Create(), nullptr);
        Play(plays[0]);
        if (plays.size() > 1) {
            // The refused video keeps its window, until audio takes over.
            EXPECT_TRUE(WaitFor([] { return IsWindowVisible(gVideoWindow) != FALSE; }));
            EXPECT_NE(gMediaKind, MEDIA_VIDEO);
            Play(plays[1]);
        }
        ASSERT_NE(standin.IndexOf("command\tloadfile\t" + WideToUtf8(film_)), std::string::npos);
        ASSERT_EQ(gMediaKind, MEDIA_AUDIO);
        ASSERT_NE(gOutputStream, 0u);
        RECT audio{};
        EXPECT_TRUE(WaitFor([&] {
            GetWindowRect(window_, &audio);
            return !IsWindowVisible(gVideoWindow) && audio.right - audio.left == kAudioWindowWidth &&
                   audio.bottom - audio.top == kAudioWindowHeight;
        })) << "video window shown: "
            << IsWindowVisible(gVideoWindow) << ", window " << audio.right - audio.left << " x "
            << audio.bottom - audio.top;
        DestroyWindow(window_);
        window_ = nullptr;
    }
}

TEST_F(VideoWindow, WithoutTheLibraryAVideoFileIsRefusedAndTheSongPlaysOn)
{
    video_test::ForgetVideoEngine();
    ASSERT_NE(Create(), nullptr);
    Play({song_});
    ASSERT_NE(gOutputStream, 0u);
    DWORD playing = gOutputStream;
    // Opening a song asked nothing of the library.
    EXPECT_EQ(gVideoEngineLoadState, -1);

    EXPECT_FALSE(OpenMediaFile(film_.c_str()));
    ASSERT_EQ(gBoxes.size(), 1u);
    std::wstring error = gVideoEngineError;
    EXPECT_EQ(gBoxes[0],
              L"Cannot play video file:\nfilm.mkv\n\n"
              L"The video playback engine could not be loaded. Please reinstall Velmora.\n\n"
              L"(Technical detail: " +
                  error + L")");
    EXPECT_EQ(error.rfind(L"LoadLibraryW(\"libmpv.dll\") failed: ", 0), 0u) << WideToUtf8(error);
    EXPECT_EQ(gOutputStream, playing);
    EXPECT_EQ(BASS_ChannelIsActive(gOutputStream), DWORD(BASS_ACTIVE_PLAYING));
    EXPECT_EQ(gMediaKind, MEDIA_AUDIO);
}

}  // namespace
