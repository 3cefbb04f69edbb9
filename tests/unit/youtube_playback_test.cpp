// uses: desktop_and_sink
// Playing YouTube videos through the audio engine from the real cache
// folder with the stand-in downloader: a miss fetches and plays, a hit plays
// without running the downloader, the marker and the one background refresh
// across three plays, an entry with chapters marked at once, a broken entry
// removed, the cache's size and clearing (what is in use stays), a refresh
// swapped in while the old entry plays, temporary files cleaned, the
// switch message for another video ignored, and downloads into
// Downloads\Velmora\YouTube. With the video engine's stand-in: a miss
// streams at once and switches to the fetched file at the same position.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "foundation/database.h"
#include "fresh_database.h"
#include "foundation/text.h"
#include "online/youtube_cache.h"
#include "online/youtube_download.h"
#include "online/youtube_fetch.h"
#include "online/youtube_playback.h"
#include "online/youtube_state.h"
#include "playback/chapters.h"
#include "playback/output_devices.h"
#include "playback/tempo/tempo_processor.h"
#include "shell/command_ids.h"
#include "shell/commands.h"
#include "playback/video/video_engine.h"
#include "player_test_support.h"
#include "video_test_support.h"
#include "ytdlp_test_support.h"
#include "test_files.h"

using namespace player_test;
using ytdlp_test::Downloader;

namespace {

using test_files::Exists;
using test_files::ReadBytes;

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);

std::wstring CacheFile(const std::string& name) { return GetYouTubeCacheFolder() + L"\\" + Utf8ToWide(name); }

void WriteFile(const std::wstring& path, const std::string& bytes) { ASSERT_TRUE(test_files::WriteBytes(path, bytes)); }

// The player lets go of a closed file a moment later: waits for the cache
// to be empty.
void EmptyCache()
{
    EXPECT_TRUE(WaitFor([] { return ClearYouTubeCache().kept == 0; }));
}

class YouTubePlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(IsVideoEngineAvailable()) << "these paths are the ones without the video engine";
        SetYouTubeVideoMode(false);
        EmptyCache();
    }
    void TearDown() override
    {
        CloseMedia();
        EmptyCache();
    }
    // Plays and returns what was said.
    std::vector<std::string> Play(const std::string& id)
    {
        return Heard([&] { played_ = PlayYouTubeVideo(Utf8ToWide(id)); });
    }
    bool played_ = false;
};

TEST_F(YouTubePlayback, AMissFetchesAndPlaysAndTheNextPlayRunsNoDownloader)
{
    Downloader downloader(L"miss.runs");
    downloader.Script("media\tmissmiss001\tm4a\t2\n");
    EXPECT_EQ(Play("missmiss001"), (std::vector<std::string>{"Downloading audio", "Playing"}));
    EXPECT_TRUE(played_);
    EXPECT_EQ(downloader.RunCount(), 1u);
    EXPECT_TRUE(Exists(CacheFile("yt-missmiss001.m4a")));
    EXPECT_TRUE(Exists(CacheFile("yt-missmiss001.v2")));
    EXPECT_NE(gOutputStream, 0u);

    EXPECT_EQ(Play("missmiss001"), (std::vector<std::string>{"Playing from cache"}));
    EXPECT_TRUE(played_);
    EXPECT_EQ(downloader.RunCount(), 1u);
}

// A video's audio plays outside the playlist: a device switch goes on with
// it at its place, and the album track under it keeps its own resume
// position.
TEST_F(YouTubePlayback, ADeviceSwitchKeepsTheVideosAudioAndTheTracksPlace)
{
    ASSERT_TRUE(OpenFreshDatabase());
    gRememberPosMinutes = 1;
    const std::wstring track = WriteFixture(L"yt_album_track.wav", Wav(22050, 2, 70.0));
    ASSERT_TRUE(PlayOnly(track, true));
    SeekTo(25.0);
    Downloader downloader(L"devswitch.runs");
    downloader.Script("media\tdevswitch01\tmp3\t90\n");
    ASSERT_EQ(Play("devswitch01"), (std::vector<std::string>{"Downloading audio", "Playing"}));
    SeekTo(50.0);

    SwitchAudioDevice(DefaultDevice());
    ASSERT_NE(gOutputStream, 0u) << "the video's audio plays on";
    EXPECT_NEAR(GetTempoProcessor()->GetLength(), 90.0, 1.0) << "the video's audio, not the track";
    EXPECT_NEAR(GetPlaybackPosition(), 50.0, 1.0);
    EXPECT_TRUE(WaitFor([] { return GetPlaybackPosition() > 50.5; }, 5000));
    EXPECT_NEAR(DbGetFilePosition(track), 25.0, 0.5) << "the track's resume position is unchanged";
    // Back to the track: it goes on where it was left.
    ASSERT_TRUE(PlayPlaylistItem(0, true));
    EXPECT_NEAR(GetPlaybackPosition(), 25.0, 0.5);
    gRememberPosMinutes = 0;
    DbClose();
}

TEST_F(YouTubePlayback, FailuresAreSpoken)
{
    Downloader downloader(L"fail.runs");
    downloader.Script("fail\tfailfail001\n");
    EXPECT_EQ(Play("failfail001"), (std::vector<std::string>{"Downloading audio", "Failed to play this video"}));
    EXPECT_FALSE(played_);
    // Not an id: refused before anything runs.
    EXPECT_EQ(Play("bad id\" &x"), (std::vector<std::string>{"Failed to play this video"}));
    EXPECT_EQ(downloader.RunCount(), 1u);
    // The video mode without the video engine.
    SetYouTubeVideoMode(true);
    EXPECT_EQ(Play("failfail002"), (std::vector<std::string>{"Failed to load video"}));
    SetYouTubeVideoMode(false);
    EXPECT_FALSE(Exists(CacheFile("yt-failfail002.v2")));
}

// An entry left without its marker (an older fetch) and without chapters:
// one background refresh, swapped in at the next play with the marker;
// never again after that.
TEST_F(YouTubePlayback, MarkerAndRefreshAcrossThreePlays)
{
    Downloader downloader(L"refresh.runs");
    downloader.Script("media\trefresh0001\tmp3\t2\t0=Intro\t1=Main\n");
    // The old entry: fetched without chapters, no marker.
    std::wstring old = RunYouTubeFetch(FetchKind::Cache, GetYouTubeCacheFolder() + L"\\yt-refresh0001", L"refresh0001",
                                       nullptr);
    ASSERT_EQ(old, CacheFile("yt-refresh0001.mp3"));
    // The stand-in embeds chapters only when asked: make the entry plain.
    CloseMedia();
    WriteFile(old, SilentMp3Frames(2.0));
    downloader.ForgetRuns();

    EXPECT_EQ(Play("refresh0001"), (std::vector<std::string>{"Playing from cache"}));
    EXPECT_TRUE(gChapters.empty());
    std::wstring refresh = CacheFile("yt-refresh0001.refresh.mp3");
    ASSERT_TRUE(WaitFor([&] { return Exists(refresh) && !IsYouTubeOutputClaimed(L"yt-refresh0001.refresh"); }, 20000));
    EXPECT_EQ(downloader.RunCount(), 1u);
    EXPECT_FALSE(Exists(CacheFile("yt-refresh0001.v2")));

    // While the refresh file waits, no second refresh starts; but the next
    // play takes it in place of the entry and writes the marker, even while
    // the old entry is the one playing.
    ScheduleYouTubeCacheRefresh(L"refresh0001");
    ASSERT_NE(gOutputStream, 0u);
    EXPECT_EQ(Play("refresh0001"), (std::vector<std::string>{"Playing from cache"}));
    EXPECT_FALSE(Exists(refresh));
    EXPECT_TRUE(Exists(CacheFile("yt-refresh0001.v2")));
    EXPECT_EQ(gChapters.size(), 2u);

    // Marked: never refreshed again.
    CloseMedia();
    EXPECT_EQ(Play("refresh0001"), (std::vector<std::string>{"Playing from cache"}));
    EXPECT_FALSE(IsYouTubeOutputClaimed(L"yt-refresh0001.refresh"));
    EXPECT_EQ(downloader.RunCount(), 1u);
}

TEST_F(YouTubePlayback, AnEntryThatPlaysWithChaptersIsMarkedAtOnce)
{
    Downloader downloader(L"chapters.runs");
    downloader.Script("media\tchapter0001\tmp3\t2\t0=One\t1=Two\n");
    ASSERT_FALSE(
        RunYouTubeFetch(FetchKind::Cache, GetYouTubeCacheFolder() + L"\\yt-chapter0001", L"chapter0001", nullptr)
            .empty());
    downloader.ForgetRuns();
    EXPECT_EQ(Play("chapter0001"), (std::vector<std::string>{"Playing from cache"}));
    EXPECT_EQ(gChapters.size(), 2u);
    EXPECT_TRUE(Exists(CacheFile("yt-chapter0001.v2")));
    EXPECT_EQ(downloader.RunCount(), 0u);
}

TEST_F(YouTubePlayback, ABrokenEntryGoesAndTheAudioIsFetchedAgain)
{
    Downloader downloader(L"broken.runs");
    WriteFile(CacheFile("yt-broken00001.mp3"), "not audio at all");
    WriteFile(CacheFile("yt-broken00001.v2"), "");
    EXPECT_EQ(Play("broken00001"), (std::vector<std::string>{"Downloading audio", "Playing"}));
    EXPECT_EQ(downloader.RunCount(), 1u);
    EXPECT_TRUE(Exists(CacheFile("yt-broken00001.mp3")));
    EXPECT_NE(gOutputStream, 0u);
}

TEST_F(YouTubePlayback, EntriesAreFoundInTheirOrderOfExtensions)
{
    WriteFile(CacheFile("yt-order000001.webm"), "w");
    WriteFile(CacheFile("yt-order000001.m4a"), "m");
    EXPECT_EQ(FindCachedYouTubeAudio(L"order000001"), CacheFile("yt-order000001.m4a"));
    WriteFile(CacheFile("yt-order000001.refresh.opus"), "o");
    EXPECT_EQ(FindYouTubeRefreshFile(L"order000001"), L"");
}

TEST_F(YouTubePlayback, SizeAndClearingCountEntriesMarkersAndRefreshFiles)
{
    WriteFile(CacheFile("yt-size0000001.m4a"), std::string(1000, 'a'));
    WriteFile(CacheFile("yt-size0000001.v2"), "");
    WriteFile(CacheFile("yt-size0000002.refresh.mp3"), std::string(234, 'b'));
    WriteFile(CacheFile("other.txt"), std::string(5000, 'c'));
    CreateDirectoryW(CacheFile("yt-folder.d").c_str(), nullptr);
    EXPECT_EQ(GetYouTubeCacheSize(), 1234);
    YouTubeCacheClearing cleared = ClearYouTubeCache();
    EXPECT_EQ(cleared.removed, 3);
    EXPECT_EQ(cleared.kept, 0);
    EXPECT_EQ(GetYouTubeCacheSize(), 0);
    EXPECT_TRUE(Exists(CacheFile("other.txt")));
    DeleteFileW(CacheFile("other.txt").c_str());
    RemoveDirectoryW(CacheFile("yt-folder.d").c_str());
}

// The entry that plays and the files of a fetch under way stay; the rest
// goes, and the Help menu's command says what went and what stayed.
TEST_F(YouTubePlayback, ClearingKeepsWhatIsInUseAndSaysSo)
{
    Downloader downloader(L"clear.runs");
    downloader.Script("media\tclearing001\tmp3\t2\n");
    ASSERT_EQ(Play("clearing001"), (std::vector<std::string>{"Downloading audio", "Playing"}));
    WriteFile(CacheFile("yt-clearing002.m4a"), "x");
    WriteFile(CacheFile("yt-clearing002.v2"), "");
    ASSERT_TRUE(ClaimYouTubeOutput(L"yt-clearing003"));
    WriteFile(CacheFile("yt-clearing003.m4a.part"), "x");
    // A refresh file is no part of that fetch.
    WriteFile(CacheFile("yt-clearing003.refresh.mp3"), "x");

    std::wstring report;
    dialog_driver::Script script;
    script.OnDialog(L"Clear YouTube cache", [](HWND box) { dialog_driver::Press(box, IDYES); });
    script.OnDialog(L"Clear YouTube cache", [&](HWND box) {
        report = dialog_driver::TextOf(GetDlgItem(box, 0xFFFF));
        dialog_driver::Press(box, IDOK);
    });
    EXPECT_TRUE(script.Run([] { HandleCommand(gMainWindow, IDM_CLEAR_YOUTUBE_CACHE, 0); }));
    EXPECT_EQ(report, L"Removed 4 cached files.\n\nFiles kept because they are in use: 2");
    EXPECT_TRUE(Exists(CacheFile("yt-clearing001.mp3")));
    EXPECT_TRUE(Exists(CacheFile("yt-clearing003.m4a.part")));
    EXPECT_NE(gOutputStream, 0u);

    // Once let go, they go too.
    ReleaseYouTubeOutput(L"yt-clearing003");
    CloseMedia();
    EmptyCache();
    EXPECT_FALSE(Exists(CacheFile("yt-clearing001.mp3")));
    EXPECT_FALSE(Exists(CacheFile("yt-clearing003.m4a.part")));
}

TEST_F(YouTubePlayback, TemporaryFilesAreCleanedAtEveryPlay)
{
    Downloader downloader(L"temp.runs");
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"Velmora";
    CreateDirectoryW(folder.c_str(), nullptr);
    WriteFile(folder + L"\\yt-leftover.part", "x");
    WriteFile(folder + L"\\yt-other.m4a", "x");
    Play("tempfile001");
    EXPECT_FALSE(Exists(folder + L"\\yt-leftover.part"));
    EXPECT_FALSE(Exists(folder + L"\\yt-other.m4a"));
    EXPECT_FALSE(Exists(folder));  // nothing else was in it
}

TEST_F(YouTubePlayback, ACacheMessageForAnotherVideoOrAfterANewPlayChangesNothing)
{
    Downloader downloader(L"switch.runs");
    Play("switch00001");
    ASSERT_TRUE(played_);
    // A switch is pending only while a stream plays; none does here.
    gYouTubeStreamingVideoId = L"switch00002";
    gYouTubeSwitchPending = true;
    EXPECT_EQ(HeardOne([] { SwitchToCachedYouTubeAudio(L"switch00003"); }), "");
    EXPECT_TRUE(gYouTubeSwitchPending);
    // A new play clears the pending switch: a late message does nothing.
    Play("switch00001");
    ASSERT_TRUE(played_);
    HSTREAM playing = gOutputStream;
    EXPECT_FALSE(gYouTubeSwitchPending);
    EXPECT_EQ(HeardOne([] { SwitchToCachedYouTubeAudio(L"switch00002"); }), "");
    EXPECT_EQ(gOutputStream, playing);
}

// With the video engine: the stream starts at once, picture off, while the
// audio is fetched; the fetched file then takes over where the stream was.
class YouTubeStreaming : public YouTubePlayback {
protected:
    static void SetUpTestSuite()
    {
        video_test::ForgetVideoEngine();
        video_test::PutLibrary(L"full", L"libmpv-2.dll", video_test::LibFolder());
    }
    static void TearDownTestSuite() { video_test::ForgetVideoEngine(); }
    void SetUp() override
    {
        SetYouTubeVideoMode(false);
        EmptyCache();
        ASSERT_TRUE(IsVideoEngineAvailable());
        // A new instance of the player writes to this test's call log.
        ShutdownVideoEngine();
        standin_ = std::make_unique<video_test::Standin>(L"ytstream");
    }
    void TearDown() override
    {
        StopVideo();
        gMediaKind = MEDIA_NONE;
        YouTubePlayback::TearDown();
    }
    std::unique_ptr<video_test::Standin> standin_;
};

TEST_F(YouTubeStreaming, AMissStreamsAndSwitchesToTheCachedFileAtTheSamePosition)
{
    video_test::Standin& standin = *standin_;
    Downloader downloader(L"stream.runs");
    std::wstring gate = downloader.Folder() + L"\\go";
    downloader.Script("media\tstream00001\tmp3\t30\ngate\tstream00001\t" + WideToUtf8(gate) + "\n");
    EXPECT_EQ(Play("stream00001"), (std::vector<std::string>{"Streaming, effects will activate shortly"}));
    EXPECT_TRUE(played_);
    EXPECT_EQ(gMediaKind, MEDIA_VIDEO);
    EXPECT_TRUE(gYouTubeSwitchPending);
    EXPECT_FALSE(gVideoShown);
    EXPECT_NE(standin.IndexOf("command\tloadfile\thttps://www.youtube.com/watch?v=stream00001"), std::string::npos);

    // The stream has played for a while when the fetch ends.
    standin.Script("event property time-pos DOUBLE 12.5\n");
    ASSERT_TRUE(WaitFor([] { return GetPlaybackPosition() > 12.0; }, 10000));
    std::vector<std::string> said = Heard([&] {
        video_test::WriteText(gate, "", false);
        WaitFor([] { return !gYouTubeSwitchPending.load(); }, 30000);
    });
    EXPECT_EQ(said, (std::vector<std::string>{"Effects activated"}));
    EXPECT_NE(gMediaKind, MEDIA_VIDEO);
    EXPECT_NE(gOutputStream, 0u);
    EXPECT_NEAR(GetPlaybackPosition(), 12.5, 1.0);
    EXPECT_TRUE(Exists(CacheFile("yt-stream00001.v2")));
    EXPECT_EQ(downloader.RunCount(), 1u);
}

TEST_F(YouTubeStreaming, TheVideoModePlaysTheWatchLinkAndTouchesNoCache)
{
    video_test::Standin& standin = *standin_;
    Downloader downloader(L"videomode.runs");
    SetYouTubeVideoMode(true);
    EXPECT_EQ(Play("videomode01"), (std::vector<std::string>{"Playing video"}));
    SetYouTubeVideoMode(false);
    EXPECT_NE(standin.IndexOf("command\tloadfile\thttps://www.youtube.com/watch?v=videomode01"), std::string::npos);
    EXPECT_EQ(downloader.RunCount(), 0u);
    EXPECT_EQ(FindCachedYouTubeAudio(L"videomode01"), L"");
    EXPECT_EQ(GetYouTubeCacheSize(), 0);
}

TEST(YouTubeDownloads, SavedUnderTheTitleInDownloadsVelmoraYouTube)
{
    Downloader downloader(L"download.runs");
    downloader.Script("media\twebmwebm001\twebm\t1\n");
    std::wstring folder = GetYouTubeDownloadFolder();
    ASSERT_EQ(folder.substr(folder.size() - 16), L"\\Velmora\\YouTube");
    const wchar_t* const made[] = {
        L"video.mp3", L"Live  AC DC 2024.mp3", L"Live  AC DC 2024 [second00001].mp3", L"Clip 100%.webm", L"Mine.mp3",
        L"Mine [mine0000001].mp3", L"Fetched by hand [byhand00001].m4a", L"Partial [partial0001].m4a.part",
        L"Notes [notes000001].txt", L"Cased [CASED000001].m4a", L"Partial.mp3", L"Notes.mp3", L"Cased.mp3",
        // What a wrong turn would save under the other titles: no run inherits it.
        L"Live at last (remastered).mp3", L"Its title today.mp3", L"Cost of $VAR, ${VAR} and %VAR%.mp3",
        L"Cost of expanded, expanded and expanded.mp3"};
    for (const wchar_t* name : made)
        DeleteFileW((folder + L"\\" + name).c_str());
    // Both sub-folders come back when missing.
    RemoveDirectoryW(folder.c_str());
    EXPECT_EQ(GetYouTubeDownloadFolder(), folder);
    EXPECT_TRUE(Exists(folder));

    using Outcome = YouTubeDownload;
    struct Case {
        const wchar_t* id;
        const wchar_t* title;
        const wchar_t* file;
        Outcome outcome;
        // A file the user puts there by hand just before. Only then: the
        // record, written by the downloads before it, has forgotten any
        // earlier run's file of that name since the cleaning above.
        const wchar_t* laidDown = nullptr;
    } cases[] = {
        {L"forbidden01", L"\"*/:<>?\\|", L"video.mp3", Outcome::Saved},
        {L"first000001", L"Live: AC/DC 2024", L"Live  AC DC 2024.mp3", Outcome::Saved},
        // Another video of the same title never passes for the first one's.
        {L"second00001", L"Live: AC/DC 2024", L"Live  AC DC 2024 [second00001].mp3", Outcome::Saved},
        {L"webmwebm001", L"Clip 100%", L"Clip 100%.webm", Outcome::Saved},
        // Nor does the user's own file of that name.
        {L"mine0000001", L"Mine", L"Mine [mine0000001].mp3", Outcome::Saved, L"Mine.mp3"},
        // Each video once: known by its id, whatever its title is now.
        {L"first000001", L"Live at last (remastered)", L"Live  AC DC 2024.mp3", Outcome::AlreadyThere},
        {L"second00001", L"Live: AC/DC 2024", L"Live  AC DC 2024 [second00001].mp3", Outcome::AlreadyThere},
        // Known by the id in its name, whatever the title; but a partial
        // fetch, a text, or another video's id that differs only in case
        // are no such file.
        {L"byhand00001", L"Its title today", L"Fetched by hand [byhand00001].m4a", Outcome::AlreadyThere,
         L"Fetched by hand [byhand00001].m4a"},
        {L"partial0001", L"Partial", L"Partial.mp3", Outcome::Saved, L"Partial [partial0001].m4a.part"},
        {L"notes000001", L"Notes", L"Notes.mp3", Outcome::Saved, L"Notes [notes000001].txt"},
        {L"cased000001", L"Cased", L"Cased.mp3", Outcome::Saved, L"Cased [CASED000001].m4a"},
        // The downloader expands variables in its template as a shell does:
        // a title is saved and found under its own name all the same.
        {L"dollars0001", L"Cost of $VAR, ${VAR} and %VAR%", L"Cost of $VAR, ${VAR} and %VAR%.mp3", Outcome::Saved},
        {L"dollars0001", L"Cost of $VAR, ${VAR} and %VAR%", L"Cost of $VAR, ${VAR} and %VAR%.mp3",
         Outcome::AlreadyThere},
    };
    SetEnvironmentVariableW(L"VAR", L"expanded");
    for (const Case& c : cases) {
        if (c.laidDown)
            WriteFile(folder + L"\\" + c.laidDown, "by hand");
        size_t runs = downloader.RunCount();
        std::wstring path;
        EXPECT_EQ(DownloadYouTubeAudioToFolder(c.id, c.title, &path, nullptr), c.outcome) << WideToUtf8(c.title);
        EXPECT_EQ(path, folder + L"\\" + c.file);
        EXPECT_TRUE(Exists(path)) << WideToUtf8(path);
        EXPECT_EQ(downloader.RunCount(), runs + (c.outcome == Outcome::Saved ? 1 : 0)) << WideToUtf8(c.title);
    }
    for (const wchar_t* untouched : {L"Mine.mp3", L"Fetched by hand [byhand00001].m4a", L"Cased [CASED000001].m4a"})
        EXPECT_EQ(ReadBytes(folder + L"\\" + untouched), "by hand") << WideToUtf8(untouched);
    std::wstring path;
    downloader.Script("fail\tmissing0001\n");
    EXPECT_EQ(DownloadYouTubeAudioToFolder(L"missing0001", L"Gone", &path, nullptr), Outcome::Failed);
    EXPECT_EQ(DownloadYouTubeAudioToFolder(L"not-an-id", L"Gone", &path, nullptr), Outcome::Failed);
    EXPECT_EQ(downloader.RunCount(), 10u);
    SetEnvironmentVariableW(L"VAR", nullptr);
    EXPECT_FALSE(Exists(folder + L"\\Cost of expanded, expanded and expanded.mp3"));
    // No title, nor any variable, reaches a template; every run ignores the
    // user's configuration.
    for (const std::vector<std::string>& argv : downloader.Argvs()) {
        ASSERT_FALSE(argv.empty());
        EXPECT_EQ(argv[0], "--ignore-config");
        for (size_t i = 0; i + 1 < argv.size(); ++i)
            if (argv[i] == "-o")
                EXPECT_TRUE(argv[i + 1].find("Cost of") == std::string::npos &&
                            argv[i + 1].find('$') == std::string::npos)
                    << argv[i + 1];
    }
}

}  // namespace
