// uses: desktop_and_sink
// Output devices through the player: lookup by name, the popup's items and
// check mark, switching while paused and while playing (position, pause
// state, spoken result, saved name), a device that fails, and no output at
// all (the program goes on without sound and finds a device again later).
#include <gtest/gtest.h>

#include "foundation/settings.h"
#include "playback/output_devices.h"
#include "playback/recording.h"
#include "player_test_support.h"
#include "shell/command_ids.h"
#include "shell/device_menu.h"

using namespace player_test;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);

struct MenuItem {
    UINT id;
    std::wstring text;
    bool checked;
};
std::vector<MenuItem> gItems;
int gChoice = 0;
bool gOwnerVisibleDuringMenu = false;

int ChooseFromMenu(HMENU menu)
{
    gItems.clear();
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[256] = {};
        GetMenuStringW(menu, UINT(i), text, 256, MF_BYPOSITION);
        gItems.push_back(
            {GetMenuItemID(menu, i), text, (GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_CHECKED) != 0});
    }
    gOwnerVisibleDuringMenu = IsWindowVisible(gMainWindow) != FALSE;
    return gChoice;
}

bool OnlyNoSound(int device) { return device == 0; }

std::wstring SavedDeviceName()
{
    wchar_t value[256] = {};
    GetPrivateProfileStringW(L"Playback", L"DeviceName", L"<none>", value, 256, gSettingsPath.c_str());
    return value;
}

class OutputDevices : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tone_ = WriteFixture(L"dev_tone.wav", Wav(44100, 2, 60.0)); }
    void SetUp() override
    {
        SetUiLanguage("en");
        gSettingsPath = ResolveSettingsPath();
        SetDeviceMenuHook(ChooseFromMenu);
        gChoice = 0;
    }
    void TearDown() override
    {
        SetDeviceMenuHook(nullptr);
        SetOutputInitHook(nullptr);
        StopRecording();
        CloseMedia();
        ReinitAudioOnDevice(-1);
        gCurrentDevice = -1;
        gDeviceName.clear();
    }
    static std::wstring tone_;
};
std::wstring OutputDevices::tone_;

}  // namespace

TEST_F(OutputDevices, FoundByTheirExactName)
{
    std::wstring name = GetDeviceName(1);
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(FindDeviceByName(name), 1);
    std::wstring other = name;
    other[0] = wchar_t(iswupper(other[0]) ? towlower(other[0]) : towupper(other[0]));
    EXPECT_EQ(FindDeviceByName(other), -1) << "case matters";
    EXPECT_EQ(FindDeviceByName(L""), -1);
    EXPECT_EQ(FindDeviceByName(L"No sound"), -1) << "device 0 is never offered";
    EXPECT_EQ(GetDeviceName(0), L"");
    EXPECT_EQ(GetDeviceName(-1), L"");
    EXPECT_EQ(GetDeviceName(9999), L"");
}

TEST_F(OutputDevices, PopupListsEnabledDevicesWithTheCurrentChecked)
{
    struct Case {
        int current;
        int checked;
    } cases[] = {{-1, DefaultDevice()}, {1, 1}};
    for (const Case& c : cases) {
        gCurrentDevice = c.current;
        ShowAudioDeviceMenu(gMainWindow);
        ASSERT_FALSE(gItems.empty());
        int checkedCount = 0;
        for (const auto& item : gItems) {
            int device = int(item.id) - IDM_DEVICE_FIRST;
            EXPECT_GE(device, 1);
            EXPECT_EQ(item.text, GetDeviceName(device));
            if (item.checked) {
                ++checkedCount;
                EXPECT_EQ(device, c.checked) << c.current;
            }
        }
        EXPECT_EQ(checkedCount, 1) << c.current;
    }
    // The window hidden in the tray shows for the time of the menu.
    EXPECT_TRUE(gOwnerVisibleDuringMenu);
    EXPECT_FALSE(IsWindowVisible(gMainWindow));
}

TEST_F(OutputDevices, SwitchKeepsPositionAndPauseState)
{
    for (bool playing : {false, true}) {
        ASSERT_TRUE(PlayOnly(tone_, playing));
        SeekTo(30.0);
        DWORD before = gOutputStream;
        const int device = DefaultDevice();
        gChoice = IDM_DEVICE_FIRST + device;
        const ULONGLONG start = GetTickCount64();
        std::string said = HeardOne([] { ShowAudioDeviceMenu(gMainWindow); });
        const double elapsed = double(GetTickCount64() - start) / 1000.0;
        EXPECT_EQ(said, "Switched to " + Utf8(GetDeviceName(device))) << playing;
        EXPECT_NE(gOutputStream, before) << "the device in use is opened again too";
        EXPECT_TRUE(audio_test::OutputTakesTheRunsPath()) << "the new output on the run's path too";
        EXPECT_EQ(gCurrentDevice, device);
        EXPECT_EQ(gDeviceName, GetDeviceName(device));
        EXPECT_EQ(SavedDeviceName(), GetDeviceName(device));
        EXPECT_EQ(BASS_ChannelIsActive(gOutputStream), DWORD(playing ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_PAUSED));
        // Paused it stays; playing it goes on from where it was.
        EXPECT_GE(GetPlaybackPosition(), 29.9) << playing;
        EXPECT_LE(GetPlaybackPosition(), 30.1 + (playing ? elapsed : 0.0)) << playing;
        if (playing) {
            EXPECT_TRUE(WaitFor([] { return GetPlaybackPosition() > 30.6; }, 5000)) << "it plays on";
        }
        CloseMedia();
    }
}

TEST_F(OutputDevices, ASwitchEndsTheRecordingOfTheStream)
{
    gRecordingPath = TestFolder() + L"dev_recordings";
    gRecordingTemplate = L"{hour}{min}{sec}";
    gRecordingFormat = 0;
    ASSERT_TRUE(PlayOnly(tone_, true));
    ASSERT_EQ(HeardOne(ToggleRecording), "Recording started");
    std::vector<std::string> said = Heard([] { SwitchAudioDevice(DefaultDevice()); });
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("Recording stopped, Switched to ", 0), 0u) << said[0];
    EXPECT_FALSE(gRecording);
}

TEST_F(OutputDevices, AFailingDeviceLeavesTheDefaultWithNothingOpen)
{
    ASSERT_TRUE(PlayOnly(tone_, true));
    SetOutputInitHook([](int device) { return device <= 0 || device == -1; });
    gDeviceName = L"Old";
    EXPECT_EQ(HeardOne([] { SwitchAudioDevice(1); }), "Failed to switch audio device");
    EXPECT_EQ(gCurrentDevice, -1);
    EXPECT_EQ(gDeviceName, L"") << "the failed device is forgotten";
    EXPECT_EQ(gOutputStream, 0u);
    EXPECT_EQ(HeardOne([] { SwitchAudioDevice(0); }), "") << "device 0 is not a choice";
}

TEST_F(OutputDevices, WithoutAnyOutputPlaybackGoesOnSilently)
{
    ASSERT_TRUE(PlayOnly(tone_, true));
    SeekTo(10.0);
    SetOutputInitHook(OnlyNoSound);
    EXPECT_EQ(HeardOne([] { SwitchAudioDevice(1); }),
              "No audio output is available; playing without sound, Failed to switch audio device");
    EXPECT_EQ(gCurrentDevice, 0);
    ASSERT_NE(gOutputStream, 0u) << "the item plays on without sound";
    EXPECT_NEAR(GetPlaybackPosition(), 10.0, 0.5);
    EXPECT_TRUE(WaitFor([] { return GetPlaybackPosition() > 10.6; }, 5000)) << "and its position advances";
    // Opens keep working, and each one looks for a real device again.
    SetOutputInitHook(OnlyNoSound);
    ASSERT_TRUE(PlayOnly(tone_, true));
    EXPECT_EQ(gCurrentDevice, 0);
    SetOutputInitHook(nullptr);
    ASSERT_TRUE(PlayOnly(tone_, true));
    EXPECT_EQ(gCurrentDevice, -1) << "the default device is back";
}
