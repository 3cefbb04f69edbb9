// uses: desktop_and_sink
// The status bar's three parts on a real window, the window title and the
// recent-files list with its submenu.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include "foundation/settings.h"
#include "platform/audio/audio_library.h"
#include "playback/recording.h"
#include "player_test_support.h"
#include "shell/command_ids.h"
#include "playback/recent_files.h"
#include "shell/clipboard.h"
#include "shell/recent_files_menu.h"
#include "shell/status_bar.h"
#include "shell/window_title.h"

using namespace player_test;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);

// The low word of SB_GETTEXTLENGTHW is the text length. The text is read only when it fits the
// buffer with its terminator, otherwise an empty string is returned.
std::wstring PartText(int part)
{
    wchar_t text[256] = L"";
    LRESULT info = SendMessageW(gStatusBar, SB_GETTEXTLENGTHW, part, 0);
    if (LOWORD(info) < 256)
        SendMessageW(gStatusBar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text));
    return text;
}

std::wstring WindowTitle()
{
    wchar_t text[256] = L"";
    GetWindowTextW(gMainWindow, text, 256);
    return text;
}

// gStatusBar outlives a single test, so the bar is created only on first use. Each test starts in
// English with the title shown, 80% volume and no recent files. TearDown closes media and restores
// English because some tests switch to French.
class StatusBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUiLanguage("en");
        if (!gStatusBar) {
            INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
            InitCommonControlsEx(&controls);
            CreateStatusBar(gMainWindow, GetModuleHandleW(nullptr));
        }
        ASSERT_NE(gStatusBar, nullptr);
        gShowTitleInWindow = true;
        gVolume = 0.8f;
        gRecentFiles.clear();
    }
    void TearDown() override
    {
        CloseMedia();
        SetUiLanguage("en");
    }
};

TEST_F(StatusBar, HasThreePartsEndingAt200And300AndTheEdge)
{
    int edges[4] = {};
    // SB_GETPARTS returns the number of parts. Room for four means an extra part would show up as
    // 4. The last edge, −1, runs to the window's edge.
    ASSERT_EQ(SendMessageW(gStatusBar, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(edges)), 3);
    EXPECT_EQ(edges[0], 200);
    EXPECT_EQ(edges[1], 300);
    EXPECT_EQ(edges[2], -1);
    EXPECT_EQ(GetWindowLongW(gStatusBar, GWL_STYLE) & 0x50000100, 0x50000100);
}

TEST_F(StatusBar, PartsFollowPlayback)
{
    // 192.5 seconds show as "3:12": the seconds are not rounded up.
    std::wstring wav = WriteFixture(L"bar.wav", Wav(8000, 1, 192.5));
    CloseMedia();
    // With nothing open the time shows placeholders and the state part is empty.
    UpdateStatusBar();
    EXPECT_EQ(PartText(0), L"--:-- / --:--");
    EXPECT_EQ(PartText(1), L"Vol: 80%");
    EXPECT_EQ(PartText(2), L"");

    ASSERT_TRUE(PlayOnly(wav, true));
    SeekTo(5.0);
    // Paused directly on the channel, so UpdateStatusBar reads the state from it.
    BASS_ChannelPause(gOutputStream);
    UpdateStatusBar();
    EXPECT_EQ(PartText(0), L"0:05 / 3:12");
    EXPECT_EQ(PartText(2), L"Paused");  // a WAV has no bitrate
    BASS_ChannelPlay(gOutputStream, FALSE);
    gVolume = 0.555f;
    UpdateStatusBar();
    // 0.555 shows as 56%, so the percentage is rounded rather than cut off.
    EXPECT_EQ(PartText(1), L"Vol: 56%");
    EXPECT_EQ(PartText(2), L"Playing");
    gRecording = true;
    UpdateStatusBar();
    EXPECT_EQ(PartText(2), L"Playing | REC");
    gRecording = false;

    // During an open nothing is refreshed.
    gVolume = 0.3f;
    // While gOpening is set, the update leaves every part as it was.
    gOpening = true;
    UpdateStatusBar();
    EXPECT_EQ(PartText(1), L"Vol: 56%");
    gOpening = false;
    UpdateStatusBar();
    EXPECT_EQ(PartText(1), L"Vol: 30%");

    // In French the state word is translated and the volume label stays the same.
    UseFrench(true);
    UpdateStatusBar();
    EXPECT_EQ(PartText(1), L"Vol: 30%");
    EXPECT_EQ(PartText(2), L"Lecture");
}

TEST_F(StatusBar, Mp3ShowsItsBitrateAfterTheState)
{
    std::wstring mp3 = WriteFixture(L"bar.mp3", Id3v23Tag(TextFrame("TIT2", "Song")) + SilentMp3Frames(10.0));
    ASSERT_TRUE(PlayOnly(mp3, false));
    UpdateStatusBar();
    // The bitrate follows the state after " | ".
    EXPECT_EQ(PartText(2), L"Paused | 128 kbps");
}

TEST_F(StatusBar, WindowTitleNamesWhatPlays)
{
    std::wstring tagged = WriteFixture(
        L"tagged.mp3", Id3v23Tag(TextFrame("TIT2", "Song") + TextFrame("TPE1", "Band")) + SilentMp3Frames(2.0));
    std::wstring plain = WriteFixture(L"Rock & Roll.wav", Wav(8000, 1, 1.0));

    ASSERT_TRUE(PlayOnly(tagged));
    // The title takes the artist and then the song from the tags.
    EXPECT_EQ(WindowTitle(), L"Velmora - Band - Song");
    // A failed open leaves nothing playing, and the title names nothing.
    for (const std::vector<std::wstring>& list : {std::vector<std::wstring>{TestFolder() + L"gone.wav"},
                                                  {TestFolder() + L"gone.wav", TestFolder() + L"lost.wav"}}) {
        ASSERT_TRUE(PlayOnly(tagged));
        ReplacePlaylist(list);
        PlayPlaylistItem(0, true);
        test_window::PumpMessages();
        // After pending messages are handled, a playlist of one or two missing files leaves the
        // bare program name.
        EXPECT_EQ(WindowTitle(), L"Velmora") << list.size() << " entries";
    }

    for (bool french : {false, true}) {
        UseFrench(french);
        ASSERT_TRUE(PlayOnly(plain));
        // An untagged file shows its file name with the extension, the same in both languages.
        EXPECT_EQ(WindowTitle(), L"Velmora - Rock & Roll.wav") << french;
    }
    gShowTitleInWindow = false;
    UpdateWindowTitle();
    EXPECT_EQ(WindowTitle(), L"Velmora");
    gShowTitleInWindow = true;
    CloseMedia();
    UpdateWindowTitle();
    EXPECT_EQ(WindowTitle(), L"Velmora");
}

TEST_F(StatusBar, RecentFilesKeepTenNewestLocalPathsIgnoringCase)
{
    // Paths match ignoring case, and the newer spelling replaces the older one.
    AddRecentFile(L"C:\\Music\\a.mp3");
    AddRecentFile(L"c:\\music\\A.MP3");
    ASSERT_EQ(gRecentFiles, std::vector<std::wstring>{L"c:\\music\\A.MP3"});

    // Empty paths and http/https addresses are not remembered.
    for (const wchar_t* ignored : {L"", L"http://radio.example/live", L"https://x.example/a.mp3"})
        AddRecentFile(ignored);
    EXPECT_EQ(gRecentFiles.size(), 1u);

    // Eleven additions keep ten: f1 falls off the end, f11 is newest and f2 oldest.
    for (int i = 1; i <= 11; ++i)
        AddRecentFile(L"D:\\f" + std::to_wstring(i) + L".mp3");
    ASSERT_EQ(gRecentFiles.size(), 10u);
    EXPECT_EQ(gRecentFiles.front(), L"D:\\f11.mp3");
    EXPECT_EQ(gRecentFiles.back(), L"D:\\f2.mp3");

    // Playing an entry again moves it to the front.
    AddRecentFile(L"d:\\F5.MP3");
    EXPECT_EQ(gRecentFiles.front(), L"d:\\F5.MP3");
    EXPECT_EQ(gRecentFiles.size(), 10u);
}

TEST_F(StatusBar, PlayingAFileAddsIt)
{
    std::wstring path = WriteFixture(L"recent.wav", Wav(8000, 1, 1.0));
    ASSERT_TRUE(PlayOnly(path));
    EXPECT_EQ(gRecentFiles, std::vector<std::wstring>{path});
}

// A menu bar like the program's: File with a Recent Files submenu among
// plain items.
HMENU MenuBar(const wchar_t* recentCaption)
{
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, IDM_OPEN, L"&Open...\tCtrl+O");
    // The submenu is item 1 of File, which is where RecentItems and FillRecentFilesMenu look for
    // it.
    HMENU recent = CreatePopupMenu();
    AppendMenuW(recent, MF_STRING, 0, L"(Empty)");
    AppendMenuW(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), recentCaption);
    AppendMenuW(file, MF_STRING, IDM_EXIT, L"E&xit\tAlt+F4");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
    return bar;
}

struct Item {
    UINT id;
    std::wstring label;
    bool grayed;
};

// Reads File (bar position 0) and its submenu at position 1, and lists id, text and grayed state
// by position.
std::vector<Item> RecentItems(HMENU bar)
{
    HMENU recent = GetSubMenu(GetSubMenu(bar, 0), 1);
    std::vector<Item> items;
    for (int i = 0; i < GetMenuItemCount(recent); ++i) {
        wchar_t text[128] = L"";
        GetMenuStringW(recent, UINT(i), text, 128, MF_BYPOSITION);
        items.push_back(
            {GetMenuItemID(recent, i), text, (GetMenuState(recent, UINT(i), MF_BYPOSITION) & MF_GRAYED) != 0});
    }
    return items;
}

TEST_F(StatusBar, RecentSubmenuMirrorsTheListWithDoubledAmpersands)
{
    HMENU bar = MenuBar(L"Recent &Files");
    FillRecentFilesMenu(bar);
    std::vector<Item> items = RecentItems(bar);
    // An empty list gives one grayed "(Empty)" item with id 0.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].label, L"(Empty)");
    EXPECT_EQ(items[0].id, 0u);
    EXPECT_TRUE(items[0].grayed);

    // Added t10 … t2 and then Rock & Roll, followed by name.wav and bare.ogg. Twelve paths keep
    // ten, so t9 and t10 are gone and index 9 is t8.
    for (int i = 10; i >= 1; --i)
        AddRecentFile(i == 1 ? L"C:\\Music\\Rock & Roll.mp3" : L"C:\\Music\\t" + std::to_wstring(i) + L".mp3");
    AddRecentFile(L"relative/name.wav");
    AddRecentFile(L"bare.ogg");
    FillRecentFilesMenu(bar);
    items = RecentItems(bar);
    ASSERT_EQ(items.size(), 10u);
    // Labels number 1 to 9 and then 0, show only the name after the last "\" or "/", and double
    // "&" so it is not taken as an accelerator.
    EXPECT_EQ(items[0].label, L"&1 bare.ogg");
    EXPECT_EQ(items[1].label, L"&2 name.wav");
    EXPECT_EQ(items[2].label, L"&3 Rock && Roll.mp3");
    EXPECT_EQ(items[9].label, L"&0 t8.mp3");
    for (size_t n = 0; n < items.size(); ++n) {
        // Ids run on from IDM_RECENT_FIRST in list order.
        EXPECT_EQ(items[n].id, UINT(IDM_RECENT_FIRST + n));
        EXPECT_FALSE(items[n].grayed);
    }
    DestroyMenu(bar);

    // The French menu has its own caption for the submenu.
    UseFrench(true);
    // The submenu is still found under the French caption, and its items are unchanged.
    bar = MenuBar(L"&Fichiers récents");
    FillRecentFilesMenu(bar);
    items = RecentItems(bar);
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items[0].label, L"&1 bare.ogg");
    DestroyMenu(bar);
}

TEST_F(StatusBar, ClipboardCopySpeaksSongCopied)
{
    // Copying speaks "Song copied", and the clipboard then holds exactly the copied text.
    std::string said = HeardOne([] { CopyTextToClipboard(gMainWindow, L"Band - Song"); });
    EXPECT_EQ(said, "Song copied");
    ASSERT_TRUE(OpenClipboard(gMainWindow));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(GlobalLock(data))), L"Band - Song");
    GlobalUnlock(data);
    CloseClipboard();
    // An empty text speaks nothing.
    EXPECT_EQ(HeardOne([] { CopyTextToClipboard(gMainWindow, L""); }), "");
}

}  // namespace
