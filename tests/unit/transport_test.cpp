// uses: desktop_and_sink
// The playlist and the transport on real streams of fixture files: starting
// items with retries, next and previous under repeat and shuffle, pause,
// stop, seeks, volume and mute, the end of a track (and an end that comes
// after the item was left), a playlist changed by a box's message loop, the
// recording hook when a stream goes, and Play after Stop, after the end and
// after a seek past the end with every tempo processor, heard in the sink
// (that case plays the file to its end a dozen times: some fifteen seconds).
#include "http_test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>

#include "audio_test_support.h"
#include "foundation/database.h"
#include "foundation/settings.h"
#include "foundation/window_messages.h"
#include "platform/audio/audio_library.h"
#include "platform/audio/url_stream.h"
#include "playback/recording.h"
#include "playback/resume_positions.h"
#include "playback/volume.h"
#include "playback/tempo/tempo_processor.h"
#include "playback/video/video_events.h"
#include "player_test_support.h"
#include "shell/command_ids.h"
#include "shell/commands.h"

using namespace player_test;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);

std::vector<std::wstring> gBoxTexts;  // UI thread
std::function<void()> gDuringBox;     // run inside the "box", like its message loop would
int CaptureBox(const std::wstring& text, UINT)
{
    gBoxTexts.push_back(text);
    if (gDuringBox)
        gDuringBox();
    return IDOK;
}

DWORD State() { return BASS_ChannelIsActive(gOutputStream); }

// Waits for a command posted to the main window, handling everything else
// meanwhile (so that the speech queue and the engine's posts go on).
// Waits for the end-of-track message, handling everything else meanwhile.
bool WaitForTrackEnd(MSG* ended, int timeoutMs)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < DWORD(timeoutMs)) {
        if (PeekMessageW(ended, gMainWindow, MSG_TRACK_ENDED, MSG_TRACK_ENDED, PM_REMOVE))
            return true;
        MSG other;
        while (PeekMessageW(&other, nullptr, 0, MSG_TRACK_ENDED - 1, PM_REMOVE) ||
               PeekMessageW(&other, nullptr, MSG_TRACK_ENDED + 1, 0xFFFFFFFF, PM_REMOVE))
            DispatchMessageW(&other);
        Sleep(10);
    }
    return false;
}
double Position() { return GetPlaybackPosition(); }

class Transport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        velmora::audio::RegisterUrlStreams();
        // Quiet 8 kHz mono: twelve seconds are small, and long enough for
        // the 3 s and 10 s rules of Previous.
        for (int i = 0; i < 3; ++i)
            tracks_.push_back(WriteFixture(L"track" + std::to_wstring(i) + L".wav", Wav(8000, 1, 12.0)));
        missing_ = TestFolder() + L"missing.wav";
    }
    void SetUp() override
    {
        SetUiLanguage("en");
        gBoxTexts.clear();
        gDuringBox = nullptr;
        SetPlayerMessageBoxHook(CaptureBox);
        gRepeatMode = REPEAT_OFF;
        gShuffle = false;
        gAutoAdvance = true;
        gRewindOnPauseMs = 0;
        gAllowAmplify = false;
        gLegacyVolume = false;
        gSpeakVolume = true;
        gSpeakTrackChange = false;
        gVolume = 1.0f;
        gMuted = false;
        gTempoAlgorithm = TEMPO_SOUNDTOUCH;
        gRememberPosMinutes = 0;
        gRecording = false;
        gRecordingStream = 0;
    }
    void TearDown() override
    {
        gDuringBox = nullptr;
        CloseMedia();
        SetPlayerMessageBoxHook(SwallowBox);
        gVolume = 1.0f;
        gMuted = false;
        gLegacyVolume = false;
        gRecording = false;
        gRecordingStream = 0;
    }
    // The three tracks (or the first count of them) as the playlist, item
    // `current` open and paused at `seconds` (-1: nothing current).
    void Load(int count, int current, double seconds = 0.0)
    {
        CloseMedia();
        ReplacePlaylist(std::vector<std::wstring>(tracks_.begin(), tracks_.begin() + count));
        if (current >= 0) {
            PlayPlaylistItem(current, false);
            ASSERT_EQ(gCurrentIndex, current);
            ASSERT_NE(gOutputStream, 0u);
            SeekTo(seconds);
        }
    }
    static std::vector<std::wstring> tracks_;
    static std::wstring missing_;
};

std::vector<std::wstring> Transport::tracks_;
std::wstring Transport::missing_;

}  // namespace

TEST_F(Transport, PlayPlaylistItemTriesOverUnplayableEntriesWithoutWrapping)
{
    struct Case {
        const char* name;
        std::vector<int> entries;  // track number, or -1 for a missing file
        int start;
        int expectedIndex;
        bool plays;
        size_t boxes;
    } const cases[] = {
        {"two missing, then one that plays", {-1, -1, 0}, 0, 2, true, 0},
        {"fifteen missing: ten tried", std::vector<int>(15, -1), 0, 9, false, 0},
        {"the only entry is missing: its box", {-1}, 0, 0, false, 1},
        {"the last entry is missing: no wrap", {0, -1}, 1, 1, false, 0},
        {"an index outside the list", {0, 1}, 2, -1, false, 0},
        {"a negative index", {0, 1}, -1, -1, false, 0},
    };
    for (const Case& c : cases) {
        CloseMedia();
        gBoxTexts.clear();
        for (int e : c.entries)
            AppendToPlaylist(e < 0 ? missing_ : tracks_[size_t(e)]);
        PlayPlaylistItem(c.start, true);
        EXPECT_EQ(gCurrentIndex, c.expectedIndex) << c.name;
        EXPECT_EQ(gOutputStream != 0, c.plays) << c.name;
        if (c.plays) {
            EXPECT_EQ(State(), DWORD(BASS_ACTIVE_PLAYING)) << c.name;
        }
        EXPECT_EQ(gBoxTexts.size(), c.boxes) << c.name;
        EXPECT_FALSE(gPlayItemBusy) << c.name;
    }
    // While an item is being started, another start does nothing.
    Load(3, -1);
    gPlayItemBusy = true;
    PlayPlaylistItem(0, true);
    gPlayItemBusy = false;
    EXPECT_EQ(gCurrentIndex, -1);
    EXPECT_EQ(gOutputStream, 0u);
}

TEST_F(Transport, AutoplayOffLeavesTheItemOpenAndPaused)
{
    Load(3, -1);
    PlayPlaylistItem(1, false);
    EXPECT_EQ(gCurrentIndex, 1);
    EXPECT_EQ(State(), DWORD(BASS_ACTIVE_PAUSED));
    // The command id carries it: lParam 1 opens the next item paused.
    HandleCommand(gMainWindow, IDM_NEXT, 1);
    EXPECT_EQ(gCurrentIndex, 2);
    EXPECT_EQ(State(), DWORD(BASS_ACTIVE_PAUSED));
    HandleCommand(gMainWindow, IDM_PREVIOUS, 0);
    EXPECT_EQ(gCurrentIndex, 1);
    EXPECT_EQ(State(), DWORD(BASS_ACTIVE_PLAYING));
    HandleCommand(gMainWindow, IDM_NEXT, 0);
    EXPECT_EQ(gCurrentIndex, 2);
    EXPECT_EQ(State(), DWORD(BASS_ACTIVE_PLAYING));
}

TEST_F(Transport, PlaylistChangedWhileABoxIsOpenIsNeverMisplayed)
{
    // The box of a failed open runs a message loop: a handed-over file, a
    // recent-file command or a dialog may change the playlist meanwhile.
    struct Case {
        const char* name;
        std::function<void()> duringBox;
    } const cases[] = {
        {"emptied",
         [] {
             ReplacePlaylist({});
             SetCurrentIndex(-1);
         }},
        {"replaced by a longer list",
         [] {
             SetCurrentIndex(-1);
             ReplacePlaylist({Transport::missing_, Transport::tracks_[1], Transport::tracks_[2]});
             PlayPlaylistItem(0, true);  // refused: an item is being started
         }},
        {"shrunk to nothing but the failed entry",
         [] {
             while (gPlaylist.size() > 1)
                 RemoveFromPlaylist(static_cast<int>(gPlaylist.size()) - 1);
         }},
    };
    for (const Case& c : cases) {
        CloseMedia();
        gBoxTexts.clear();
        ReplacePlaylist({missing_});
        gDuringBox = c.duringBox;
        PlayPlaylistItem(0, true);
        gDuringBox = nullptr;
        EXPECT_EQ(gBoxTexts.size(), 1u) << c.name;
        EXPECT_EQ(gOutputStream, 0u) << c.name << ": an entry of the new list was played for the old request";
        EXPECT_FALSE(gPlayItemBusy) << c.name;
    }
}

TEST_F(Transport, NextFollowsRepeatAndShuffle)
{
    constexpr int kStopped = -2;
    struct Case {
        int count;
        int current;
        int repeat;
        bool shuffle;
        int expected;  // index now playing, or kStopped (index unchanged, channel stopped)
    } const cases[] = {
        {3, 0, REPEAT_OFF, false, 1},    {3, 2, REPEAT_OFF, false, kStopped},  // past the end
        {3, 2, REPEAT_ALL, false, 0},    {3, 2, REPEAT_TRACK, false, 2},
        {3, 1, REPEAT_TRACK, true, 1},                                        // repeat track wins over shuffle
        {3, -1, REPEAT_OFF, false, 0},                                        // nothing current yet
        {3, -1, REPEAT_TRACK, false, 0}, {1, 0, REPEAT_OFF, true, kStopped},  // shuffle of one is plain next
        {1, 0, REPEAT_ALL, true, 0},     {2, 0, REPEAT_OFF, true, 1},         // shuffle of two alternates
        {2, 1, REPEAT_OFF, true, 0},     {2, 1, REPEAT_ALL, true, 0},
    };
    for (const Case& c : cases) {
        Load(c.count, c.current, 1.0);
        gRepeatMode = c.repeat;
        gShuffle = c.shuffle;
        PlayNextItem(true);
        std::string name = "count " + std::to_string(c.count) + " current " + std::to_string(c.current) + " repeat " +
                           std::to_string(c.repeat) + " shuffle " + std::to_string(c.shuffle);
        if (c.expected == kStopped) {
            EXPECT_EQ(gCurrentIndex, c.current) << name;
            EXPECT_EQ(State(), DWORD(BASS_ACTIVE_STOPPED)) << name;
        } else {
            EXPECT_EQ(gCurrentIndex, c.expected) << name;
            EXPECT_EQ(State(), DWORD(BASS_ACTIVE_PLAYING)) << name;
            EXPECT_LT(Position(), 0.9) << name << ": the item starts from its beginning";
        }
    }
    // Shuffle of three never repeats the current item.
    Load(3, 0);
    gShuffle = true;
    for (int i = 0; i < 12; ++i) {
        int before = gCurrentIndex;
        PlayNextItem(true);
        EXPECT_NE(gCurrentIndex, before);
        EXPECT_TRUE(gCurrentIndex >= 0 && gCurrentIndex < 3);
    }
    // An empty playlist or a start in progress: nothing.
    CloseMedia();
    PlayNextItem(true);
    EXPECT_EQ(gCurrentIndex, -1);
    Load(3, 0);
    gPlayItemBusy = true;
    PlayNextItem(true);
    gPlayItemBusy = false;
    EXPECT_EQ(gCurrentIndex, 0);
}

TEST_F(Transport, PreviousRestartsAfterThreeSecondsElseGoesBack)
{
    struct Case {
        int current;
        double seconds;
        int expected;
    } const cases[] = {
        {1, 2.0, 0},  {1, 10.0, 1},  // restarted in place
        {0, 2.0, 0},                 // the first item is reopened
        {0, 10.0, 0}, {2, 3.5, 2},
    };
    for (const Case& c : cases) {
        Load(3, c.current, c.seconds);
        ASSERT_NEAR(Position(), c.seconds, 0.05);
        PlayPreviousItem();
        EXPECT_EQ(gCurrentIndex, c.expected) << c.current << " at " << c.seconds;
        EXPECT_LT(Position(), 0.9) << c.current << " at " << c.seconds;
    }
    // Skips clamp to the list and ignore a target that is already current.
    Load(3, 1);
    SkipTracks(+5);
    EXPECT_EQ(gCurrentIndex, 2);
    SkipTracks(-9);
    EXPECT_EQ(gCurrentIndex, 0);
}

// Going back, an entry that cannot play is passed over backward: never
// forward again onto the item the user was leaving.
TEST_F(Transport, GoingBackPassesOverAnEntryThatCannotPlay)
{
    struct Case {
        const char* name;
        std::vector<int> entries;  // track number, or -1 for a missing file
        int current;
        std::function<void()> key;
        int expectedIndex;
        bool plays;
    } const cases[] = {
        {"previous", {0, -1, 1}, 2, [] { HandleCommand(gMainWindow, IDM_PREVIOUS, 0); }, 0, true},
        {"previous onto the first, which cannot play",
         {-1, 0},
         1,
         [] { HandleCommand(gMainWindow, IDM_PREVIOUS, 0); },
         0,
         false},
        {"a track back", {0, -1, 1}, 2, [] { SkipTracks(-1); }, 0, true},
        {"four tracks back onto two that cannot play", {0, 1, -1, -1, 2, 0, 1}, 6, [] { SkipTracks(-4); }, 1, true},
        {"a track forward goes on forward", {0, -1, 1}, 0, [] { SkipTracks(+1); }, 2, true},
    };
    for (const Case& c : cases) {
        CloseMedia();
        std::vector<std::wstring> list;
        for (int e : c.entries)
            list.push_back(e < 0 ? missing_ : tracks_[size_t(e)]);
        ReplacePlaylist(list);
        PlayPlaylistItem(c.current, false);
        ASSERT_EQ(gCurrentIndex, c.current) << c.name;
        c.key();
        EXPECT_EQ(gCurrentIndex, c.expectedIndex) << c.name;
        EXPECT_EQ(gOutputStream != 0, c.plays) << c.name;
        EXPECT_TRUE(gBoxTexts.empty()) << c.name << ": a playlist goes over its entries without a box";
    }
}

TEST_F(Transport, PauseRewindsByTheSettingWithinTheTrack)
{
    struct Case {
        int rewindMs;
        double at;
        double expected;
    } const cases[] = {
        {2000, 1.5, 0.0},  // clamped at the start
        {2000, 5.0, 3.0},
        {0, 5.0, 5.0},
        {500, 10.0, 9.5},
    };
    for (const Case& c : cases) {
        Load(1, 0);
        StartPlayback();
        SeekTo(c.at);
        gRewindOnPauseMs = c.rewindMs;
        PausePlayback();
        EXPECT_EQ(State(), DWORD(BASS_ACTIVE_PAUSED)) << c.rewindMs << " at " << c.at;
        EXPECT_NEAR(Position(), c.expected, 0.25) << c.rewindMs << " at " << c.at;
    }
    // Play/Pause pauses a playing file and plays it again where it was.
    Load(1, 0, 4.0);
    gRewindOnPauseMs = 0;
    TogglePlayPause();
    EXPECT_EQ(State(), DWORD(BASS_ACTIVE_PLAYING));
    TogglePlayPause();
    EXPECT_EQ(State(), DWORD(BASS_ACTIVE_PAUSED));
    EXPECT_NEAR(Position(), 4.0, 0.5);
}

TEST_F(Transport, StopKeepsAFileAndPlayStartsItFromTheBeginning)
{
    Load(2, 1, 6.0);
    StartPlayback();
    DWORD stream = gOutputStream;
    StopPlayback();
    EXPECT_EQ(gOutputStream, stream) << "the streams stay";
    EXPECT_EQ(State(), DWORD(BASS_ACTIVE_STOPPED));
    EXPECT_LT(Position(), 0.05);
    StartPlayback();
    EXPECT_EQ(gOutputStream, stream);
    EXPECT_EQ(State(), DWORD(BASS_ACTIVE_PLAYING));
    EXPECT_LT(Position(), 0.9);
    // Play on a playing file restarts it.
    SeekTo(7.0);
    StartPlayback();
    EXPECT_LT(Position(), 0.9);
    EXPECT_EQ(gCurrentIndex, 1);

    // Nothing open: Play opens the current entry, or the first one.
    CloseMedia();
    ReplacePlaylist({tracks_[0], tracks_[1]});
    StartPlayback();
    EXPECT_EQ(gCurrentIndex, 0);
    EXPECT_EQ(State(), DWORD(BASS_ACTIVE_PLAYING));
}

TEST_F(Transport, LiveStreamRefusesPauseAndIsReleasedByStop)
{
    http_test::Server server;
    ASSERT_TRUE(server.Ready());
    server.Add("/live", {SilentMp3Frames(10.0), "audio/mpeg", false, false, true});
    std::wstring live = server.Url("/live");
    ReplacePlaylist({live});
    PlayPlaylistItem(0, true);
    ASSERT_NE(gOutputStream, 0u);
    ASSERT_TRUE(gIsLiveStream);

    EXPECT_EQ(HeardOne(PausePlayback), "Cannot pause live stream");
    EXPECT_NE(State(), DWORD(BASS_ACTIVE_PAUSED));
    EXPECT_NE(gOutputStream, 0u);

    // Play/Pause on a playing live stream stops it, and a stop lets it go.
    ASSERT_TRUE(WaitFor([] { return State() == BASS_ACTIVE_PLAYING; }, 10000));
    TogglePlayPause();
    EXPECT_EQ(gOutputStream, 0u);
    EXPECT_EQ(gTagStream, 0u);
    EXPECT_FALSE(gIsLiveStream);
    EXPECT_EQ(gTempoProcessor, nullptr);
    EXPECT_EQ(gCurrentIndex, 0);
    // Play connects again.
    StartPlayback();
    ASSERT_NE(gOutputStream, 0u);
    EXPECT_TRUE(gIsLiveStream);
    StopPlayback();
    EXPECT_EQ(gOutputStream, 0u);
    CloseMedia();
}

TEST_F(Transport, SeeksClampToTheTrackAndWaitForStartsAndOpens)
{
    Load(1, 0, 5.0);
    SeekRelative(+100.0);
    EXPECT_NEAR(Position(), 12.0, 0.1);
    SeekRelative(-100.0);
    EXPECT_NEAR(Position(), 0.0, 0.05);
    SeekRelative(+2.5);
    EXPECT_NEAR(Position(), 2.5, 0.05);
    SeekTo(-4.0);
    EXPECT_NEAR(Position(), 0.0, 0.05);
    SeekTo(999.0);
    EXPECT_NEAR(Position(), 12.0, 0.1);
    SeekTo(6.0);
    for (bool* guard : {&gPlayItemBusy, &gOpening}) {
        *guard = true;
        SeekRelative(+3.0);
        *guard = false;
        EXPECT_NEAR(Position(), 6.0, 0.05) << "relative seeks wait";
    }
    // A played stream that vanished is forgotten by the next relative seek.
    BASS_StreamFree(gOutputStream);
    SeekRelative(+1.0);
    EXPECT_EQ(gOutputStream, 0u);
    EXPECT_EQ(gSourceStream, 0u);
    EXPECT_EQ(Position(), 0.0);
}

TEST_F(Transport, VolumeIsLimitedUnlessAmplifiedAndSpokenInPercent)
{
    Load(1, 0);
    struct Case {
        bool amplify;
        float start;
        float delta;
        float expected;
        const char* said;
    } const cases[] = {
        {false, 0.99f, +0.02f, 1.0f, "Volume 100%"}, {true, 0.99f, +0.02f, 1.01f, "Volume 101%"},
        {true, 3.99f, +0.5f, 4.0f, "Volume 400%"},   {false, 3.0f, +0.1f, 1.0f, "Volume 100%"},
        {false, 0.01f, -0.05f, 0.0f, "Volume 0%"},
    };
    for (const Case& c : cases) {
        gAllowAmplify = c.amplify;
        gVolume = c.start;
        EXPECT_EQ(HeardOne([&] { SetVolume(gVolume + c.delta); }), c.said) << c.start << " " << c.delta;
        EXPECT_NEAR(gVolume, c.expected, 1e-5) << c.start << " " << c.delta;
    }
    gSpeakVolume = false;
    EXPECT_EQ(HeardOne([] { SetVolume(0.3f); }), "");
    EXPECT_FLOAT_EQ(gVolume, 0.3f);
    // Without legacy volume the channel stays at full: the effect chain applies gVolume.
    EXPECT_FLOAT_EQ(Attribute(gOutputStream, BASS_ATTRIB_VOL), 1.0f);
}

TEST_F(Transport, LegacyVolumeSetsTheChannelAndMuteHoldsItAtZero)
{
    Load(1, 0);
    gLegacyVolume = true;
    gSpeakVolume = false;
    SetVolume(0.5f);
    EXPECT_FLOAT_EQ(Attribute(gOutputStream, BASS_ATTRIB_VOL), 0.25f);
    EXPECT_EQ(HeardOne(ToggleMute), "Muted");
    EXPECT_TRUE(gMuted);
    EXPECT_FLOAT_EQ(Attribute(gOutputStream, BASS_ATTRIB_VOL), 0.0f);
    // A volume change while muted is kept for later, not heard now.
    SetVolume(0.8f);
    EXPECT_FLOAT_EQ(gVolume, 0.8f);
    EXPECT_FLOAT_EQ(Attribute(gOutputStream, BASS_ATTRIB_VOL), 0.0f);
    EXPECT_EQ(HeardOne(ToggleMute), "Unmuted");
    EXPECT_FALSE(gMuted);
    EXPECT_NEAR(Attribute(gOutputStream, BASS_ATTRIB_VOL), 0.64f, 1e-6);

    // Without legacy volume mute is the flag the software volume reads.
    gLegacyVolume = false;
    SetVolume(0.5f);
    ToggleMute();
    EXPECT_TRUE(gMuted);
    EXPECT_NEAR(Attribute(gOutputStream, BASS_ATTRIB_VOL), 0.64f, 1e-6);
    ToggleMute();
}

TEST_F(Transport, EndOfTrackOpensTheNextPausedOnlyWithoutAutoAdvanceOrRepeat)
{
    // The end as the main window gets it: the rules are applied by the UI
    // thread when it handles the end, with the settings as they are then.
    // (After a video the next item plays: video_window_test.)
    struct Case {
        const char* name;
        bool autoAdvance;
        int repeat;
        int index;
        DWORD state;
    } const cases[] = {
        {"auto-advance", true, REPEAT_OFF, 1, BASS_ACTIVE_PLAYING},
        {"neither", false, REPEAT_OFF, 1, BASS_ACTIVE_PAUSED},
        {"repeat track", false, REPEAT_TRACK, 0, BASS_ACTIVE_PLAYING},
        {"repeat all", false, REPEAT_ALL, 1, BASS_ACTIVE_PLAYING},
    };
    for (const Case& c : cases) {
        Load(3, 0);
        gAutoAdvance = c.autoAdvance;
        gRepeatMode = c.repeat;
        LRESULT result = 0;
        ASSERT_TRUE(HandleAppMessage(gMainWindow, MSG_TRACK_ENDED, kTrackEndedStream, gOutputStream, &result));
        EXPECT_EQ(gCurrentIndex, c.index) << c.name;
        EXPECT_EQ(State(), c.state) << c.name;
    }

    // The real end of a short track: the engine's thread only says that the
    // stream ended, so auto-advance switched off after the end and before
    // the message is handled still counts.
    std::wstring shortTrack = WriteFixture(L"short.wav", Wav(8000, 1, 0.4));
    gAutoAdvance = true;
    gRepeatMode = REPEAT_OFF;
    ReplacePlaylist({shortTrack, tracks_[1]});
    PlayPlaylistItem(0, true);
    ASSERT_EQ(gCurrentIndex, 0);
    MSG next{};
    ASSERT_TRUE(WaitForTrackEnd(&next, 15000));
    EXPECT_EQ(next.wParam, kTrackEndedStream);
    gAutoAdvance = false;
    LRESULT result = 0;
    ASSERT_TRUE(HandleAppMessage(gMainWindow, next.message, next.wParam, next.lParam, &result));
    EXPECT_EQ(gCurrentIndex, 1);
    EXPECT_EQ(State(), DWORD(BASS_ACTIVE_PAUSED));
    EXPECT_LT(Position(), 0.05);

    // An end still waiting when the user opened another item is the end of
    // the item left, and a video's end while a song plays is no end of the
    // song: neither skips what plays now.
    gAutoAdvance = true;
    ReplacePlaylist({shortTrack, tracks_[1], tracks_[2]});
    PlayPlaylistItem(0, true);
    ASSERT_TRUE(WaitForTrackEnd(&next, 15000));
    PlayPlaylistItem(2, true);
    const DWORD playing = gOutputStream;
    struct Stale {
        const char* name;
        WPARAM kind;
        LPARAM ended;
    } const stale[] = {
        {"the stream left", next.wParam, next.lParam},
        {"a video", kTrackEndedVideo, LPARAM(gVideoLoadCount.load())},
    };
    for (const Stale& end : stale) {
        ASSERT_TRUE(HandleAppMessage(gMainWindow, MSG_TRACK_ENDED, end.kind, end.ended, &result));
        EXPECT_EQ(gCurrentIndex, 2) << end.name;
        EXPECT_EQ(gOutputStream, playing) << end.name;
        EXPECT_EQ(State(), DWORD(BASS_ACTIVE_PLAYING)) << end.name;
    }
}

TEST_F(Transport, AnEpisodeWhoseConnectionDropsSaysSoAndKeepsItsPlace)
{
    ASSERT_TRUE(DbOpen());
    // Ninety seconds said in the length, two of them sent before the server
    // goes away; and a whole second-long episode.
    const std::string episode = SilentMp3Frames(90.0);
    const size_t sent = episode.size() / 45;
    http_test::Server server;
    ASSERT_TRUE(server.Ready());
    server.Add("/cut.mp3", http_test::Raw([&](http_test::Sockets& ws, SOCKET client, const std::string&, const auto&) {
                   ws.SendAll(client, "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                                          std::to_string(episode.size()) + "\r\n\r\n" + episode.substr(0, sent));
               }));
    server.Add("/whole.mp3", {SilentMp3Frames(1.0)});
    gRememberPosMinutes = 1;
    struct Case {
        const char* path;
        std::vector<std::string> said;
        bool lost;  // stays the current item, its resume position where it broke off
    } const cases[] = {
        {"/whole.mp3", {}, false},
        {"/cut.mp3", {"Connection lost"}, true},
    };
    for (const Case& c : cases) {
        const std::wstring url = server.Url(c.path);
        DbSaveFilePosition(url, 0.0);
        ReplacePlaylist({url, tracks_[0]});
        PlayPlaylistItem(0, true);
        ASSERT_NE(gOutputStream, 0u) << c.path;
        MSG ended{};
        ASSERT_TRUE(WaitForTrackEnd(&ended, 20000)) << c.path;
        LRESULT result = 0;
        EXPECT_EQ(Heard([&] { HandleAppMessage(gMainWindow, ended.message, ended.wParam, ended.lParam, &result); }),
                  c.said)
            << c.path;
        if (!c.lost) {
            // A whole episode ends as any file does.
            EXPECT_EQ(gCurrentIndex, 1) << c.path;
            EXPECT_EQ(State(), DWORD(BASS_ACTIVE_PLAYING)) << c.path;
            EXPECT_EQ(DbGetFilePosition(url), 0.0) << c.path;
            continue;
        }
        EXPECT_EQ(gCurrentIndex, 0) << c.path;
        EXPECT_EQ(gOutputStream, 0u) << c.path;
        EXPECT_NEAR(DbGetFilePosition(url), 2.0, 1.0) << c.path;
        // Nothing later (Stop, the exit's save) moves the place; Play
        // connects again.
        StopPlayback();
        EXPECT_NEAR(DbGetFilePosition(url), 2.0, 1.0) << c.path;
        EXPECT_NEAR(PlaceOfEntry(url), 2.0, 1.0) << "the saved state's place";
        const size_t asked = server.Requests(c.path).size();
        StartPlayback();
        EXPECT_NE(gOutputStream, 0u) << c.path;
        EXPECT_EQ(gCurrentIndex, 0) << c.path;
        EXPECT_GT(server.Requests(c.path).size(), asked) << c.path;
    }
    gRememberPosMinutes = 0;
    DbClose();
}

TEST_F(Transport, FreeingThePlayedStreamEndsItsRecording)
{
    http_test::Server server;
    ASSERT_TRUE(server.Ready());
    server.Add("/live", {SilentMp3Frames(10.0), "audio/mpeg", false, false, true});

    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<void()> free;
    } const cases[] = {
        {"the next item is opened", [&] { Load(2, 0); }, [] { PlayNextItem(true); }},
        {"a live stream is stopped",
         [&] {
             ReplacePlaylist({server.Url("/live")});
             PlayPlaylistItem(0, true);
         },
         [] { StopPlayback(); }},
        {"the player lets go of everything", [&] { Load(1, 0); }, [] { ReleaseAudioStreams(); }},
    };
    for (const Case& c : cases) {
        c.open();
        ASSERT_NE(gOutputStream, 0u) << c.name;
        // A recording of another stream is not touched.
        gRecording = true;
        gRecordingStream = gOutputStream + 1000;
        FinishRecordingOfStream(gOutputStream);
        EXPECT_TRUE(gRecording) << c.name;
        gRecordingStream = gOutputStream;
        c.free();
        EXPECT_FALSE(gRecording) << c.name;
        EXPECT_EQ(gRecordingStream, 0u) << c.name;
        CloseMedia();
    }
    // A file stopped keeps its stream, and with it the recording.
    Load(1, 0);
    gRecording = true;
    gRecordingStream = gOutputStream;
    StopPlayback();
    EXPECT_TRUE(gRecording);
}

namespace {

constexpr int kRate = 44100;

// Channel 0 of what a played stream sends to the sink, from the last Clear,
// taken after every processor and effect of the channel.
class SinkCapture {
public:
    explicit SinkCapture(DWORD stream) : stream_(stream), samples_(size_t(kRate) * 8)
    {
        BASS_CHANNELINFO info{};
        BASS_ChannelGetInfo(stream, &info);
        channels_ = int(info.chans);
        dsp_ = BASS_ChannelSetDSP(stream, &Take, this, -2000000000);
    }
    ~SinkCapture() { BASS_ChannelRemoveDSP(stream_, dsp_); }
    bool Attached() const { return dsp_ != 0 && channels_ > 0; }
    // Only while the stream is not playing.
    void Clear() { count_.store(0); }
    std::vector<float> Samples() const { return {samples_.begin(), samples_.begin() + long(count_.load())}; }

private:
    static void CALLBACK Take(HDSP, DWORD, void* buffer, DWORD length, void* user)
    {
        auto* self = static_cast<SinkCapture*>(user);
        const auto* in = static_cast<const float*>(buffer);
        size_t frames = length / 4 / size_t(self->channels_), at = self->count_.load();
        frames = std::min(frames, self->samples_.size() - at);
        for (size_t i = 0; i < frames; ++i)
            self->samples_[at + i] = in[i * size_t(self->channels_)];
        self->count_.store(at + frames);
    }

    DWORD stream_;
    HDSP dsp_ = 0;
    int channels_ = 0;
    std::vector<float> samples_;  // written by the mixing thread up to count_
    std::atomic<size_t> count_{0};
};

void CALLBACK CountEnd(HSYNC, DWORD, DWORD, void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); }

// Seconds of sound at each of the fixture's two tones, counted in 20 ms
// windows, and the tone of the first window of sound (0: none).
struct ToneTimes {
    double low = 0, high = 0;
    double firstHz = 0;
};
ToneTimes TimeAtTones(const std::vector<float>& mono, double lowHz, double highHz)
{
    const size_t window = kRate / 50;
    ToneTimes t;
    for (size_t at = 0; at + window <= mono.size(); at += window) {
        std::vector<float> piece(mono.begin() + long(at), mono.begin() + long(at + window));
        double energy = 0;
        for (float v : piece)
            energy += double(v) * v;
        if (std::sqrt(energy / double(window)) < 0.05)
            continue;
        double hz = audio_test::ZeroCrossingHz(piece, kRate);
        double* slot = std::fabs(hz - lowHz) < lowHz * 0.1     ? &t.low
                       : std::fabs(hz - highHz) < highHz * 0.1 ? &t.high
                                                               : nullptr;
        if (slot) {
            *slot += double(window) / kRate;
            if (t.firstHz == 0)
                t.firstHz = slot == &t.low ? lowHz : highHz;
        }
    }
    return t;
}

}  // namespace

TEST_F(Transport, EveryProcessorPlaysAgainFromTheStartAfterStopOrTheEndAndFromASeekAfterTheEnd)
{
    // 0.6 s at 440 Hz, then 0.6 s at 880 Hz: the tones heard tell where
    // playing started and that it went on to the end.
    constexpr double kHalf = 0.6, kLowHz = 440, kHighHz = 880;
    std::wstring path = TestFolder() + L"restart_tones.wav";
    ASSERT_TRUE(audio_test::WriteTones(path, kRate, {{kLowHz, kHalf}, {kHighHz, kHalf}}));
    auto command = [](int id) { HandleCommand(gMainWindow, id, 0); };

    // Each case starts where the one before left the stream: the first while
    // the file plays from its start, the others once it has played to its end.
    struct Case {
        const char* name;
        std::function<void()> then;
        double from;          // where Play starts again
        const char* elapsed;  // what Speak Elapsed says before it
    } const cases[] = {
        {"Stop while playing, then Play",
         [&] {
             ASSERT_TRUE(WaitFor([] { return Position() > 0.3; }, 5000));
             command(IDM_STOP);
         },
         0.0, "0:00"},
        {"Play after the last item ended", [] {}, 0.0, "0:00"},
        {"a seek after the end, then Play", [] { SeekTo(1.0); }, 1.0, "0:01"},
        {"Home after the end, then Play", [&] { command(IDM_BEGINNING); }, 0.0, "0:00"},
    };
    const std::pair<int, const char*> processors[] = {
        {TEMPO_SOUNDTOUCH, "SoundTouch"}, {TEMPO_SPEEDY, "Speedy"}, {TEMPO_SIGNALSMITH, "Signalsmith"}};
    for (const auto& [kind, processorName] : processors) {
        SCOPED_TRACE(processorName);
        gTempoAlgorithm = kind;
        ASSERT_TRUE(PlayOnly(path, true));
        ASSERT_EQ(GetTempoProcessor()->GetAlgorithm(), kind);
        SinkCapture heard(gOutputStream);
        ASSERT_TRUE(heard.Attached());
        std::atomic<int> ends{0};
        ASSERT_NE(BASS_ChannelSetSync(gOutputStream, BASS_SYNC_END, 0, CountEnd, &ends), 0u);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            c.then();
            EXPECT_EQ(State(), DWORD(BASS_ACTIVE_STOPPED));
            EXPECT_EQ(HeardOne([&] { command(IDM_SPEAK_ELAPSED); }), c.elapsed);
            EXPECT_NEAR(Position(), c.from, 0.01);
            heard.Clear();
            command(IDM_PLAY);
            // The end of the only item: the player's own end callback has
            // posted its message before ours counts, and the router stops.
            int before = ends.load();
            ASSERT_TRUE(WaitFor([&] { return ends.load() > before; }, 15000)) << "no end";
            test_window::PumpMessages();
            EXPECT_EQ(State(), DWORD(BASS_ACTIVE_STOPPED));
            ToneTimes t = TimeAtTones(heard.Samples(), kLowHz, kHighHz);
            EXPECT_EQ(t.firstHz, c.from < kHalf ? kLowHz : kHighHz) << "the first sound heard";
            EXPECT_NEAR(t.low, std::max(0.0, kHalf - c.from), 0.1);
            EXPECT_NEAR(t.high, std::min(kHalf, 2 * kHalf - c.from), 0.1);
        }
        CloseMedia();
    }
}
