// uses: desktop_and_sink
// The transport and the Video menu's commands while a video is loaded, seen
// through the stand-in player library's call log and the speech transcript.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/settings.h"
#include "playback/video/video_controls.h"
#include "playback/playlist.h"
#include "playback/volume.h"
#include "shell/status_bar.h"
#include "shell/window_title.h"
#include "playback/video/video_engine.h"
#include "player_test_support.h"
#include "video_test_support.h"

using namespace player_test;
using video_test::Standin;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);

using Calls = std::vector<std::string>;

class VideoControls : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Forgets any engine an earlier suite loaded, so the one put in place here is loaded;
        // TearDownTestSuite forgets it again.
        video_test::ForgetVideoEngine();
        video_test::PutLibrary(L"full", L"libmpv-2.dll", video_test::LibFolder());
    }
    static void TearDownTestSuite() { video_test::ForgetVideoEngine(); }
    void SetUp() override
    {
        standin_ = std::make_unique<Standin>(L"controls");
        // With the media kind set to video, the shared transport functions act on the video
        // engine; the settings after it are reset because tests change them.
        ASSERT_TRUE(InitVideoEngine(gMainWindow));
        gMediaKind = MEDIA_VIDEO;
        gVideoAspectIndex = 0;
        gAllowAmplify = false;
        gSpeakVolume = false;
        gMuted = false;
    }
    void TearDown() override
    {
        ShutdownVideoEngine();
        gMediaKind = MEDIA_NONE;
        gMuted = false;
    }
    Calls During(const std::function<void()>& action) { return standin_->CallsDuring(action); }
    // What the command said, and the player calls it made.
    std::pair<std::vector<std::string>, Calls> SaidAndSent(const std::function<void()>& action)
    {
        // Heard wraps During, so the speech and the calls come from the same single run of the
        // action.
        Calls calls;
        std::vector<std::string> said = Heard([&] { calls = During(action); });
        return {said, calls};
    }
    std::unique_ptr<Standin> standin_;
};

TEST_F(VideoControls, TheTransportDrivesThePlayerInsteadOfTheStreams)
{
    struct Case {
        const char* what;
        std::function<void()> action;
        Calls calls;
    };
    // The cases run in order on one engine, so their state carries over: "unmute" toggles back
    // what "mute" set. Seeks are sent with one decimal place (1.26 as 1.3, 83.04 as 83.0) and
    // volume as a percentage, 0.75 as 75; 2.5 gives 100 unless amplification is allowed, then 250.
    const Case cases[] = {
        {"play", [] { StartPlayback(); }, {"set_property\tpause\tFLAG\t0"}},
        {"pause", [] { PausePlayback(); }, {"set_property\tpause\tFLAG\t1"}},
        // Paused as far as the player last told: play/pause resumes.
        {"play/pause", [] { TogglePlayPause(); }, {"set_property\tpause\tFLAG\t0"}},
        {"seek back", [] { SeekRelative(-5.0); }, {"command\tseek\t-5.0\trelative"}},
        {"seek rounded", [] { SeekRelative(1.26); }, {"command\tseek\t1.3\trelative"}},
        {"seek to", [] { SeekTo(83.04); }, {"command\tseek\t83.0\tabsolute"}},
        {"volume", [] { SetVolume(0.75f); }, {"set_property\tvolume\tDOUBLE\t75"}},
        {"volume capped", [] { SetVolume(2.5f); }, {"set_property\tvolume\tDOUBLE\t100"}},
        {"amplified",
         [] {
             // This stays true for the rest of this test; SetUp clears it for the next.
             gAllowAmplify = true;
             SetVolume(2.5f);
         },
         {"set_property\tvolume\tDOUBLE\t250"}},
        {"mute", [] { ToggleMute(); }, {"set_property\tmute\tFLAG\t1"}},
        {"unmute", [] { ToggleMute(); }, {"set_property\tmute\tFLAG\t0"}},
        {"picture off", [] { SetVideoAudioOnly(true); }, {"set_property_string\tvid\tno"}},
        {"picture on", [] { SetVideoAudioOnly(false); }, {"set_property_string\tvid\tauto"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(During(c.action), c.calls) << c.what;

    // Play/pause follows the pause flag the player reports.
    standin_->Script("event property pause FLAG 0\n");
    ASSERT_TRUE(standin_->WaitHandled("event property pause FLAG 0"));
    EXPECT_EQ(During(TogglePlayPause), Calls{"set_property\tpause\tFLAG\t1"});

    // The position is the player's.
    standin_->Script("event property time-pos DOUBLE 42.5\n");
    // Once the time-pos event is handled, the position comes from the player.
    ASSERT_TRUE(standin_->WaitHandled("event property time-pos DOUBLE 42.5"));
    EXPECT_EQ(GetPlaybackPosition(), 42.5);
    // Resets the global volume after the volume cases, since SetUp does not reset it.
    gVolume = 1.0f;
}

// The time keys answer with the video's own times.
TEST_F(VideoControls, TheTimeKeysSpeakTheVideosTimes)
{
    // Elapsed 65.5 s speaks as 1:05, remaining 200 - 65.5 = 134.5 s as 2:14, and the total of 200
    // s as 3:20: part seconds are dropped.
    standin_->Script("event property time-pos DOUBLE 65.5\nevent property duration DOUBLE 200\n");
    ASSERT_TRUE(standin_->WaitHandled("event property duration DOUBLE 200"));
    EXPECT_EQ(HeardOne(SpeakElapsedTime), "1:05");
    EXPECT_EQ(HeardOne(SpeakRemainingTime), "2:14");
    EXPECT_EQ(HeardOne(SpeakTotalTime), "3:20");
}

TEST_F(VideoControls, WithoutAnInstanceEveryControlIsSilentAndHarmless)
{
    // With the engine already shut down, each action must say nothing and send no call; TearDown's
    // second shutdown then has nothing to do.
    ShutdownVideoEngine();
    std::vector<std::function<void()>> actions = {
        [] { EXPECT_FALSE(LoadVideoFile(L"C:\\films\\a.mkv")); },
        [] { EXPECT_FALSE(LoadVideoUrl(L"https://example.invalid/v")); },
        [] { EXPECT_FALSE(LoadSubtitleFile(L"C:\\films\\a.srt")); },
        PauseVideo,
        ResumeVideo,
        ToggleVideoPause,
        StopVideo,
        [] { SeekVideoRelative(5); },
        [] { SeekVideoAbsolute(5); },
        [] { SetVideoVolume(0.5f); },
        [] { SetVideoMute(true); },
        [] { SetVideoAudioOnly(true); },
        CycleAspectRatio,
        CycleAudioTrack,
        CycleSubtitles,
        TakeScreenshot,
        [] { SelectSubtitleTrack(0); },
        [] { SelectSubtitleTrack(1); },
        [] { EXPECT_EQ(GetVideoMediaTitle(), L""); },
    };
    for (size_t i = 0; i < actions.size(); ++i) {
        auto [said, calls] = SaidAndSent(actions[i]);
        EXPECT_EQ(said, std::vector<std::string>()) << "action " << i;
        EXPECT_EQ(calls, Calls()) << "action " << i;
    }
    // CycleAspectRatio did not advance the index without an instance.
    EXPECT_EQ(gVideoAspectIndex, 0);
}

TEST_F(VideoControls, LoadingAFileStartsItsStateAfresh)
{
    // Both flags are set beforehand so that the load is seen to clear them.
    gVideoEofReached = true;
    gVideoIdle = true;
    // The wide path reaches the player as UTF-8.
    EXPECT_EQ(During([] { EXPECT_TRUE(LoadVideoFile(L"C:\\Films\\Été.mkv")); }),
              Calls{"command\tloadfile\tC:\\Films\\\xC3\x89t\xC3\xA9.mkv"});
    EXPECT_FALSE(gVideoEofReached.load());
    EXPECT_FALSE(gVideoIdle.load());

    // Stop: the time and duration go at once, the player is idle.
    standin_->Script("event property time-pos DOUBLE 10\nevent property duration DOUBLE 20\n");
    ASSERT_TRUE(standin_->WaitHandled("event property duration DOUBLE 20"));
    // Stop clears the position and the duration without waiting for a player event, and marks the
    // player idle.
    EXPECT_EQ(During(StopVideo), Calls{"command\tstop"});
    EXPECT_EQ(GetVideoPosition(), 0.0);
    EXPECT_EQ(GetVideoDuration(), 0.0);
    EXPECT_TRUE(gVideoIdle.load());

    // A load the player refuses is reported.
    standin_->Script("result loadfile -2\n");
    EXPECT_FALSE(LoadVideoUrl(L"https://example.invalid/watch?v=x"));
}

TEST_F(VideoControls, AspectRatioCyclesFromAutoAndSaysEachStep)
{
    // Starting from index 0, which is Auto, the cycle runs 4:3, 16:9, 16:10, 2.35:1, back to Auto
    // (sent as -1) and round to 4:3 again.
    const std::pair<const char*, const char*> steps[] = {
        {"4:3", "Aspect: 4:3"},       {"16:9", "Aspect: 16:9"}, {"16:10", "Aspect: 16:10"},
        {"2.35:1", "Aspect: 2.35:1"}, {"-1", "Aspect: Auto"},   {"4:3", "Aspect: 4:3"},
    };
    for (const auto& [value, spoken] : steps) {
        auto [said, calls] = SaidAndSent(CycleAspectRatio);
        EXPECT_EQ(said, std::vector<std::string>{spoken});
        EXPECT_EQ(calls, Calls{std::string("set_property_string\tvideo-aspect-override\t") + value});
    }
}

TEST_F(VideoControls, TrackCyclingSaysTheTrackByTitleLanguageOrNumber)
{
    struct Case {
        const char* kind;  // audio or sub
        const char* properties;
        const char* spoken;  // "" for silence
        size_t texts;        // texts the player handed over
    };
    // A property line with no value leaves that property without one. The spoken name comes from
    // the title, then the language, then for subtitles the id; an audio track with only an id says
    // nothing, and a subtitle with no id is "off".
    const Case cases[] = {
        {"audio", "property current-tracks/audio/title Director's commentary\n", "Audio: Director's commentary", 1},
        {"audio", "property current-tracks/audio/title\nproperty current-tracks/audio/lang eng\n", "Audio: eng", 1},
        {"audio", "property current-tracks/audio/lang\nproperty current-tracks/audio/id 2\n", "", 0},
        {"sub", "property current-tracks/sub/title English SDH\n", "Subtitle: English SDH", 1},
        {"sub", "property current-tracks/sub/title\nproperty current-tracks/sub/lang fre\n", "Subtitle: fre", 1},
        // Selected, but with neither title nor language: not "off".
        {"sub", "property current-tracks/sub/lang\nproperty current-tracks/sub/id 3\n", "Subtitle: 3", 0},
        {"sub", "property current-tracks/sub/id\n", "Subtitles off", 0},
    };
    for (const Case& c : cases) {
        standin_->Script(c.properties);
        bool audio = std::string(c.kind) == "audio";
        auto [said, calls] = SaidAndSent(audio ? CycleAudioTrack : CycleSubtitles);
        std::vector<std::string> expected;
        if (*c.spoken)
            expected.push_back(c.spoken);
        EXPECT_EQ(said, expected) << c.properties;
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), std::string("command\tcycle\t") + c.kind);
        // Every text the player handed over is given back.
        size_t freed = 0;
        for (const std::string& call : calls)
            freed += call.rfind("free\t", 0) == 0 && call != "free\t(not ours)";
        EXPECT_EQ(freed, c.texts) << c.properties;
    }
}

TEST_F(VideoControls, SubtitleTrackSelectionCountsOnlySubtitleTracks)
{
    // Five tracks, of which positions 2 and 4 are subtitles with ids 5 and 9; numbering counts
    // only subtitle tracks, from 1, so track 2 is id 9.
    standin_->Script(
        "property track-list/count 5\n"
        "property track-list/0/type video\nproperty track-list/0/id 1\n"
        "property track-list/1/type audio\nproperty track-list/1/id 1\n"
        "property track-list/2/type sub\nproperty track-list/2/id 5\n"
        "property track-list/3/type audio\nproperty track-list/3/id 2\n"
        "property track-list/4/type sub\nproperty track-list/4/id 9\n");
    auto [said, calls] = SaidAndSent([] { SelectSubtitleTrack(2); });
    EXPECT_EQ(said, std::vector<std::string>());
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "set_property_string\tsid\t9");
    // The first call reads the track count.
    EXPECT_EQ(calls.front(), "get_property\ttrack-list/count\tINT64");

    // No third subtitle track: nothing is set.
    auto [saidNone, callsNone] = SaidAndSent([] { SelectSubtitleTrack(3); });
    EXPECT_EQ(saidNone, std::vector<std::string>());
    for (const std::string& call : callsNone)
        EXPECT_NE(call.rfind("set_property", 0), 0u) << call;

    // 0 turns subtitles off with a single call and says so.
    auto [saidOff, callsOff] = SaidAndSent([] { SelectSubtitleTrack(0); });
    EXPECT_EQ(saidOff, std::vector<std::string>{"Subtitles off"});
    EXPECT_EQ(callsOff, Calls{"set_property_string\tsid\tno"});
}

TEST_F(VideoControls, SubtitleFilesAndScreenshotsAreConfirmedOnlyWhenThePlayerDidThem)
{
    // Successful sub-add and screenshot commands are confirmed aloud.
    auto [said, calls] = SaidAndSent([] { EXPECT_TRUE(LoadSubtitleFile(L"C:\\Sous-titres\\\u00e9t\u00e9.srt")); });
    EXPECT_EQ(said, std::vector<std::string>{"Subtitle loaded"});
    EXPECT_EQ(calls, Calls{"command\tsub-add\tC:\\Sous-titres\\\xC3\xA9t\xC3\xA9.srt"});
    EXPECT_EQ(HeardOne(TakeScreenshot), "Screenshot saved");

    standin_->Script("result sub-add -1\nresult screenshot -13\n");
    EXPECT_EQ(HeardOne([] { EXPECT_FALSE(LoadSubtitleFile(L"C:\\films\\broken.srt")); }), "Failed to load subtitle");
    auto [saidShot, callsShot] = SaidAndSent(TakeScreenshot);
    EXPECT_EQ(saidShot, std::vector<std::string>{"Failed to take screenshot"});
    EXPECT_EQ(callsShot, Calls{"command\tscreenshot"});
}

TEST_F(VideoControls, TheMediaTitleIsReadAndGivenBack)
{
    // A UTF-8 title comes back as a wide string, and the text the player handed over is freed.
    standin_->Script("property media-title Caf\xC3\xA9 society\n");
    Calls calls = During([] { EXPECT_EQ(GetVideoMediaTitle(), L"Caf\u00e9 society"); });
    EXPECT_EQ(calls, (Calls{"get_property_string\tmedia-title", "free\tCaf\xC3\xA9 society"}));
    // No value for the property gives an empty title.
    standin_->Script("property media-title\n");
    EXPECT_EQ(GetVideoMediaTitle(), L"");
}

}  // namespace

namespace {

TEST_F(VideoControls, TheStatusBarAndTitleTellTheVideo)
{
    gVideoShown = true;
    gShowTitleInWindow = true;
    ReplacePlaylist({L"C:\\Films\\holiday.mkv"});
    SetCurrentIndex(0);
    // The title, times, pause and idle state come as scripted events; waiting for the last one
    // means all have been handled.
    standin_->Script(
        "property media-title The Long Holiday\n"
        "event property time-pos DOUBLE 42.7\n"
        "event property duration DOUBLE 93\n"
        "event property pause FLAG 0\n"
        "event property idle-active FLAG 0\n");
    ASSERT_TRUE(standin_->WaitHandled("event property idle-active FLAG 0"));
    // 42.7 s shows as 0:42 and 93 s as 1:33.
    EXPECT_EQ(BuildStatusTimeText(), L"0:42 / 1:33");
    EXPECT_EQ(BuildStatusStateText(), L"Playing | Video");
    EXPECT_EQ(BuildWindowTitle(), L"Velmora - The Long Holiday");

    // Without a media title, the window title falls back to the playlist entry's file name.
    standin_->Script("property media-title\nevent property pause FLAG 1\n");
    ASSERT_TRUE(standin_->WaitHandled("event property pause FLAG 1"));
    EXPECT_EQ(BuildStatusStateText(), L"Paused | Video");
    // No title from the player: the file's name.
    EXPECT_EQ(BuildWindowTitle(), L"Velmora - holiday.mkv");

    // Streaming without the picture: the state without "Video".
    gVideoShown = false;
    // With the picture hidden and the player idle, the state reads "Stopped" with no "| Video".
    standin_->Script("event property idle-active FLAG 1\n");
    ASSERT_TRUE(standin_->WaitHandled("event property idle-active FLAG 1"));
    EXPECT_EQ(BuildStatusStateText(), L"Stopped");
    StopVideo();
    // StopVideo cleared the position and duration, so the time shows placeholders.
    EXPECT_EQ(BuildStatusTimeText(), L"--:-- / --:--");
    // Empties the playlist filled for this test.
    ReplacePlaylist({});
}

}  // namespace
