// uses: desktop_and_sink, resources
// System-wide hotkeys: the [Hotkeys] section read and written, the key
// texts, the hotkey dialog with its flag swap, registration with the
// system (a combination another program holds is refused and said), and a
// real key press turned into the bound command.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include "dialog_driver.h"
#include "unmanaged_windows.h"
#include "foundation/settings_file.h"
#include "player_test_support.h"
#include "resources/dialogs_ids.h"
#include "shell/command_ids.h"
#include "shell/hotkeys.h"

using namespace player_test;
using dialog_driver::Script;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);

// This is the same file UseSettingsText loads, so what SaveHotkeys writes can be read back from
// it.
std::wstring IniPath() { return TestFolder() + L"Velmora.ini"; }

// The fixture is written before it is loaded, and LoadHotkeys then reads its [Hotkeys] section
// from the loaded settings.
void UseSettingsText(const std::string& text)
{
    WriteFixture(L"Velmora.ini", text);
    LoadSettingsFile(IniPath());
}

// Reads the file from disk, so a value counts only once it has been saved. "<missing>" tells an
// absent key from an empty one.
std::wstring SavedValue(const wchar_t* key)
{
    IniDocument saved = ReadIniFile(IniPath());
    const std::wstring* value = FindIniValue(saved, L"Hotkeys", key);
    return value ? *value : L"<missing>";
}

// A binding without its id, so a case can list what it expects by value. The defaulted == compares
// modifiers, vk and action.
struct Bound {
    UINT modifiers;
    UINT vk;
    int action;
    bool operator==(const Bound&) const = default;
};
std::vector<Bound> Bindings()
{
    std::vector<Bound> bound;
    for (const HotkeyBinding& b : gHotkeys)
        bound.push_back({b.modifiers, b.vk, b.actionIndex});
    return bound;
}

// Another program's window: it holds a combination before we ask for it.
class OtherProgram {
public:
    // A hidden 1x1 STATIC window with no parent, used only to own the combinations RegisterHotKey
    // grants it.
    OtherProgram() { window_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr); }
    ~OtherProgram()
    {
        for (int id : held_)
            UnregisterHotKey(window_, id);
        DestroyWindow(window_);
    }
    // Ids start at 0x100 and grow by one for each held combination, so the destructor can let each
    // go. A refused combination is not recorded.
    bool Take(UINT modifiers, UINT vk)
    {
        int id = 0x100 + int(held_.size());
        if (!RegisterHotKey(window_, id, modifiers, vk))
            return false;
        held_.push_back(id);
        return true;
    }
    // Whether it could take the combination now (it lets go at once).
    bool CouldTake(UINT modifiers, UINT vk)
    {
        // 0x7FFF is kept apart from the ids Take hands out.
        if (!RegisterHotKey(window_, 0x7FFF, modifiers, vk))
            return false;
        UnregisterHotKey(window_, 0x7FFF);
        return true;
    }

private:
    HWND window_ = nullptr;
    std::vector<int> held_;
};

// Every case shares gHotkeys, gHotkeysEnabled and the system registrations. SetUp lets go of
// anything held and starts with no bindings, switched on. TearDown lets go again, so later cases
// and other programs find the combinations free.
class Hotkeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        UnregisterHotkeys();
        gHotkeys.clear();
        gHotkeysEnabled = true;
    }
    void TearDown() override
    {
        UnregisterHotkeys();
        gHotkeys.clear();
    }
};

}  // namespace

// The rows cover these cases. "6,80" has only two numbers, and 39 is one past the last action
// index, 38. A vk written as 0x26 drops its row, and so does index -1. Modifiers 10, MOD_WIN |
// MOD_CONTROL, are kept. A missing Hotkey0 is skipped while Hotkey1 is still read. With a huge
// count, "hotkey7" counts as index 7 despite its case, while "Hotkey07" does not.
TEST_F(Hotkeys, LoadTakesTheValidRowsAndSkipsTheRest)
{
    struct Case {
        const char* what;
        std::string section;
        bool enabled;
        std::vector<Bound> bound;
    } const cases[] = {
        {"a fresh file", "", true, {}},
        {"one binding", "[Hotkeys]\r\nCount=1\r\nHotkey0=6,80,0\r\n", true, {{6, 80, 0}}},
        {"two numbers and an index past the table",
         "[Hotkeys]\r\nCount=2\r\nHotkey0=6,80\r\nHotkey1=2,80,39\r\n",
         true,
         {}},
        {"only the second valid", "[Hotkeys]\r\nCount=2\r\nHotkey0=x\r\nHotkey1=3,0x26,38\r\n", true, {}},
        {"only the second valid, in decimal",
         "[Hotkeys]\r\nCount=2\r\nHotkey0=1,2,-1\r\nHotkey1=3,38,38\r\n",
         true,
         {{3, 38, 38}}},
        {"Win kept, keys beyond the count unread",
         "[Hotkeys]\r\nEnabled=0\r\nCount=1\r\nHotkey0=10,112,33\r\nHotkey1=2,65,1\r\n",
         false,
         {{10, 112, 33}}},
        {"a count larger than the keys", "[Hotkeys]\r\nCount=3\r\nHotkey1=4,66,5\r\n", true, {{4, 66, 5}}},
        {"a count edited by hand: the keys there, in index order",
         "[Hotkeys]\r\nCount=2000000000\r\nhotkey7=2,65,1\r\nHotkey0=6,80,0\r\nHotkey07=2,66,2\r\n",
         true,
         {{6, 80, 0}, {2, 65, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseSettingsText(c.section);
        // SetUp does not reset gNextHotkeyId, so ids keep rising across rows, and each row is
        // checked against the value it started from.
        int firstId = gNextHotkeyId;
        LoadHotkeys();
        EXPECT_EQ(gHotkeysEnabled, c.enabled);
        EXPECT_EQ(Bindings(), c.bound);
        for (size_t i = 0; i < gHotkeys.size(); ++i)
            EXPECT_EQ(gHotkeys[i].id, firstId + int(i)) << "ids are handed out in order, never twice";
    }
}

// Hotkey1=junk is dropped on load, so saving renumbers. The binding from Hotkey2 is written as
// Hotkey1 and Count becomes 2, while the old Hotkey2 and the [Other] section stay in the file.
TEST_F(Hotkeys, SaveWritesTheWholeSectionAndLeavesOlderKeys)
{
    UseSettingsText(
        "[Hotkeys]\r\nCount=3\r\nHotkey0=6,80,0\r\nHotkey1=junk\r\nHotkey2=2,81,36\r\n[Other]\r\nKey=1\r\n");
    LoadHotkeys();
    ASSERT_EQ(gHotkeys.size(), 2u);
    gHotkeysEnabled = false;
    ASSERT_TRUE(SaveHotkeys());
    EXPECT_EQ(SavedValue(L"Enabled"), L"0");
    EXPECT_EQ(SavedValue(L"Count"), L"2");
    EXPECT_EQ(SavedValue(L"Hotkey0"), L"6,80,0");
    EXPECT_EQ(SavedValue(L"Hotkey1"), L"2,81,36");
    EXPECT_EQ(SavedValue(L"Hotkey2"), L"2,81,36") << "a key past the count stays as it was, unread";
    EXPECT_NE(FindIniValue(ReadIniFile(IniPath()), L"Other", L"Key"), nullptr);
}

// Modifiers come out as Ctrl, Alt, Shift, Win whatever their bit order. A code without a key name
// is written as 0x and two hex digits, as 0xE8 and 0x07 show.
TEST(HotkeyText, ModifiersInTheirOrderThenTheKeyName)
{
    struct Case {
        UINT modifiers, vk;
        const wchar_t* text;
    } const cases[] = {
        {MOD_CONTROL | MOD_SHIFT, 'P', L"Ctrl+Shift+P"},
        {MOD_ALT | MOD_CONTROL, 'P', L"Ctrl+Alt+P"},
        {MOD_WIN | MOD_SHIFT | MOD_ALT | MOD_CONTROL, VK_F5, L"Ctrl+Alt+Shift+Win+F5"},
        {MOD_CONTROL, 0xE8, L"Ctrl+0xE8"},  // a code with no key behind it
        {0, 0x07, L"0x07"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatHotkeyText(c.modifiers, c.vk), c.text);
    // The arrows are named by their numeric-keypad keys (no extended bit).
    UINT scan = MapVirtualKeyW(VK_LEFT, MAPVK_VK_TO_VSC);
    wchar_t keypad[64] = {};
    // GetKeyNameTextW takes the scan code in bits 16 to 23 and the extended flag in bit 24. With
    // bit 24 clear it names the keypad key, which FormatHotkeyText must match.
    GetKeyNameTextW(LONG(scan << 16), keypad, 64);
    EXPECT_EQ(FormatHotkeyText(MOD_ALT, VK_LEFT), std::wstring(L"Alt+") + keypad);

    // The line is the key text, " - ", then the action's name: index 0 is Play/Pause and 38 is
    // Toggle Mute.
    HotkeyBinding binding{1, MOD_CONTROL | MOD_SHIFT, 'P', 0};
    EXPECT_EQ(HotkeyBindingLine(binding), L"Ctrl+Shift+P - Play/Pause");
    binding.actionIndex = 38;
    EXPECT_EQ(HotkeyBindingLine(binding), L"Ctrl+Shift+P - Toggle Mute");
}

// MOD_ALT is 1 and MOD_SHIFT is 4, while HOTKEYF_SHIFT is 1 and HOTKEYF_ALT is 4, so these two
// bits swap. Win has no HOTKEYF flag, so a round trip loses it, and HOTKEYF_EXT is ignored on the
// way back.
TEST(HotkeyFlags, ShiftAndAltTradePlacesAndWinIsDropped)
{
    struct Case {
        UINT modifiers;
        BYTE flags;
    } const cases[] = {
        {MOD_SHIFT, HOTKEYF_SHIFT},
        {MOD_ALT, HOTKEYF_ALT},
        {MOD_CONTROL, HOTKEYF_CONTROL},
        {MOD_SHIFT | MOD_ALT, HOTKEYF_SHIFT | HOTKEYF_ALT},
        {MOD_WIN | MOD_CONTROL, HOTKEYF_CONTROL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModifiersToHotkeyFlags(c.modifiers), c.flags) << c.modifiers;
        EXPECT_EQ(HotkeyFlagsToModifiers(c.flags), c.modifiers & ~UINT(MOD_WIN)) << c.modifiers;
    }
    EXPECT_EQ(HotkeyFlagsToModifiers(HOTKEYF_EXT | HOTKEYF_ALT), UINT(MOD_ALT));
    // Index 39 is one past the action table and gives command 0.
    EXPECT_EQ(GetHotkeyAction(31).commandId, IDM_TOGGLE_CONVOLUTION);
    EXPECT_EQ(GetHotkeyAction(32).commandId, IDM_TOGGLE_3D_AUDIO);
    EXPECT_EQ(GetHotkeyAction(39).commandId, 0);
}

// The script answers each dialog in turn. OK with no key gives the first error, P alone gives the
// second, and Shift+Alt+P is taken with result 1. Action 36, chosen in the first round, is the one
// returned.
TEST_F(Hotkeys, TheDialogRefusesNoKeyAndNoModifierAndSwapsTheFlags)
{
    HotkeyEditRequest request;  // a new binding
    std::vector<std::wstring> boxes;
    // HKM_SETHOTKEY takes the virtual key in the low byte and the HOTKEYF flags in the high byte.
    auto setKey = [](HWND dialog, BYTE vk, BYTE flags) {
        SendDlgItemMessageW(dialog, IDC_HOTKEY_KEY, HKM_SETHOTKEY, MAKEWORD(vk, flags), 0);
    };
    // The box's texts are kept before it is closed, so its message can be checked once Run
    // returns.
    auto answer = [&](HWND box) {
        boxes.push_back(dialog_driver::ChildTexts(box));
        dialog_driver::Press(box, IDOK);
    };
    Script script;
    script
        .OnDialog(L"Add Global Hotkey",
                  [](HWND dialog) {
                      HWND actions = GetDlgItem(dialog, IDC_HOTKEY_ACTION);
                      // A new binding lists all 39 actions and starts on the first.
                      EXPECT_EQ(SendMessageW(actions, CB_GETCOUNT, 0, 0), 39);
                      EXPECT_EQ(SendMessageW(actions, CB_GETCURSEL, 0, 0), 0);
                      SendMessageW(actions, CB_SETCURSEL, 36, 0);
                      dialog_driver::Press(dialog, IDOK);
                  })
        .OnDialog(L"Error", answer)
        .OnDialog(L"Add Global Hotkey",
                  [&](HWND dialog) {
                      setKey(dialog, 'P', 0);
                      dialog_driver::Press(dialog, IDOK);
                  })
        .OnDialog(L"Error", answer)
        .OnDialog(L"Add Global Hotkey", [&](HWND dialog) {
            // These HOTKEYF bits come back as MOD_SHIFT | MOD_ALT.
            setKey(dialog, 'P', HOTKEYF_SHIFT | HOTKEYF_ALT);
            dialog_driver::Press(dialog, IDOK);
        });
    INT_PTR result = 0;
    EXPECT_TRUE(script.Run([&] { result = ShowHotkeyDialog(gMainWindow, &request); }));
    EXPECT_EQ(result, 1);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find(L"Please enter a hotkey."), std::wstring::npos);
    EXPECT_NE(boxes[1].find(L"Global hotkeys require at least one modifier key (Ctrl, Alt, or Shift)."),
              std::wstring::npos);
    EXPECT_EQ(request.vk, 'P');
    EXPECT_EQ(request.modifiers, MOD_SHIFT | MOD_ALT);
    EXPECT_EQ(request.actionIndex, 36);

    // Editing a binding with Win: the control cannot show it, so it is lost.
    HotkeyEditRequest edit = EditRequestFor({7, MOD_WIN | MOD_CONTROL | MOD_SHIFT, 'Q', 5});
    Script editing;
    editing.OnDialog(L"Edit Global Hotkey", [](HWND dialog) {
        // HKM_GETHOTKEY returns the key in the low byte and the flags in the high byte. Ctrl and
        // Shift are shown; Win is not.
        LRESULT shown = SendDlgItemMessageW(dialog, IDC_HOTKEY_KEY, HKM_GETHOTKEY, 0, 0);
        EXPECT_EQ(LOBYTE(shown), 'Q');
        EXPECT_EQ(HIBYTE(shown), HOTKEYF_CONTROL | HOTKEYF_SHIFT);
        EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_HOTKEY_ACTION, CB_GETCURSEL, 0, 0), 5);
        dialog_driver::Press(dialog, IDOK);
    });
    EXPECT_TRUE(editing.Run([&] { result = ShowHotkeyDialog(gMainWindow, &edit); }));
    EXPECT_EQ(edit.modifiers, MOD_CONTROL | MOD_SHIFT);
    EXPECT_EQ(edit.actionIndex, 5);
}

TEST_F(Hotkeys, RegistrationHoldsTheCombinationAndAKeyPressPostsItsCommand)
{
    UseSettingsText("[Hotkeys]\r\nCount=1\r\nHotkey0=3,118,36\r\n");  // Ctrl+Alt+F7: Toggle Shuffle
    LoadHotkeys();
    // An empty list means no binding was refused.
    EXPECT_TRUE(RegisterHotkeys().empty());
    OtherProgram other;
    EXPECT_FALSE(other.CouldTake(MOD_CONTROL | MOD_ALT, VK_F7));
    // Registering also holds the media keys, which need no modifier.
    EXPECT_FALSE(other.CouldTake(0, VK_MEDIA_PLAY_PAUSE));

    // The system turns the key press into WM_HOTKEY; the main window posts
    // the bound command.
    MSG stale;
    // WM_HOTKEY messages left by earlier cases are removed, so the one found below comes from this
    // press.
    while (PeekMessageW(&stale, gMainWindow, WM_HOTKEY, WM_HOTKEY, PM_REMOVE)) {
    }
    INPUT keys[6] = {};
    // Ctrl and Alt go down, F7 is pressed and released, then Alt and Ctrl come up in reverse
    // order. The entries from index 3 on are key-ups.
    const WORD sequence[6] = {VK_CONTROL, VK_MENU, VK_F7, VK_F7, VK_MENU, VK_CONTROL};
    for (int i = 0; i < 6; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = sequence[i];
        keys[i].ki.dwFlags = i >= 3 ? KEYEVENTF_KEYUP : 0;
    }
    ASSERT_EQ(SendInput(6, keys, sizeof(INPUT)), 6u);
    MSG hotkey{};
    bool arrived = false;
    // Polls for up to 5000 ms in 10 ms steps. Meanwhile, messages below WM_HOTKEY from any window
    // are dispatched, and WM_HOTKEY itself is taken only for the main window.
    for (DWORD start = GetTickCount(); !arrived && GetTickCount() - start < 5000; Sleep(10)) {
        arrived = PeekMessageW(&hotkey, gMainWindow, WM_HOTKEY, WM_HOTKEY, PM_REMOVE) != 0;
        MSG other;
        while (!arrived && PeekMessageW(&other, nullptr, 0, WM_HOTKEY - 1, PM_REMOVE))
            DispatchMessageW(&other);
    }
    EXPECT_TRUE(arrived);
    // WM_HOTKEY carries the registered id in wParam, and action 36 maps to IDM_SHUFFLE.
    EXPECT_EQ(int(hotkey.wParam), gHotkeys[0].id);
    EXPECT_EQ(HotkeyCommandId(int(hotkey.wParam)), IDM_SHUFFLE);
    // The media keys use fixed ids such as HOTKEY_MEDIA_NEXT. An id that was never registered
    // gives 0.
    EXPECT_EQ(HotkeyCommandId(HOTKEY_MEDIA_NEXT), IDM_NEXT);
    EXPECT_EQ(HotkeyCommandId(0x1234), 0);

    UnregisterHotkeys();
    EXPECT_TRUE(other.CouldTake(MOD_CONTROL | MOD_ALT, VK_F7));
    EXPECT_TRUE(other.CouldTake(0, VK_MEDIA_PLAY_PAUSE));
}

TEST_F(Hotkeys, ACombinationAnotherProgramHoldsIsRefusedAndSaid)
{
    UseSettingsText("");
    LoadHotkeys();
    OtherProgram other;
    // The other program holds Ctrl+Alt+F8 before the player asks for it.
    ASSERT_TRUE(other.Take(MOD_CONTROL | MOD_ALT, VK_F8));
    RegisterHotkeys();

    HotkeyEditRequest taken{MOD_CONTROL | MOD_ALT, VK_F8, 4, false};
    std::string said = HeardOne([&] { EXPECT_FALSE(AddHotkeyBinding(taken)); });
    EXPECT_EQ(said, "Hotkey could not be registered: Ctrl+Alt+F8");
    // The binding is added and saved even though it was refused: 3 is Ctrl+Alt and 119 is VK_F8.
    ASSERT_EQ(gHotkeys.size(), 1u) << "the binding stays, listed and saved";
    EXPECT_EQ(SavedValue(L"Hotkey0"), L"3,119,4");

    // At start-up the refusal is returned (and logged) rather than said.
    UnregisterHotkeys();
    // The same combination, still held elsewhere, is refused again and handed back to the caller.
    std::vector<HotkeyBinding> refused = RegisterHotkeys();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].vk, UINT(VK_F8));

    HotkeyEditRequest free{MOD_CONTROL | MOD_ALT, VK_F9, 4, false};
    // Nothing is said for a free combination, and the player holds it afterwards.
    EXPECT_EQ(HeardOne([&] { EXPECT_TRUE(AddHotkeyBinding(free)); }), "");
    EXPECT_FALSE(other.CouldTake(MOD_CONTROL | MOD_ALT, VK_F9));
}

TEST_F(Hotkeys, ThePageOperationsTakeEffectAndAreSavedAtOnce)
{
    UseSettingsText("[Hotkeys]\r\nEnabled=0\r\nCount=3\r\nHotkey0=3,118,0\r\nHotkey1=3,119,1\r\nHotkey2=3,120,2\r\n");
    LoadHotkeys();
    RegisterHotkeys();
    OtherProgram other;
    // Switched off at start: the media keys work, the bindings do not.
    EXPECT_FALSE(other.CouldTake(0, VK_MEDIA_NEXT_TRACK));
    // With Enabled=0, RegisterHotkeys takes the media keys but leaves the bindings free.
    EXPECT_TRUE(other.CouldTake(MOD_CONTROL | MOD_ALT, VK_F7));

    // Switching on registers the bindings and saves Enabled=1 at once.
    EXPECT_TRUE(SetHotkeysEnabled(true));
    EXPECT_FALSE(other.CouldTake(MOD_CONTROL | MOD_ALT, VK_F7));
    EXPECT_EQ(SavedValue(L"Enabled"), L"1");

    // Off again: the media keys go too, until the next registration.
    EXPECT_TRUE(SetHotkeysEnabled(false));
    EXPECT_TRUE(other.CouldTake(0, VK_MEDIA_NEXT_TRACK));
    EXPECT_TRUE(other.CouldTake(MOD_CONTROL | MOD_ALT, VK_F8));
    EXPECT_EQ(SavedValue(L"Enabled"), L"0");

    // An edit works at once even while switched off, and keeps its id.
    int id = gHotkeys[1].id;
    // Ctrl+Shift is 2 | 4 = 6 and VK_F11 is 122, so the row saves as 6,122,7. The binding keeps
    // its id, is registered although switched off, and maps to action 7, IDM_SEEK_FORWARD.
    EXPECT_TRUE(EditHotkeyBinding(1, {MOD_CONTROL | MOD_SHIFT, VK_F11, 7, true}));
    EXPECT_EQ(gHotkeys[1].id, id);
    EXPECT_FALSE(other.CouldTake(MOD_CONTROL | MOD_SHIFT, VK_F11));
    EXPECT_EQ(SavedValue(L"Hotkey1"), L"6,122,7");
    EXPECT_EQ(HotkeyCommandId(id), IDM_SEEK_FORWARD);

    // Removing the last of three leaves two in the file.
    EXPECT_TRUE(RemoveHotkeyBinding(2));
    // Only indices 0 and 1 remain, so removing index 2 a second time fails.
    EXPECT_FALSE(RemoveHotkeyBinding(2));
    EXPECT_EQ(SavedValue(L"Count"), L"2");
    EXPECT_EQ(gHotkeys.size(), 2u);
}
