// uses: desktop_and_sink, resources
// The Options dialog on its real template: the pages, the controls filled
// from the settings and read back on OK with their effects on the running
// player, the lists' fallbacks and the edits' ranges, Cancel, the buttons
// that act at once, the saved file, and what a screen reader reads.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include <fstream>
#include <iterator>
#include <set>

#include "foundation/localisation.h"
#include "foundation/settings.h"
#include "foundation/settings_file.h"
#include "playback/effects/convolution_reverb.h"
#include "playback/effects/effect_chain.h"
#include "playback/effects/effect_params.h"
#include "playback/output_devices.h"
#include "playback/seek_units.h"
#include "playback/transport.h"
#include "player_test_support.h"
#include "resources/options_ids.h"
#include "shell/file_types.h"
#include "shell/hotkeys.h"
#include "shell/options_dialog.h"
#include "shell/options_pages.h"

using namespace player_test;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);

std::vector<std::wstring> gBoxes;
int RecordBox(HWND, const std::wstring& text, const std::wstring&, UINT)
{
    gBoxes.push_back(text);
    return IDOK;
}
std::wstring gPicked;
bool PickFixture(int, std::wstring* path)
{
    *path = gPicked;
    return !gPicked.empty();
}

std::string FileBytes(const std::wstring& path)
{
    std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int DefaultDevice()
{
    BASS_DEVICEINFO info;
    for (DWORD n = 1; BASS_GetDeviceInfo(n, &info); ++n)
        if ((info.flags & BASS_DEVICE_ENABLED) && (info.flags & BASS_DEVICE_DEFAULT))
            return int(n);
    return 1;
}

HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }
std::wstring Text(HWND dialog, int id)
{
    wchar_t text[1024] = {};
    GetDlgItemTextW(dialog, id, text, 1024);
    return text;
}
std::wstring Selected(HWND dialog, int id)
{
    LRESULT index = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
    if (index < 0)
        return L"<none>";
    wchar_t text[256] = {};
    SendDlgItemMessageW(dialog, id, CB_GETLBTEXT, WPARAM(index), LPARAM(text));
    return text;
}
void Select(HWND dialog, int id, const wchar_t* text)
{
    LRESULT index = SendDlgItemMessageW(dialog, id, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text));
    ASSERT_GE(index, 0) << "no item " << std::string(text, text + wcslen(text));
    SendDlgItemMessageW(dialog, id, CB_SETCURSEL, WPARAM(index), 0);
}
void Tick(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

class OptionsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUiLanguage("en");
        gLanguageSetting = "en";
        gSettingsPath = ResolveSettingsPath();
        DeleteFileW(gSettingsPath.c_str());
        LoadSettings();  // every global at its default
        gRecordingPath = L"C:\\Recordings";
        gCurrentDevice = DefaultDevice();
        gDeviceName = GetDeviceName(gCurrentDevice);
        gBoxes.clear();
        gPicked.clear();
        SetOptionsMessageBoxHook(RecordBox);
        SetOptionsPickerHook(PickFixture);
        SetAssocChangedHook([] {});
    }
    void TearDown() override
    {
        if (dialog_)
            DestroyWindow(dialog_);
        dialog_ = nullptr;
        SetOptionsMessageBoxHook(nullptr);
        SetOptionsPickerHook(nullptr);
        UnregisterFileAssociations();
        SetAssocChangedHook(nullptr);
        CloseMedia();
        SetUiLanguage("en");
    }
    HWND Open()
    {
        dialog_ = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_OPTIONS), gMainWindow,
                                     OptionsDialogProc, 0);
        EXPECT_NE(dialog_, nullptr);
        return dialog_;
    }
    void Press(int id) { SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(Item(dialog_, id))); }
    void Ok()
    {
        Press(IDOK);
        DestroyWindow(dialog_);
        dialog_ = nullptr;
    }
    HWND dialog_ = nullptr;
};

}  // namespace

TEST_F(OptionsDialog, EachTabShowsExactlyItsPageControls)
{
    HWND dialog = Open();
    HWND tab = Item(dialog, IDC_OPTIONS_TAB);
    ASSERT_EQ(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), kOptionsPageCount);
    std::set<int> all;
    for (const OptionsPage& page : gOptionsPages)
        for (int id : page.controls) {
            EXPECT_NE(Item(dialog, id), nullptr) << id;
            EXPECT_TRUE(all.insert(id).second) << "control on two pages: " << id;
        }
    EXPECT_EQ(all.size(), 138u);  // the 137 settings controls and the hotkey list's label
    for (int page = 0; page < kOptionsPageCount; ++page) {
        // As the user does it: the tab's own selection change.
        SendMessageW(tab, TCM_SETCURSEL, WPARAM(page), 0);
        NMHDR notice{tab, UINT_PTR(IDC_OPTIONS_TAB), UINT(TCN_SELCHANGE)};
        SendMessageW(dialog, WM_NOTIFY, IDC_OPTIONS_TAB, LPARAM(&notice));
        for (int other = 0; other < kOptionsPageCount; ++other)
            for (int id : gOptionsPages[other].controls)
                EXPECT_EQ((GetWindowLongW(Item(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0, other == page)
                    << "page " << page << " control " << id;
        for (int id : {IDC_OPTIONS_TAB, IDOK, IDCANCEL})
            EXPECT_TRUE(GetWindowLongW(Item(dialog, id), GWL_STYLE) & WS_VISIBLE);
    }
}

TEST_F(OptionsDialog, ControlKindsAndStyles)
{
    HWND dialog = Open();
    struct Case {
        int id;
        const wchar_t* className;
        LONG style;  // bits that must be set
    } cases[] = {
        {503, L"Button", BS_AUTOCHECKBOX},
        {548, L"Button", BS_AUTOCHECKBOX},
        {831, L"Button", BS_PUSHBUTTON},
        {502, L"ComboBox", CBS_DROPDOWNLIST},
        {1310, L"ComboBox", CBS_DROPDOWNLIST},
        {902, L"Edit", ES_NUMBER | ES_AUTOHSCROLL},
        {622, L"Edit", ES_NUMBER},
        {980, L"Edit", ES_READONLY},
        {921, L"Edit", ES_READONLY},
        {762, L"Edit", ES_PASSWORD | ES_AUTOHSCROLL},
        {1013, L"Static", 0},
    };
    for (const Case& c : cases) {
        wchar_t className[64] = {};
        GetClassNameW(Item(dialog, c.id), className, 64);
        EXPECT_EQ(_wcsicmp(className, c.className), 0) << c.id;
        EXPECT_EQ(GetWindowLongW(Item(dialog, c.id), GWL_STYLE) & c.style, c.style) << c.id;
    }
    EXPECT_EQ(Text(dialog, 548), L"Register all supported &file types");
    EXPECT_EQ(Text(dialog, 1071), L"YouTube Data &API key (optional, enables search):");
}

TEST_F(OptionsDialog, ListsFallBackWhenTheSettingMatchesNoItemAndOkStoresTheShownItem)
{
    struct Case {
        const char* what;
        std::function<void()> set;
        int control;
        const wchar_t* shown;
        std::function<bool()> saved;
    } cases[] = {
        {"volume step 3% shows 2%", [] { gVolumeStep = 0.03f; }, 506, L"2%", [] { return gVolumeStep == 0.02f; }},
        {"volume step nearest percent", [] { gVolumeStep = 0.1f; }, 506, L"10%", [] { return gVolumeStep == 0.1f; }},
        {"remember minutes 7", [] { gRememberPosMinutes = 7; }, 505, L"Off", [] { return gRememberPosMinutes == 0; }},
        {"remember minutes 45", [] { gRememberPosMinutes = 45; }, 505, L"45 minutes",
         [] { return gRememberPosMinutes == 45; }},
        {"buffer 450 ms", [] { gBufferSizeMs = 450; }, 570, L"500 ms", [] { return gBufferSizeMs == 500; }},
        {"update period 7 ms", [] { gUpdatePeriodMs = 7; }, 571, L"100 ms", [] { return gUpdatePeriodMs == 100; }},
        {"bitrate 100", [] { gRecordingBitrate = 100; }, 834, L"192 kbps", [] { return gRecordingBitrate == 192; }},
        {"AA filter 20", [] { gSoundTouchAAFilterLength = 20; }, 581, L"32",
         [] { return gSoundTouchAAFilterLength == 32; }},
        {"language de", [] { gLanguageSetting = "de"; }, 1310, L"English", [] { return gLanguageSetting == "en"; }},
        {"format index out of range keeps it", [] { gRecordingFormat = 9; }, 833, L"<none>",
         [] { return gRecordingFormat == 9; }},
    };
    for (const Case& c : cases) {
        SetUp();
        c.set();
        HWND dialog = Open();
        EXPECT_EQ(Selected(dialog, c.control), c.shown) << c.what;
        Ok();
        EXPECT_TRUE(c.saved()) << c.what;
        gBoxes.clear();
    }
}

TEST_F(OptionsDialog, NumbersOutsideTheirRangeKeepTheSetting)
{
    struct Case {
        int control;
        const wchar_t* typed;
        std::function<bool()> expected;
    } cases[] = {
        {573, L"600", [] { return gEqBassFreq == 100.0f; }},
        {573, L"499", [] { return gEqBassFreq == 499.0f; }},
        {574, L"199", [] { return gEqMidFreq == 1000.0f; }},
        {575, L"20000", [] { return gEqTrebleFreq == 20000.0f; }},
        {583, L"201", [] { return gSoundTouchSequenceMs == 0; }},
        {585, L"50", [] { return gSoundTouchOverlapMs == 50; }},
        {616, L"20001", [] { return gSignalsmithTonalityLimit == 0; }},
        {622, L"0", [] { return gMidiMaxVoices == 128; }},
        {622, L"1000", [] { return gMidiMaxVoices == 1000; }},
        {622, L"", [] { return gMidiMaxVoices == 128; }},
        {902, L"99999999999", [] { return gRewindOnPauseMs == 0; }},
        {902, L"250", [] { return gRewindOnPauseMs == 250; }},
    };
    for (const Case& c : cases) {
        SetUp();
        gEqBassFreq = 100.0f;
        gEqMidFreq = 1000.0f;
        gEqTrebleFreq = 10000.0f;
        gSoundTouchSequenceMs = 0;
        gSignalsmithTonalityLimit = 0;
        gMidiMaxVoices = 128;
        gRewindOnPauseMs = 100;
        HWND dialog = Open();
        SetDlgItemTextW(dialog, c.control, c.typed);
        Ok();
        EXPECT_TRUE(c.expected()) << c.control << " " << std::string(c.typed, c.typed + wcslen(c.typed));
    }
}

TEST_F(OptionsDialog, OkWithNothingChangedWritesTheSameFile)
{
    gYouTubeApiKey = L"AIzaSecretKey123";
    gVolumeStep = 0.05f;
    gSeekUnitEnabled[3] = true;
    SaveSettings();
    const std::string before = FileBytes(gSettingsPath);
    Open();
    Ok();
    EXPECT_EQ(FileBytes(gSettingsPath), before);
    EXPECT_TRUE(gBoxes.empty());
    // The key is stored protected and shown masked.
    EXPECT_EQ(before.find("AIzaSecretKey123"), std::string::npos);
    EXPECT_EQ(ProfileGetString(L"YouTube", L"ApiKey", L"", 512, gSettingsPath).rfind(L"dpapi:", 0), 0u);
    HWND dialog = Open();
    EXPECT_NE(SendDlgItemMessageW(dialog, 762, EM_GETPASSWORDCHAR, 0, 0), 0);
    EXPECT_EQ(Text(dialog, 762), L"AIzaSecretKey123");
}

TEST_F(OptionsDialog, OkAppliesToTheRunningPlayer)
{
    std::wstring tone = WriteFixture(L"options_tone.wav", Wav(44100, 2, 30.0));
    ASSERT_TRUE(PlayOnly(tone, true));
    gAllowAmplify = true;
    SetVolume(2.5f);
    gSeekUnitEnabled[1] = true;
    gSeekUnitEnabled[3] = true;
    gCurrentSeekUnit = 1;
    gBufferSizeMs = 500;
    gUpdatePeriodMs = 100;
    ASSERT_FALSE(gLegacyVolume);
    ASSERT_NE(gSoftVolumeDsp, 0u);
    const DWORD softVolume = gSoftVolumeDsp;

    HWND dialog = Open();
    Tick(dialog, 503, false);
    Tick(dialog, 511, false);  // "&5 seconds", the current unit
    Select(dialog, 570, L"1000 ms");
    Select(dialog, 571, L"20 ms");
    Tick(dialog, 562, true);  // EQ
    Select(dialog, 560, L"DX8 (DirectX)");
    Tick(dialog, 576, true);  // legacy volume
    Ok();

    EXPECT_FLOAT_EQ(float(gVolume), 1.0f);
    EXPECT_EQ(gCurrentSeekUnit, 3);
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_BUFFER), 1000u);
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_UPDATEPERIOD), 20u);
    EXPECT_TRUE(IsSlotAttached(2));
    EXPECT_TRUE(IsSlotAttached(0));
    EXPECT_EQ(gReverbAlgorithm, 2);
    float volume = -1.0f;
    BASS_ChannelGetAttribute(gOutputStream, BASS_ATTRIB_VOL, &volume);
    EXPECT_FLOAT_EQ(volume, 1.0f);  // gVolume squared
    SetVolume(0.5f);
    BASS_ChannelGetAttribute(gOutputStream, BASS_ATTRIB_VOL, &volume);
    EXPECT_FLOAT_EQ(volume, 0.25f);

    // And back: the attribute gives way to the one software volume.
    dialog = Open();
    Tick(dialog, 576, false);
    Ok();
    BASS_ChannelGetAttribute(gOutputStream, BASS_ATTRIB_VOL, &volume);
    EXPECT_FLOAT_EQ(volume, 1.0f);
    EXPECT_EQ(gSoftVolumeDsp, softVolume);

    // With every unit unticked the current one stays.
    dialog = Open();
    for (int id : {510, 511, 512, 513, 514, 515, 516, 545, 546, 517, 518, 519})
        Tick(dialog, id, false);
    Ok();
    EXPECT_EQ(gCurrentSeekUnit, 3);
}

TEST_F(OptionsDialog, OutputDeviceOnOkAfterAStartOnTheDefault)
{
    BASS_DEVICEINFO info;
    int devices = 0;
    for (DWORD n = 1; BASS_GetDeviceInfo(n, &info); ++n)
        devices += (info.flags & BASS_DEVICE_ENABLED) ? 1 : 0;
    ASSERT_GE(devices, 2) << "the harness gives two sinks";
    gCurrentDevice = -1;
    HWND dialog = Open();
    EXPECT_EQ(Selected(dialog, 502), GetDeviceName(DefaultDevice()));
    Ok();
    EXPECT_EQ(gCurrentDevice, DefaultDevice());
    EXPECT_EQ(gDeviceName, GetDeviceName(DefaultDevice()));

    // Another endpoint, chosen in the list.
    dialog = Open();
    int other = DefaultDevice() == 1 ? 2 : 1;
    Select(dialog, 502, GetDeviceName(other).c_str());
    Ok();
    EXPECT_EQ(gCurrentDevice, other);
    ASSERT_TRUE(BASS_GetDeviceInfo(DWORD(other), &info));
    EXPECT_TRUE(info.flags & BASS_DEVICE_INIT);
    ReinitAudioOnDevice(DefaultDevice());
}

TEST_F(OptionsDialog, LanguageSwitchTranslatesTheMenuAndSaysItOnce)
{
    HMENU menu = CreateMenu();
    AppendMenuW(menu, MF_STRING, 1, L"Speech");
    SetMenu(gMainWindow, menu);
    HWND dialog = Open();
    Select(dialog, 1310, L"Fran\u00e7ais");
    Ok();
    EXPECT_EQ(gLanguageSetting, "fr");
    EXPECT_EQ(gUiLanguage, "fr");
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0], Translate("Language change will fully apply after restart."));
    wchar_t item[64] = {};
    GetMenuStringW(menu, 0, item, 64, MF_BYPOSITION);
    EXPECT_STREQ(item, Translate("Speech"));
    EXPECT_STRNE(item, L"Speech");
    EXPECT_EQ(ProfileGetString(L"General", L"Language", L"", 16, gSettingsPath), L"fr");

    // The language already in use: nothing said.
    gBoxes.clear();
    Open();
    Ok();
    EXPECT_TRUE(gBoxes.empty());
    SetMenu(gMainWindow, nullptr);
    DestroyMenu(menu);
}

TEST_F(OptionsDialog, UserValuesEqualToTranslationKeysStayAsTyped)
{
    SetUiLanguage("fr");
    gLanguageSetting = "fr";
    gRecordingPath = L"Speech";
    gYouTubeApiKey = L"Language";
    HWND dialog = Open();
    ASSERT_STRNE(Translate("Speech"), L"Speech");
    EXPECT_EQ(Text(dialog, 830), L"Speech");
    EXPECT_EQ(Text(dialog, 762), L"Language");
    Ok();
    EXPECT_EQ(gRecordingPath, L"Speech");
    EXPECT_EQ(gYouTubeApiKey, L"Language");
}

TEST_F(OptionsDialog, CancelKeepsEverythingButTheImmediateButtons)
{
    gRecordingPath.clear();
    SaveSettings();
    std::wstring ir = WriteFixture(L"options_ir.wav", Wav(44100, 2, 0.2));
    gPicked = ir;
    const float step = gVolumeStep;
    HWND dialog = Open();
    EXPECT_FALSE(Text(dialog, 830).empty());  // the Music folder, at once
    const std::wstring music = gRecordingPath;
    Tick(dialog, 503, !gAllowAmplify);
    Select(dialog, 506, L"25%");
    SetDlgItemTextW(dialog, 832, L"changed");
    Press(922);
    EXPECT_EQ(Text(dialog, 921), L"options_ir.wav");
    Press(831);  // a folder chosen fills the edit only
    EXPECT_EQ(Text(dialog, 830), ir);
    EXPECT_EQ(gRecordingPath, music);
    Press(IDCANCEL);
    EXPECT_EQ(gConvolutionIrPath, ir);
    ASSERT_NE(GetConvolutionReverb(), nullptr);
    EXPECT_TRUE(GetConvolutionReverb()->irLoaded);
    EXPECT_EQ(GetConvolutionReverb()->irPath, ir);
    EXPECT_FALSE(music.empty());
    EXPECT_EQ(gRecordingPath, music);
    EXPECT_EQ(gVolumeStep, step);
    EXPECT_NE(gRecordingTemplate, L"changed");
    EXPECT_TRUE(gBoxes.empty());
}

TEST_F(OptionsDialog, OrderResetSaysWhetherItWorked)
{
    // No database is open here, so both resets fail: never "reset".
    Open();
    Heard([] {});
    EXPECT_EQ(HeardOne([&] { Press(578); }), "Could not reset the order");
}

TEST_F(OptionsDialog, FormatListEnablesTheBitrateForLossyFormatsOnly)
{
    gRecordingFormat = 0;
    HWND dialog = Open();
    EXPECT_FALSE(IsWindowEnabled(Item(dialog, 834)));
    for (int format : {1, 2, 3, 0}) {
        SendDlgItemMessageW(dialog, 833, CB_SETCURSEL, WPARAM(format), 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(833, CBN_SELCHANGE), LPARAM(Item(dialog, 833)));
        EXPECT_EQ(IsWindowEnabled(Item(dialog, 834)) != FALSE, format == 1 || format == 2) << format;
    }
}

// The Global Hotkeys page shows the bindings and acts at once: Remove takes
// the selected binding away and selects its neighbour, the check box
// switches and saves without waiting for OK, and Cancel undoes neither.
TEST_F(OptionsDialog, HotkeysPageShowsTheBindingsAndActsAtOnce)
{
    gHotkeys = {{1, MOD_CONTROL | MOD_ALT, 'P', 0}, {2, MOD_CONTROL | MOD_ALT, 'S', 1}, {3, MOD_SHIFT, VK_F5, 2}};
    gNextHotkeyId = 4;
    gHotkeysEnabled = false;
    HWND dialog = Open();
    auto lines = [&] {
        std::vector<std::wstring> out;
        const LRESULT count = SendDlgItemMessageW(dialog, 540, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            wchar_t text[256] = {};
            SendDlgItemMessageW(dialog, 540, LB_GETTEXT, WPARAM(i), LPARAM(text));
            out.push_back(text);
        }
        return out;
    };
    std::vector<std::wstring> shown = lines();
    ASSERT_EQ(shown.size(), 3u);
    for (size_t i = 0; i < gHotkeys.size(); ++i)
        EXPECT_EQ(shown[i], HotkeyBindingLine(gHotkeys[i]));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 544), UINT(BST_UNCHECKED));

    // Nothing selected: Remove does nothing.
    Press(543);
    EXPECT_EQ(gHotkeys.size(), 3u);
    // The middle one goes; the line now at its place is selected.
    SendDlgItemMessageW(dialog, 540, LB_SETCURSEL, 1, 0);
    Press(543);
    ASSERT_EQ(gHotkeys.size(), 2u);
    EXPECT_EQ(gHotkeys[1].id, 3);
    EXPECT_EQ(lines(), (std::vector<std::wstring>{HotkeyBindingLine(gHotkeys[0]), HotkeyBindingLine(gHotkeys[1])}));
    EXPECT_EQ(SendDlgItemMessageW(dialog, 540, LB_GETCURSEL, 0, 0), 1);
    // The last one goes; the new last line is selected.
    Press(543);
    ASSERT_EQ(gHotkeys.size(), 1u);
    EXPECT_EQ(SendDlgItemMessageW(dialog, 540, LB_GETCURSEL, 0, 0), 0);

    Tick(dialog, 544, true);
    Press(544);
    EXPECT_TRUE(gHotkeysEnabled);
    Press(IDCANCEL);
    DestroyWindow(dialog_);
    dialog_ = nullptr;
    // Saved at once, Cancel or not.
    EXPECT_EQ(ProfileGetInt(L"Hotkeys", L"Enabled", -1, gSettingsPath), 1);
    LoadHotkeys();
    ASSERT_EQ(gHotkeys.size(), 1u);
    EXPECT_EQ(gHotkeys[0].vk, UINT('P'));
    UnregisterHotkeys();
    gHotkeys.clear();
}

TEST_F(OptionsDialog, FileTypesFollowTheTickBox)
{
    gRegisterFileTypes = false;
    UnregisterFileAssociations();
    HWND dialog = Open();
    Tick(dialog, 548, true);
    Ok();
    EXPECT_TRUE(gRegisterFileTypes);
    EXPECT_TRUE(IsAssociatedWithProgram(L".mp3"));
    dialog = Open();
    Tick(dialog, 548, false);
    Ok();
    EXPECT_FALSE(IsAssociatedWithProgram(L".mp3"));
}

// As a screen reader: every control that takes the focus has a name, read
// through the accessibility interface, and Tab walks each page from top
// to bottom, left to right.
TEST_F(OptionsDialog, ScreenReaderNamesAndTabOrder)
{
    CoInitialize(nullptr);
    // Loaded as a screen reader's helper would be; the program never needs it.
    HMODULE oleacc = LoadLibraryW(L"oleacc.dll");
    ASSERT_NE(oleacc, nullptr);
    using FromWindow = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
    auto accessibleObjectFromWindow = reinterpret_cast<FromWindow>(
        reinterpret_cast<void*>(GetProcAddress(oleacc, "AccessibleObjectFromWindow")));
    ASSERT_NE(accessibleObjectFromWindow, nullptr);
    HWND dialog = Open();
    ShowWindow(dialog, SW_SHOW);
    for (int page = 0; page < kOptionsPageCount; ++page) {
        ShowOptionsPage(dialog, page);
        std::vector<HWND> stops;
        for (int id : gOptionsPages[page].controls) {
            HWND control = Item(dialog, id);
            if (!(GetWindowLongW(control, GWL_STYLE) & WS_TABSTOP) || !IsWindowEnabled(control))
                continue;
            stops.push_back(control);
            IAccessible* accessible = nullptr;
            ASSERT_EQ(accessibleObjectFromWindow(control, DWORD(OBJID_CLIENT), IID_IAccessible,
                                                 reinterpret_cast<void**>(&accessible)),
                      S_OK)
                << id;
            VARIANT self;
            self.vt = VT_I4;
            self.lVal = CHILDID_SELF;
            BSTR name = nullptr;
            accessible->get_accName(self, &name);
            // Wine's accessibility layer names no list box, whatever its
            // label or text (it does on Windows, from the label before it).
            wchar_t className[32] = {};
            GetClassNameW(control, className, 32);
            if (_wcsicmp(className, L"ListBox") != 0)
                EXPECT_TRUE(name && SysStringLen(name) > 0) << "page " << page << " control " << id;
            SysFreeString(name);
            accessible->Release();
        }
        for (size_t i = 1; i < stops.size(); ++i) {
            EXPECT_EQ(GetNextDlgTabItem(dialog, stops[i - 1], FALSE), stops[i])
                << "page " << page << " after " << GetDlgCtrlID(stops[i - 1]);
            RECT a, b;
            GetWindowRect(stops[i - 1], &a);
            GetWindowRect(stops[i], &b);
            EXPECT_TRUE(b.top > a.top || (b.top >= a.top - 2 && b.left > a.left))
                << "page " << page << " control " << GetDlgCtrlID(stops[i]) << " comes before in reading order";
        }
    }
    FreeLibrary(oleacc);
    CoUninitialize();
}

namespace {
HWND gModalSeen = nullptr;
bool gMainWindowEnabledDuringDialog = true;
void CALLBACK PressOkInOptions(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = FindWindowW(L"#32770", L"Options");
    if (!dialog || !IsWindowVisible(dialog))
        return;  // not up yet: the next tick looks again
    gModalSeen = dialog;
    gMainWindowEnabledDuringDialog = IsWindowEnabled(gMainWindow) != FALSE;
    KillTimer(nullptr, timer);
    Tick(dialog, 841, !gSpeakVolume);
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
}
void CALLBACK GiveUp(HWND, UINT, UINT_PTR timer, DWORD)
{
    // A deadline, so that a dialog that never shows cannot hang the run.
    KillTimer(nullptr, timer);
    if (HWND dialog = FindWindowW(L"#32770", L"Options"))
        EndDialog(dialog, 2);
}
}  // namespace

TEST_F(OptionsDialog, TheCommandShowsItModallyOverTheMainWindow)
{
    const bool speakVolume = gSpeakVolume;
    UINT_PTR poll = SetTimer(nullptr, 0, 50, PressOkInOptions);
    UINT_PTR deadline = SetTimer(nullptr, 0, 10000, GiveUp);
    ShowOptionsDialog();
    KillTimer(nullptr, poll);
    KillTimer(nullptr, deadline);
    ASSERT_NE(gModalSeen, nullptr);
    EXPECT_FALSE(gMainWindowEnabledDuringDialog) << "modal over the main window";
    EXPECT_TRUE(IsWindowEnabled(gMainWindow));
    EXPECT_EQ(gSpeakVolume, !speakVolume);
    EXPECT_EQ(ProfileGetInt(L"Speech", L"Volume", -1, gSettingsPath), gSpeakVolume ? 1 : 0);
}
