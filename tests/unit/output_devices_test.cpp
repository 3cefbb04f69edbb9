// uses: desktop_and_sink
// Output devices through the player: lookup by name, the popup's items and
// check mark, switching while paused and while playing (position, pause
// state, spoken result, saved name), a device that fails, and no output at
// all (the program goes on without sound and finds a device again later).
// A switch reopens what is loaded, also when it is not the playlist's
// entry, and a podcast episode played by URL keeps its chapters and its
// download.
#include "http_test_server.h"

#include <gtest/gtest.h>

#include <atomic>

#include "foundation/profile.h"
#include "foundation/settings.h"
#include "foundation/settings_file.h"
#include "fresh_database.h"
#include "playback/chapters.h"
#include "playback/media_open.h"
#include "playback/output_devices.h"
#include "playback/recording.h"
#include "playback/resume_positions.h"
#include "playback/saved_state.h"
#include "playback/tempo/tempo_processor.h"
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

// The length of what plays, in seconds: which item it is.
double PlayingLength()
{
    TempoProcessor* processor = gOutputStream ? GetTempoProcessor() : nullptr;
    return processor && processor->IsActive() ? processor->GetLength() : 0.0;
}

class OutputDevices : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tone_ = WriteFixture(L"dev_tone.wav", Wav(44100, 2, 60.0));
        other_ = WriteFixture(L"dev_other.wav", Wav(22050, 2, 90.0));
    }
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
    static std::wstring other_;
};
std::wstring OutputDevices::tone_;
std::wstring OutputDevices::other_;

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

// Media opened straight over the playlist (YouTube audio does so) is what a
// switch reopens, at its place, with the playlist's entry or without one;
// each keeps its own resume position and the saved state the entry's place.
TEST_F(OutputDevices, ASwitchReopensWhatIsLoadedAndEachPlaceStaysItsOwn)
{
    ASSERT_TRUE(OpenFreshDatabase());
    gRememberPosMinutes = 1;
    gRememberState = true;
    const std::wstring entry = WriteFixture(L"dev_entry.wav", Wav(22050, 2, 70.0));
    for (bool withEntry : {true, false}) {
        if (withEntry) {
            ASSERT_TRUE(PlayOnly(entry, true));
            SeekTo(20.0);
        }
        ASSERT_TRUE(OpenMediaFile(other_.c_str()));
        SeekTo(40.0);
        SwitchAudioDevice(DefaultDevice());
        ASSERT_NE(gOutputStream, 0u) << withEntry;
        EXPECT_NEAR(PlayingLength(), 90.0, 0.5) << "the media that was loaded plays on, " << withEntry;
        EXPECT_NEAR(GetPlaybackPosition(), 40.0, 1.0) << withEntry;
        EXPECT_EQ(BASS_ChannelIsActive(gOutputStream), DWORD(BASS_ACTIVE_PLAYING)) << withEntry;
        if (withEntry) {
            // The entry was left at 20 s; 40 s is the other media's place.
            SavePlaybackState();
            EXPECT_NEAR(ParseDecimal(SettingsGetString(L"State", L"LastPosition", L"", 32)), 20.0, 0.5);
            ASSERT_TRUE(PlayPlaylistItem(0, true));
            EXPECT_NEAR(GetPlaybackPosition(), 20.0, 0.5) << "the entry resumes at its own place";
            EXPECT_NEAR(DbGetFilePosition(other_), 40.0, 1.0);
        }
        CloseMedia();
    }
    gRememberPosMinutes = 0;
    gRememberState = false;
    DbClose();
}

// A podcast episode played by URL: the switch keeps the chapters its
// chapter document gave, and the place comes back from what has arrived
// (the server here sends the first minute, then nothing more, and answers
// no second request).
TEST_F(OutputDevices, AnEpisodeByUrlKeepsItsChaptersAndItsDownload)
{
    const std::string episode = SilentMp3Frames(600.0);
    const size_t sent = episode.size() / 10;
    std::atomic<int> requests{0};
    http_test::Server server;
    ASSERT_TRUE(server.Ready());
    server.Add("/episode.mp3", http_test::Raw([&](http_test::Sockets& ws, SOCKET client, const std::string&,
                                                  const std::atomic<bool>& stop) {
                   if (requests.fetch_add(1) == 0) {
                       ws.SendAll(client, "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                                              std::to_string(episode.size()) + "\r\n\r\n");
                       ws.SendAll(client, episode.substr(0, sent));
                   }
                   while (!stop)
                       Sleep(10);
               }));
    const std::vector<Chapter> chapters = {{0.0, L"Intro"}, {20.0, L"News"}, {300.0, L"Interview"}};
    SetExternalChapters(chapters);
    ReplacePlaylist({server.Url("/episode.mp3")});
    ASSERT_TRUE(PlayPlaylistItem(0, true));
    ASSERT_TRUE(WaitFor([] { return GetPlaybackPosition() > 0.2; }, 10000)) << "the episode plays";
    SeekTo(30.0);

    SwitchAudioDevice(DefaultDevice());
    ASSERT_NE(gOutputStream, 0u);
    ASSERT_EQ(gChapters.size(), chapters.size());
    for (size_t i = 0; i < chapters.size(); ++i) {
        EXPECT_EQ(gChapters[i].title, chapters[i].title);
        EXPECT_EQ(gChapters[i].startSeconds, chapters[i].startSeconds);
    }
    EXPECT_NEAR(GetPlaybackPosition(), 30.0, 1.0);
    EXPECT_TRUE(WaitFor([] { return GetPlaybackPosition() > 30.6; }, 5000)) << "it plays on from the place";

    // Waiting for bytes still to come, it is playing: so it stays.
    SeekTo(100.0);
    ASSERT_TRUE(WaitFor([] { return BASS_ChannelIsActive(gOutputStream) == BASS_ACTIVE_STALLED; }, 5000));
    SwitchAudioDevice(DefaultDevice());
    EXPECT_TRUE(WaitFor([] { return BASS_ChannelIsActive(gOutputStream) == BASS_ACTIVE_STALLED; }, 5000))
        << "it waits for the bytes again, not paused";
    EXPECT_EQ(requests.load(), 1) << "nothing was fetched again";
    CloseMedia();
}
