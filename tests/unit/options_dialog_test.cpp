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
#include "dialog_driver.h"
#include "player_test_support.h"
#include "resources/dialogs_ids.h"
#include "resources/options_ids.h"
#include "shell/file_types.h"
#include "shell/hotkeys.h"
#include "shell/options_dialog.h"
#include "shell/options_pages.h"
#include "test_files.h"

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
std::vector<int> gPickers;  // the buttons that asked, in order
bool PickFixture(int button, std::wstring* path)
{
    gPickers.push_back(button);
    *path = gPicked;
    return !gPicked.empty();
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
        gPickers.clear();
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
        {IDC_OPTIONS_ALLOW_AMPLIFY, L"Button", BS_AUTOCHECKBOX},
        {IDC_OPTIONS_FILE_TYPES, L"Button", BS_AUTOCHECKBOX},
        {IDC_OPTIONS_RECORDING_BROWSE, L"Button", BS_PUSHBUTTON},
        {IDC_OPTIONS_DEVICE, L"ComboBox", CBS_DROPDOWNLIST},
        {IDC_OPTIONS_LANGUAGE, L"ComboBox", CBS_DROPDOWNLIST},
        {IDC_OPTIONS_REWIND, L"Edit", ES_NUMBER | ES_AUTOHSCROLL},
        {IDC_OPTIONS_MAX_VOICES, L"Edit", ES_NUMBER},
        {IDC_OPTIONS_DOWNLOADS_FOLDER, L"Edit", ES_READONLY},
        {IDC_OPTIONS_IR_FILE, L"Edit", ES_READONLY},
        {IDC_OPTIONS_API_KEY, L"Edit", ES_PASSWORD | ES_AUTOHSCROLL},
        {IDC_OPTIONS_RECORDING_TEMPLATE_HINT, L"Static", 0},
    };
    for (const Case& c : cases) {
        wchar_t className[64] = {};
        GetClassNameW(Item(dialog, c.id), className, 64);
        EXPECT_EQ(_wcsicmp(className, c.className), 0) << c.id;
        EXPECT_EQ(GetWindowLongW(Item(dialog, c.id), GWL_STYLE) & c.style, c.style) << c.id;
    }
    EXPECT_EQ(Text(dialog, IDC_OPTIONS_FILE_TYPES), L"Register all supported &file types");
    EXPECT_EQ(Text(dialog, IDC_OPTIONS_API_KEY_LABEL), L"YouTube Data &API key (optional, enables search):");
}

// The line that says where an API key is had is looked up by its own text,
// so it is translated with the rest of the page.
TEST_F(OptionsDialog, ApiKeySourceLineShowsInEitherLanguage)
{
    const struct {
        const char* language;
        const wchar_t* shown;
    } cases[] = {
        {"en", L"Get an API key from: console.cloud.google.com"},
        {"fr", L"Obtenir une cl\u00e9 API : console.cloud.google.com"},
    };
    for (const auto& c : cases) {
        SetUiLanguage(c.language);
        HWND dialog = Open();
        EXPECT_EQ(Text(dialog, IDC_OPTIONS_API_KEY_SOURCE), c.shown) << c.language;
        DestroyWindow(dialog_);
        dialog_ = nullptr;
    }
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
        {"volume step 3% shows 2%", [] { gVolumeStep = 0.03f; }, IDC_OPTIONS_VOLUME_STEP, L"2%",
         [] { return gVolumeStep == 0.02f; }},
        {"volume step nearest percent", [] { gVolumeStep = 0.1f; }, IDC_OPTIONS_VOLUME_STEP, L"10%",
         [] { return gVolumeStep == 0.1f; }},
        {"remember minutes 7", [] { gRememberPosMinutes = 7; }, IDC_OPTIONS_REMEMBER_POS, L"Off",
         [] { return gRememberPosMinutes == 0; }},
        {"remember minutes 45", [] { gRememberPosMinutes = 45; }, IDC_OPTIONS_REMEMBER_POS, L"45 minutes",
         [] { return gRememberPosMinutes == 45; }},
        {"buffer 450 ms", [] { gBufferSizeMs = 450; }, IDC_OPTIONS_BUFFER, L"500 ms",
         [] { return gBufferSizeMs == 500; }},
        {"update period 7 ms", [] { gUpdatePeriodMs = 7; }, IDC_OPTIONS_UPDATE_PERIOD, L"100 ms",
         [] { return gUpdatePeriodMs == 100; }},
        {"bitrate 100", [] { gRecordingBitrate = 100; }, IDC_OPTIONS_RECORDING_BITRATE, L"192 kbps",
         [] { return gRecordingBitrate == 192; }},
        {"AA filter 20", [] { gSoundTouchAAFilterLength = 20; }, IDC_OPTIONS_AA_LENGTH, L"32",
         [] { return gSoundTouchAAFilterLength == 32; }},
        {"language de", [] { gLanguageSetting = "de"; }, IDC_OPTIONS_LANGUAGE, L"English",
         [] { return gLanguageSetting == "en"; }},
        {"format index out of range keeps it", [] { gRecordingFormat = 9; }, IDC_OPTIONS_RECORDING_FORMAT, L"<none>",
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
        {IDC_OPTIONS_EQ_BASS, L"600", [] { return gEqBassFreq == 100.0f; }},
        {IDC_OPTIONS_EQ_BASS, L"499", [] { return gEqBassFreq == 499.0f; }},
        {IDC_OPTIONS_EQ_MID, L"199", [] { return gEqMidFreq == 1000.0f; }},
        {IDC_OPTIONS_EQ_TREBLE, L"20000", [] { return gEqTrebleFreq == 20000.0f; }},
        {IDC_OPTIONS_SEQUENCE, L"201", [] { return gSoundTouchSequenceMs == 0; }},
        {IDC_OPTIONS_OVERLAP, L"50", [] { return gSoundTouchOverlapMs == 50; }},
        {IDC_OPTIONS_TONALITY, L"20001", [] { return gSignalsmithTonalityLimit == 0; }},
        {IDC_OPTIONS_MAX_VOICES, L"0", [] { return gMidiMaxVoices == 128; }},
        {IDC_OPTIONS_MAX_VOICES, L"1000", [] { return gMidiMaxVoices == 1000; }},
        {IDC_OPTIONS_MAX_VOICES, L"", [] { return gMidiMaxVoices == 128; }},
        {IDC_OPTIONS_REWIND, L"99999999999", [] { return gRewindOnPauseMs == 0; }},
        {IDC_OPTIONS_REWIND, L"250", [] { return gRewindOnPauseMs == 250; }},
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

// Each check box shows its setting whichever way it is set, so that OK
// without a change never turns a setting off behind the user's back.
TEST_F(OptionsDialog, EveryCheckBoxShowsItsSettingAndOkKeepsIt)
{
    const struct {
        int control;
        bool* setting;
    } boxes[] = {
        {IDC_OPTIONS_ALLOW_AMPLIFY, &gAllowAmplify},
        {IDC_OPTIONS_REMEMBER_STATE, &gRememberState},
        {IDC_OPTIONS_BRING_TO_FRONT, &gBringToFront},
        {IDC_OPTIONS_LOAD_FOLDER, &gLoadFolder},
        {IDC_OPTIONS_MINIMIZE_TO_TRAY, &gMinimizeToTray},
        {IDC_OPTIONS_TITLE_IN_WINDOW, &gShowTitleInWindow},
        {IDC_OPTIONS_AUTO_ADVANCE, &gAutoAdvance},
        {IDC_OPTIONS_PLAYLIST_FOLLOW, &gPlaylistFollow},
        {IDC_OPTIONS_CHECK_UPDATES, &gCheckForUpdates},
        {IDC_OPTIONS_MULTIPLE_INSTANCES, &gAllowMultipleInstances},
        {IDC_OPTIONS_DOWNLOADS_BY_FEED, &gOrganizeDownloadsByFeed},
        {IDC_OPTIONS_SPEAK_TRACK_CHANGE, &gSpeakTrackChange},
        {IDC_OPTIONS_SPEAK_VOLUME, &gSpeakVolume},
        {IDC_OPTIONS_SPEAK_EFFECT, &gSpeakEffect},
        {IDC_OPTIONS_SEEK_1S, &gSeekUnitEnabled[0]},
        {IDC_OPTIONS_SEEK_1H, &gSeekUnitEnabled[8]},
        {IDC_OPTIONS_SEEK_10T, &gSeekUnitEnabled[11]},
        {IDC_OPTIONS_SEEK_CHAPTER, &gChapterSeek},
        {IDC_OPTIONS_CYCLE_VOLUME, &gStreamParamInCycle[0]},
        {IDC_OPTIONS_CYCLE_RATE, &gStreamParamInCycle[3]},
        {IDC_OPTIONS_NO_BATCH_DELAY, &gDisableBatchDelay},
        {IDC_OPTIONS_ANTI_ALIAS, &gSoundTouchAntiAlias},
        {IDC_OPTIONS_QUICK_ALGORITHM, &gSoundTouchQuickAlgorithm},
        {IDC_OPTIONS_PREVENT_CLICK, &gSoundTouchPreventClick},
        {IDC_OPTIONS_SPEEDY_NONLINEAR, &gSpeedyNonlinear},
        {IDC_OPTIONS_SINC_INTERP, &gMidiSincInterp},
    };
    for (bool on : {true, false}) {
        for (const auto& box : boxes)
            *box.setting = on;
        gLegacyVolume = on;  // read by the mixing thread too
        HWND dialog = Open();
        for (const auto& box : boxes)
            EXPECT_EQ(IsDlgButtonChecked(dialog, box.control) == BST_CHECKED, on) << box.control;
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_OPTIONS_LEGACY_VOLUME) == BST_CHECKED, on);
        Ok();
        for (const auto& box : boxes)
            EXPECT_EQ(*box.setting, on) << box.control;
        EXPECT_EQ(bool(gLegacyVolume), on);
    }
}

TEST_F(OptionsDialog, OkWithNothingChangedWritesTheSameFile)
{
    gYouTubeApiKey = L"AIzaSecretKey123";
    gVolumeStep = 0.05f;
    gSeekUnitEnabled[3] = true;
    SaveSettings();
    const std::string before = test_files::ReadBytes(gSettingsPath);
    Open();
    Ok();
    EXPECT_EQ(test_files::ReadBytes(gSettingsPath), before);
    EXPECT_TRUE(gBoxes.empty());
    // The key is stored protected and shown masked.
    EXPECT_EQ(before.find("AIzaSecretKey123"), std::string::npos);
    EXPECT_EQ(ProfileGetString(L"YouTube", L"ApiKey", L"", 512, gSettingsPath).rfind(L"dpapi:", 0), 0u);
    HWND dialog = Open();
    EXPECT_NE(SendDlgItemMessageW(dialog, IDC_OPTIONS_API_KEY, EM_GETPASSWORDCHAR, 0, 0), 0);
    EXPECT_EQ(Text(dialog, IDC_OPTIONS_API_KEY), L"AIzaSecretKey123");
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
    Tick(dialog, IDC_OPTIONS_ALLOW_AMPLIFY, false);
    Tick(dialog, IDC_OPTIONS_SEEK_5S, false);  // "&5 seconds", the current unit
    Select(dialog, IDC_OPTIONS_BUFFER, L"1000 ms");
    Select(dialog, IDC_OPTIONS_UPDATE_PERIOD, L"20 ms");
    Tick(dialog, IDC_OPTIONS_EQ, true);
    Select(dialog, IDC_OPTIONS_REVERB, L"DX8 (DirectX)");
    Tick(dialog, IDC_OPTIONS_LEGACY_VOLUME, true);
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
    Tick(dialog, IDC_OPTIONS_LEGACY_VOLUME, false);
    Ok();
    BASS_ChannelGetAttribute(gOutputStream, BASS_ATTRIB_VOL, &volume);
    EXPECT_FLOAT_EQ(volume, 1.0f);
    EXPECT_EQ(gSoftVolumeDsp, softVolume);

    // With every unit unticked the current one stays.
    dialog = Open();
    for (int id : {IDC_OPTIONS_SEEK_1S, IDC_OPTIONS_SEEK_5S, IDC_OPTIONS_SEEK_10S, IDC_OPTIONS_SEEK_30S,
                   IDC_OPTIONS_SEEK_1M, IDC_OPTIONS_SEEK_5M, IDC_OPTIONS_SEEK_10M, IDC_OPTIONS_SEEK_30M,
                   IDC_OPTIONS_SEEK_1H, IDC_OPTIONS_SEEK_1T, IDC_OPTIONS_SEEK_5T, IDC_OPTIONS_SEEK_10T})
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
    EXPECT_EQ(Selected(dialog, IDC_OPTIONS_DEVICE), GetDeviceName(DefaultDevice()));
    Ok();
    EXPECT_EQ(gCurrentDevice, DefaultDevice());
    EXPECT_EQ(gDeviceName, GetDeviceName(DefaultDevice()));

    // Another endpoint, chosen in the list.
    dialog = Open();
    int other = DefaultDevice() == 1 ? 2 : 1;
    Select(dialog, IDC_OPTIONS_DEVICE, GetDeviceName(other).c_str());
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
    Select(dialog, IDC_OPTIONS_LANGUAGE, L"Fran\u00e7ais");
    Ok();
    EXPECT_EQ(gLanguageSetting, "fr");
    EXPECT_EQ(gUiLanguage, "fr");
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0], L"Le changement de langue sera entièrement appliqué au prochain démarrage.");
    wchar_t item[64] = {};
    GetMenuStringW(menu, 0, item, 64, MF_BYPOSITION);
    EXPECT_STREQ(item, L"Voix");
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
    ASSERT_STREQ(Translate("Speech"), L"Voix");
    EXPECT_EQ(Text(dialog, IDC_OPTIONS_RECORDING_FOLDER), L"Speech");
    EXPECT_EQ(Text(dialog, IDC_OPTIONS_API_KEY), L"Language");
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
    EXPECT_FALSE(Text(dialog, IDC_OPTIONS_RECORDING_FOLDER).empty());  // the Music folder, at once
    const std::wstring music = gRecordingPath;
    Tick(dialog, IDC_OPTIONS_ALLOW_AMPLIFY, !gAllowAmplify);
    Select(dialog, IDC_OPTIONS_VOLUME_STEP, L"25%");
    SetDlgItemTextW(dialog, IDC_OPTIONS_RECORDING_TEMPLATE, L"changed");
    Press(IDC_OPTIONS_IR_BROWSE);
    EXPECT_EQ(Text(dialog, IDC_OPTIONS_IR_FILE), L"options_ir.wav");
    Press(IDC_OPTIONS_RECORDING_BROWSE);  // a folder chosen fills the edit only
    EXPECT_EQ(Text(dialog, IDC_OPTIONS_RECORDING_FOLDER), ir);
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
    EXPECT_EQ(HeardOne([&] { Press(IDC_OPTIONS_RESET_ORDER); }), "Could not reset the order");
}

TEST_F(OptionsDialog, FormatListEnablesTheBitrateForLossyFormatsOnly)
{
    gRecordingFormat = 0;
    HWND dialog = Open();
    EXPECT_FALSE(IsWindowEnabled(Item(dialog, IDC_OPTIONS_RECORDING_BITRATE)));
    for (int format : {1, 2, 3, 0}) {
        SendDlgItemMessageW(dialog, IDC_OPTIONS_RECORDING_FORMAT, CB_SETCURSEL, WPARAM(format), 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_OPTIONS_RECORDING_FORMAT, CBN_SELCHANGE),
                     LPARAM(Item(dialog, IDC_OPTIONS_RECORDING_FORMAT)));
        EXPECT_EQ(IsWindowEnabled(Item(dialog, IDC_OPTIONS_RECORDING_BITRATE)) != FALSE, format == 1 || format == 2)
            << format;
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
        const LRESULT count = SendDlgItemMessageW(dialog, IDC_OPTIONS_HOTKEYS_LIST, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            wchar_t text[256] = {};
            SendDlgItemMessageW(dialog, IDC_OPTIONS_HOTKEYS_LIST, LB_GETTEXT, WPARAM(i), LPARAM(text));
            out.push_back(text);
        }
        return out;
    };
    std::vector<std::wstring> shown = lines();
    ASSERT_EQ(shown.size(), 3u);
    for (size_t i = 0; i < gHotkeys.size(); ++i)
        EXPECT_EQ(shown[i], HotkeyBindingLine(gHotkeys[i]));
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_OPTIONS_HOTKEYS_ENABLED), UINT(BST_UNCHECKED));

    // Nothing selected: Remove does nothing.
    Press(IDC_OPTIONS_HOTKEYS_REMOVE);
    EXPECT_EQ(gHotkeys.size(), 3u);
    // The middle one goes; the line now at its place is selected.
    SendDlgItemMessageW(dialog, IDC_OPTIONS_HOTKEYS_LIST, LB_SETCURSEL, 1, 0);
    Press(IDC_OPTIONS_HOTKEYS_REMOVE);
    ASSERT_EQ(gHotkeys.size(), 2u);
    EXPECT_EQ(gHotkeys[1].id, 3);
    EXPECT_EQ(lines(), (std::vector<std::wstring>{HotkeyBindingLine(gHotkeys[0]), HotkeyBindingLine(gHotkeys[1])}));
    EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_OPTIONS_HOTKEYS_LIST, LB_GETCURSEL, 0, 0), 1);
    // The last one goes; the new last line is selected.
    Press(IDC_OPTIONS_HOTKEYS_REMOVE);
    ASSERT_EQ(gHotkeys.size(), 1u);
    EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_OPTIONS_HOTKEYS_LIST, LB_GETCURSEL, 0, 0), 0);

    Tick(dialog, IDC_OPTIONS_HOTKEYS_ENABLED, true);
    Press(IDC_OPTIONS_HOTKEYS_ENABLED);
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
    Tick(dialog, IDC_OPTIONS_FILE_TYPES, true);
    Ok();
    EXPECT_TRUE(gRegisterFileTypes);
    EXPECT_TRUE(IsAssociatedWithProgram(L".mp3"));
    dialog = Open();
    Tick(dialog, IDC_OPTIONS_FILE_TYPES, false);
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
            if (_wcsicmp(className, L"ListBox") != 0) {
                EXPECT_TRUE(name && SysStringLen(name) > 0) << "page " << page << " control " << id;
            }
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

// As in every Windows dialog with tabs: Ctrl+Tab and Ctrl+Shift+Tab turn
// the pages, both ways round, and the tab then has the focus.
TEST_F(OptionsDialog, CtrlTabTurnsThePages)
{
    using dialog_driver::kCtrl;
    using dialog_driver::kShift;
    using dialog_driver::PressKey;
    HWND dialog = Open();
    ShowWindow(dialog, SW_SHOW);
    HWND tab = Item(dialog, IDC_OPTIONS_TAB);
    HWND amplify = Item(dialog, IDC_OPTIONS_ALLOW_AMPLIFY);
    SendMessageW(dialog, WM_NEXTDLGCTL, WPARAM(amplify), TRUE);
    struct Step {
        HWND from;
        int modifiers;
        int page;
    } const steps[] = {
        {amplify, kCtrl, 1},
        {tab, kCtrl, 2},
        {tab, kCtrl | kShift, 1},
        {tab, kCtrl | kShift, 0},
        {tab, kCtrl | kShift, kOptionsPageCount - 1},
        {tab, kCtrl, 0},  // round past either end
    };
    for (const Step& step : steps) {
        PressKey(step.from, VK_TAB, step.modifiers);
        EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), step.page);
        EXPECT_EQ(GetFocus(), tab);
        for (int page = 0; page < kOptionsPageCount; ++page)
            EXPECT_EQ(IsWindowVisible(Item(dialog, gOptionsPages[page].controls[0])) != FALSE, page == step.page)
                << "after Ctrl+Tab to page " << step.page << ", page " << page;
    }
    // Tab alone still moves the focus and leaves the page.
    PressKey(tab, VK_TAB);
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 0);
    EXPECT_NE(GetFocus(), tab);
}

// Back from a picker the focus is on the field it filled, so that Enter is
// OK and not the picker's button again.
TEST_F(OptionsDialog, EnterAfterBrowsingIsOk)
{
    using dialog_driver::PressKey;
    struct Case {
        int page;
        int button;
        int field;
        const wchar_t* picked;
        std::wstring* stored;
    } const cases[] = {
        {1, IDC_OPTIONS_RECORDING_BROWSE, IDC_OPTIONS_RECORDING_FOLDER, L"C:\\Picked recordings", &gRecordingPath},
        {2, IDC_OPTIONS_DOWNLOADS_BROWSE, IDC_OPTIONS_DOWNLOADS_FOLDER, L"C:\\Picked downloads", &gDownloadsPath},
        {6, IDC_OPTIONS_IR_BROWSE, IDC_OPTIONS_IR_FILE, L"C:\\Picked\\hall.wav", &gConvolutionIrPath},
        {12, IDC_OPTIONS_SOUNDFONT_BROWSE, IDC_OPTIONS_SOUNDFONT, L"C:\\Picked\\piano.sf2", &gSoundFontPath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        gPickers.clear();
        gPicked = c.picked;
        HWND dialog = Open();
        ShowWindow(dialog, SW_SHOW);
        ShowOptionsPage(dialog, c.page);
        HWND button = Item(dialog, c.button);
        SendMessageW(dialog, WM_NEXTDLGCTL, WPARAM(button), TRUE);
        PressKey(button, VK_SPACE);
        test_window::PumpMessages();
        EXPECT_EQ(GetFocus(), Item(dialog, c.field));
        PressKey(GetFocus(), VK_RETURN);
        EXPECT_EQ(gPickers, std::vector<int>{c.button}) << "Browse pressed once";
        EXPECT_FALSE(IsWindowVisible(dialog)) << "OK ended the dialog";
        EXPECT_EQ(*c.stored, c.picked);
        DestroyWindow(dialog);
        dialog_ = nullptr;
    }
}

// After Add, Edit or Remove the list has the focus, the binding that acted
// selected, so that Enter is OK: never the same button again, which would
// open its dialog once more or remove the next binding.
TEST_F(OptionsDialog, EnterAfterAHotkeyButtonIsOk)
{
    using dialog_driver::PressKey;
    struct Case {
        const char* name;
        int button;
        int selectedBefore;
        const wchar_t* dialogTitle;  // the hotkey dialog it opens, if any
        int answer;                  // how that dialog is closed
        size_t bindingsAfter;
        int selectedAfter;
    } const cases[] = {
        {"add", IDC_OPTIONS_HOTKEYS_ADD, 0, L"Add Global Hotkey", IDOK, 3, 2},
        {"add, cancelled", IDC_OPTIONS_HOTKEYS_ADD, 1, L"Add Global Hotkey", IDCANCEL, 2, 1},
        {"edit", IDC_OPTIONS_HOTKEYS_EDIT, 1, L"Edit Global Hotkey", IDOK, 2, 1},
        {"remove", IDC_OPTIONS_HOTKEYS_REMOVE, 0, nullptr, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gHotkeys = {{1, MOD_CONTROL | MOD_ALT, 'P', 0}, {2, MOD_CONTROL | MOD_ALT, 'S', 1}};
        gNextHotkeyId = 3;
        HWND dialog = Open();
        ShowWindow(dialog, SW_SHOW);
        ShowOptionsPage(dialog, 5);
        HWND list = Item(dialog, IDC_OPTIONS_HOTKEYS_LIST);
        HWND button = Item(dialog, c.button);
        SendMessageW(list, LB_SETCURSEL, WPARAM(c.selectedBefore), 0);
        SendMessageW(dialog, WM_NEXTDLGCTL, WPARAM(button), TRUE);
        int shown = 0;
        dialog_driver::Script script;
        if (c.dialogTitle)
            script.OnDialog(c.dialogTitle, [&](HWND hotkey) {
                ++shown;
                SendDlgItemMessageW(hotkey, IDC_HOTKEY_KEY, HKM_SETHOTKEY, MAKEWORD('K', HOTKEYF_CONTROL | HOTKEYF_ALT),
                                    0);
                dialog_driver::Press(hotkey, c.answer);
            });
        // A second press of the button would open a dialog nobody closes:
        // the script's deadline ends it and fails the test.
        EXPECT_TRUE(script.Run(
            [&] {
                PressKey(button, VK_SPACE);
                test_window::PumpMessages();
                EXPECT_EQ(GetFocus(), list);
                EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), c.selectedAfter);
                PressKey(GetFocus(), VK_RETURN);
            },
            5000));
        EXPECT_EQ(shown, c.dialogTitle ? 1 : 0);
        EXPECT_EQ(gHotkeys.size(), c.bindingsAfter) << "the button acted once";
        EXPECT_FALSE(IsWindowVisible(dialog)) << "OK ended the dialog";
        DestroyWindow(dialog);
        dialog_ = nullptr;
    }
    UnregisterHotkeys();
    gHotkeys.clear();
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
    Tick(dialog, IDC_OPTIONS_SPEAK_VOLUME, !gSpeakVolume);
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
