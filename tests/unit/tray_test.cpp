// uses: desktop_and_sink
// The tray icon in the desktop's real notification area: hiding adds it,
// restoring keeps it, its menu lists the transport commands and Exit, the
// icon goes at exit and comes back when the taskbar is created anew.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include "dialog_driver.h"
#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "foundation/window_messages.h"
#include "shell/command_ids.h"
#include "shell/tray.h"
#include "test_window.h"

namespace {

// Asks the notification area about our icon: only an icon it holds can be
// changed.
bool TrayHoldsIcon(HWND window)
{
    NOTIFYICONDATAW probe{};
    probe.cbSize = sizeof probe;
    probe.hWnd = window;
    probe.uID = 1;
    probe.uFlags = NIF_TIP;
    wcscpy(probe.szTip, gAppTitle);
    return Shell_NotifyIconW(NIM_MODIFY, &probe) != FALSE;
}

void DeleteIconBehindTheProgramsBack(HWND window)
{
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = 1;
    Shell_NotifyIconW(NIM_DELETE, &icon);
}

struct MenuLine {
    UINT id;
    std::wstring text;  // "-" for a separator
    bool operator==(const MenuLine&) const = default;
};

std::vector<MenuLine> MenuLines(HMENU menu)
{
    std::vector<MenuLine> lines;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[128] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 128;
        GetMenuItemInfoW(menu, UINT(i), TRUE, &info);
        lines.push_back({info.fType & MFT_SEPARATOR ? 0 : info.wID, info.fType & MFT_SEPARATOR ? L"-" : text});
    }
    return lines;
}

class Tray : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BuildTranslationTables(); }
    void SetUp() override
    {
        window_ = test_window::CreateRoutingWindow(L"TrayTestWindow", nullptr, true);
        ASSERT_NE(window_, nullptr);
        gMainWindow = window_;
    }
    void TearDown() override
    {
        RemoveTrayIcon();
        if (IsWindow(window_))
            DestroyWindow(window_);
        gMainWindow = nullptr;
    }
    HWND window_ = nullptr;
};

}  // namespace

TEST_F(Tray, HidingAddsTheIconOnceAndRestoringKeepsIt)
{
    ShowWindow(window_, SW_SHOWNORMAL);
    ASSERT_FALSE(gTrayIconShown);
    EXPECT_FALSE(TrayHoldsIcon(window_));
    HideToTray(window_);
    EXPECT_FALSE(IsWindowVisible(window_));
    EXPECT_TRUE(gTrayIconShown);
    EXPECT_TRUE(TrayHoldsIcon(window_));

    // A double-click on the icon brings the window back; the icon stays.
    SendMessageW(window_, MSG_TRAY_NOTIFY, 1, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(IsWindowVisible(window_));
    EXPECT_TRUE(TrayHoldsIcon(window_));

    // The Toggle Window command hides and shows it again.
    SendMessageW(window_, WM_COMMAND, IDM_TOGGLE_WINDOW, 0);
    EXPECT_FALSE(IsWindowVisible(window_));
    SendMessageW(window_, WM_COMMAND, IDM_TOGGLE_WINDOW, 0);
    EXPECT_TRUE(IsWindowVisible(window_));
    EXPECT_TRUE(TrayHoldsIcon(window_));

    // Other mouse messages of the icon do nothing.
    SendMessageW(window_, MSG_TRAY_NOTIFY, 1, WM_MOUSEMOVE);
    EXPECT_TRUE(IsWindowVisible(window_));

    RemoveTrayIcon();
    EXPECT_FALSE(gTrayIconShown);
    EXPECT_FALSE(TrayHoldsIcon(window_));
}

TEST_F(Tray, ANewTaskbarGetsTheIconAgain)
{
    // Before the first hiding there is nothing to add again.
    SendMessageW(window_, TaskbarCreatedMessage(), 0, 0);
    EXPECT_FALSE(TrayHoldsIcon(window_));

    HideToTray(window_);
    DeleteIconBehindTheProgramsBack(window_);  // as a restarted explorer knows none
    ASSERT_FALSE(TrayHoldsIcon(window_));
    SendMessageW(window_, TaskbarCreatedMessage(), 0, 0);
    EXPECT_TRUE(TrayHoldsIcon(window_));
}

TEST_F(Tray, TheMenuListsRestoreTheTransportAndExitAndExitEndsTheWindow)
{
    HideToTray(window_);
    std::vector<MenuLine> lines;
    dialog_driver::Script script;
    script.When(
        "the tray menu", [] { return dialog_driver::FindThreadWindow(L"#32768"); },
        [&](HWND popup) {
            HMENU menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
            lines = MenuLines(menu);
            // The user picks Exit by its access key; the menu's own loop reads
            // the key from the queue.
            PostMessageW(popup, WM_KEYDOWN, 'X', 0);
        });
    EXPECT_TRUE(script.Run([&] { SendMessageW(window_, MSG_TRAY_NOTIFY, 1, WM_RBUTTONUP); }));
    const std::vector<MenuLine> expected = {
        {IDM_TRAY_RESTORE, L"&Restore"},
        {0, L"-"},
        {IDM_PLAY_PAUSE, L"&Play/Pause"},
        {IDM_STOP, L"&Stop"},
        {IDM_PREVIOUS, L"P&revious"},
        {IDM_NEXT, L"&Next"},
        {0, L"-"},
        {IDM_TRAY_EXIT, L"E&xit"},
    };
    EXPECT_EQ(lines, expected);
    // The choice arrives as a command, which destroys the window.
    EXPECT_TRUE(dialog_driver::FindThreadWindow(L"#32768") == nullptr);
    for (DWORD start = GetTickCount(); IsWindow(window_) && GetTickCount() - start < 5000; Sleep(10))
        test_window::PumpMessages();
    EXPECT_FALSE(IsWindow(window_));
}
