// uses: desktop_and_sink
// Opening files and URLs through the player on real streams: the boxes a
// failed open shows (captured instead of shown), the rules for live streams,
// the fallback to the SoundTouch processor, and the URL streams' download
// sync and start offset against a loopback server.
#include "http_test_server.h"

#include <gtest/gtest.h>
#include <psapi.h>

#include <atomic>
#include <cmath>

#include "../dsp/midi_test_files.h"
#include "foundation/settings.h"
#include "platform/audio/audio_library.h"
#include "platform/audio/url_byte_stream.h"
#include "platform/audio/url_stream.h"
#include "playback/engine_startup.h"
#include "playback/tempo/tempo_processor.h"
#include "playback/video/video_engine.h"
#include "player_test_support.h"

using namespace player_test;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);

struct Box {
    std::wstring text;
    UINT flags;
};
std::vector<Box> gBoxes;  // UI thread

int CaptureBox(const std::wstring& text, UINT flags)
{
    gBoxes.push_back({text, flags});
    return IDOK;
}

// Chapters at 0 and 60 s: a file that leaves a chapter list behind.
std::string ChapteredMp3()
{
    return Id3v23Tag(ChapFrame("c1", 0, "Intro") + ChapFrame("c2", 60000, "Middle")) + SilentMp3Frames(70.0);
}

// Opening `what` fails with one error box of `text`, and nothing is left
// playing or opening.
void ExpectOneErrorBox(const std::wstring& what, const std::wstring& text)
{
    gBoxes.clear();
    EXPECT_FALSE(OpenMediaFile(what.c_str()));
    ASSERT_EQ(gBoxes.size(), 1u) << Utf8(what);
    EXPECT_EQ(gBoxes[0].text, text);
    EXPECT_EQ(gBoxes[0].flags, UINT(MB_ICONERROR));
    EXPECT_EQ(gOutputStream, 0u);
    EXPECT_FALSE(gOpening);
}

class OpenMedia : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        velmora::audio::RegisterUrlStreams();
        tone_ = WriteFixture(L"tone.wav", Wav(44100, 2, 3.0));
    }
    void SetUp() override
    {
        SetUiLanguage("en");
        gBoxes.clear();
        SetPlayerMessageBoxHook(CaptureBox);
        gTempo = 0.0f;
        gPitch = 0.0f;
        gRate = 1.0f;
        gTempoAlgorithm = TEMPO_SOUNDTOUCH;
        gChapters.clear();
        gExternalChaptersPending = false;
    }
    void TearDown() override
    {
        CloseMedia();
        SetPlayerMessageBoxHook(SwallowBox);
        gTempo = 0.0f;
        gPitch = 0.0f;
        gRate = 1.0f;
        gTempoAlgorithm = TEMPO_SOUNDTOUCH;
    }
    static std::wstring tone_;
};

std::wstring OpenMedia::tone_;

}  // namespace

TEST(OpenErrorTexts, EveryLibraryCodeHasItsReason)
{
    SetUiLanguage("en");
    struct Case {
        int code;
        const wchar_t* file;
        const wchar_t* url;
    } const cases[] = {
        {BASS_ERROR_MEM, L"Out of memory.", L"Could not open stream."},
        {BASS_ERROR_FILEOPEN, L"Could not open the file.", L"Could not connect to URL."},
        {BASS_ERROR_FORMAT, L"Unsupported sample format.", L"Unsupported sample format."},
        {BASS_ERROR_SSL, L"Unknown error.", L"SSL/HTTPS not supported."},
        {BASS_ERROR_NO3D, L"3D sound is not available.", L"Could not open stream."},
        {BASS_ERROR_NONET, L"Unknown error.", L"No internet connection."},
        {BASS_ERROR_TIMEOUT, L"Unknown error.", L"Connection timed out."},
        {BASS_ERROR_FILEFORM, L"Unsupported file format.",
         L"Unsupported stream format. Check bass_aac.dll is in lib folder."},
        {BASS_ERROR_CODEC, L"Required codec is not available.", L"Required codec is not available."},
        {BASS_ERROR_UNKNOWN, L"Unknown error.", L"Could not open stream."},
        {0, L"Unknown error.", L"Could not open stream."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildFileOpenErrorText(L"C:\\Music\\Song One.mp3", c.code),
                  std::wstring(L"Cannot play file:\nSong One.mp3\n\n") + c.file)
            << c.code;
        EXPECT_EQ(BuildUrlOpenErrorText(L"http://radio.example/live", c.code),
                  std::wstring(L"Cannot play URL:\nhttp://radio.example/live\n\nError: ") + c.url + L" (code " +
                      std::to_wstring(c.code) + L")")
            << c.code;
    }
    // A 130-character URL shows its first 100 characters; 100 stay whole.
    std::wstring longUrl = L"http://radio.example/" + std::wstring(109, L'x');
    ASSERT_EQ(longUrl.size(), 130u);
    EXPECT_EQ(BuildUrlOpenErrorText(longUrl, BASS_ERROR_FILEOPEN),
              L"Cannot play URL:\n" + longUrl.substr(0, 100) + L"...\n\nError: Could not connect to URL. (code 2)");
    std::wstring exact = longUrl.substr(0, 100);
    EXPECT_EQ(BuildUrlOpenErrorText(exact, BASS_ERROR_FILEOPEN),
              L"Cannot play URL:\n" + exact + L"\n\nError: Could not connect to URL. (code 2)");
    // Negative codes keep their sign.
    EXPECT_EQ(BuildUrlOpenErrorText(L"http://a/", -1),
              L"Cannot play URL:\nhttp://a/\n\nError: Could not open stream. (code -1)");
}

TEST_F(OpenMedia, FailedFileShowsItsReasonOnlyInAOneEntryPlaylist)
{
    std::wstring missing = TestFolder() + L"gone.mp3";
    std::wstring noise = WriteFixture(L"noise.mp3", std::string(4000, 'z'));
    std::wstring noiseMp4 = WriteFixture(L"noise.mp4", std::string(4000, 'z'));  // .mp4 is audio, never video
    struct Case {
        std::wstring path;
        const wchar_t* text;
    } const cases[] = {
        {missing, L"Cannot play file:\ngone.mp3\n\nCould not open the file."},
        {noise, L"Cannot play file:\nnoise.mp3\n\nUnsupported file format."},
        {noiseMp4, L"Cannot play file:\nnoise.mp4\n\nUnsupported file format."},
    };
    for (const Case& c : cases) {
        // Something plays before: a failed open leaves nothing playing.
        ReplacePlaylist({c.path});
        ASSERT_TRUE(OpenMediaFile(tone_.c_str()));
        ExpectOneErrorBox(c.path, c.text);

        gBoxes.clear();
        ReplacePlaylist({c.path, tone_, tone_});
        EXPECT_FALSE(OpenMediaFile(c.path.c_str()));
        EXPECT_TRUE(gBoxes.empty()) << "the playlist goes on to the next entry silently";
    }
}

// The engine started without a SoundFont; one chosen since (as Options does)
// plays the next MIDI file, with or without sinc interpolation, and another
// replaces it.
TEST_F(OpenMedia, ASoundFontChosenWhileRunningPlaysTheNextMidiFile)
{
    midi_test::Track t;
    t.On(0, 0, 69, 100).Off(960, 0, 69).End();
    const std::wstring song = WriteFixture(L"chosen.mid", midi_test::Smf(0, 480, {t}));
    const std::wstring font = WriteFixture(L"chosen.sf2", midi_test::SineFont());
    const std::wstring other = WriteFixture(L"other.sf2", midi_test::SineFont());
    ASSERT_EQ(gSoundFont, 0u);
    ReplacePlaylist({song});
    ExpectOneErrorBox(song, L"Cannot play file:\nchosen.mid\n\nRequired codec is not available.");

    struct Case {
        const std::wstring* font;
        bool sinc;
        bool plays;
    } const cases[] = {{&font, false, true}, {&font, true, true}, {&other, false, true}, {nullptr, false, false}};
    DWORD previous = 0;
    for (const Case& c : cases) {
        gSoundFontPath = c.font ? *c.font : L"";
        gMidiSincInterp = c.sinc;
        gBoxes.clear();
        EXPECT_EQ(OpenMediaFile(song.c_str()), c.plays) << Utf8(gSoundFontPath);
        EXPECT_EQ(gBoxes.size(), c.plays ? 0u : 1u);
        EXPECT_EQ(gSoundFont != 0, c.plays);
        if (c.font && c.font != &font)
            EXPECT_NE(gSoundFont, previous) << "another file, another font";
        previous = gSoundFont;
        if (c.plays)
            EXPECT_TRUE(WaitFor([] { return GetPlaybackPosition() > 0.1; }, 10000));
        CloseMedia();
    }
    gMidiSincInterp = false;
}

TEST_F(OpenMedia, UpperCaseExtensionPlaysWithRateAndNoProcessorTempoForFiles)
{
    std::wstring upper = WriteFixture(L"LOUD.WAV", Wav(22050, 2, 2.0));
    gTempo = 25.0f;
    gPitch = -2.0f;
    gRate = 1.5f;
    ReplacePlaylist({upper});
    ASSERT_TRUE(OpenMediaFile(upper.c_str()));
    EXPECT_EQ(gMediaKind, MEDIA_AUDIO);
    EXPECT_FALSE(gIsLiveStream);
    EXPECT_EQ(BASS_ChannelIsActive(gOutputStream), DWORD(BASS_ACTIVE_PLAYING));
    EXPECT_FLOAT_EQ(gSourceSampleRate, 22050.0f);
    EXPECT_FLOAT_EQ(Attribute(gOutputStream, BASS_ATTRIB_FREQ), 1.5f * 22050.0f);
    ASSERT_NE(gTempoProcessor, nullptr);
    EXPECT_FLOAT_EQ(gTempoProcessor->GetTempo(), 25.0f);
    EXPECT_FLOAT_EQ(gTempoProcessor->GetPitch(), -2.0f);
    EXPECT_NE(gTagStream, 0u);
    EXPECT_EQ(gSourceStream, 0u) << "the SoundTouch stream owns its source";
    EXPECT_TRUE(gBoxes.empty());
}

TEST_F(OpenMedia, VideoFileWithoutTheVideoEngineWarnsAndStopsNothing)
{
    if (IsVideoEngineAvailable())
        GTEST_SKIP() << "a video engine is installed here";
    std::wstring clip = WriteFixture(L"clip.MKV", std::string(1000, '\0'));
    ReplacePlaylist({tone_});
    ASSERT_TRUE(OpenMediaFile(tone_.c_str()));
    DWORD playing = gOutputStream;
    EXPECT_FALSE(OpenMediaFile(clip.c_str()));
    ASSERT_EQ(gBoxes.size(), 1u);
    std::wstring expected =
        L"Cannot play video file:\nclip.MKV\n\nThe video playback engine could not be loaded. "
        L"Please reinstall Velmora.";
    if (!gVideoEngineError.empty())
        expected += L"\n\n(Technical detail: " + gVideoEngineError + L")";
    EXPECT_EQ(gBoxes[0].text, expected);
    EXPECT_EQ(gBoxes[0].flags, UINT(MB_ICONWARNING));
    EXPECT_EQ(gOutputStream, playing);
    EXPECT_EQ(BASS_ChannelIsActive(playing), DWORD(BASS_ACTIVE_PLAYING));
    EXPECT_EQ(gMediaKind, MEDIA_AUDIO);
}

TEST_F(OpenMedia, UrlRefusalsAndFailuresShowTheirBoxesUnlessSilent)
{
    http_test::Server server;
    ASSERT_TRUE(server.Ready());
    server.Add("/page", {"<html><body>not audio</body></html>", "text/html"});

    // Another scheme is refused before anything is touched, silent or not.
    ReplacePlaylist({tone_});
    ASSERT_TRUE(OpenMediaFile(tone_.c_str()));
    DWORD playing = gOutputStream;
    for (bool silent : {false, true}) {
        gBoxes.clear();
        bool opened = silent ? OpenMediaUrl(L"ftp://files.example/a.mp3", true)
                             : OpenMediaFile(L"FTP://files.example/a.mp3");
        EXPECT_FALSE(opened);
        ASSERT_EQ(gBoxes.size(), 1u) << silent;
        EXPECT_EQ(gBoxes[0].text, L"Only http:// and https:// URLs are supported.");
        EXPECT_EQ(gBoxes[0].flags, UINT(MB_ICONWARNING));
        EXPECT_EQ(gOutputStream, playing);
    }

    std::wstring refused = server.ClosedPortUrl("/a.mp3");
    std::wstring longRefused = server.ClosedPortUrl("/" + std::string(120, 'y') + ".mp3");
    struct Case {
        std::wstring url;
        std::wstring text;
    } const cases[] = {
        {refused, L"Cannot play URL:\n" + refused + L"\n\nError: Could not connect to URL. (code 2)"},
        {longRefused,
         L"Cannot play URL:\n" + longRefused.substr(0, 100) + L"...\n\nError: Could not connect to URL. (code 2)"},
        {server.Url("/page"),
         L"Cannot play URL:\n" + server.Url("/page") +
             L"\n\nError: Unsupported stream format. Check bass_aac.dll is in lib folder. (code 41)"},
    };
    for (const Case& c : cases) {
        ExpectOneErrorBox(c.url, c.text);

        gBoxes.clear();
        EXPECT_FALSE(OpenMediaUrl(c.url.c_str(), true));
        EXPECT_TRUE(gBoxes.empty()) << "silent";
    }
}

TEST_F(OpenMedia, LiveStreamTakesThePitchButNotTempoOrRate)
{
    http_test::Server server;
    ASSERT_TRUE(server.Ready());
    server.Add("/live", {SilentMp3Frames(10.0), "audio/mpeg", false, false, true});
    server.Add("/episode.mp3", {SilentMp3Frames(8.0)});

    // A file with chapters first: the live stream must not keep them.
    std::wstring chaptered = WriteFixture(L"chaptered.mp3", ChapteredMp3());
    ReplacePlaylist({chaptered});
    ASSERT_TRUE(OpenMediaFile(chaptered.c_str()));
    ASSERT_EQ(gChapters.size(), 2u);

    gTempo = 50.0f;
    gPitch = 3.0f;
    gRate = 1.5f;
    gTempoAlgorithm = TEMPO_SIGNALSMITH;  // URLs always use SoundTouch
    std::wstring live = server.Url("/live");
    ReplacePlaylist({live});
    ASSERT_TRUE(OpenMediaFile(live.c_str()));
    EXPECT_TRUE(gIsLiveStream);
    EXPECT_EQ(gMediaKind, MEDIA_AUDIO);
    ASSERT_NE(gTempoProcessor, nullptr);
    EXPECT_EQ(gTempoProcessor->GetAlgorithm(), int(TEMPO_SOUNDTOUCH));
    EXPECT_FLOAT_EQ(gTempoProcessor->GetTempo(), 0.0f);
    EXPECT_FLOAT_EQ(gTempoProcessor->GetPitch(), 3.0f);
    float freq = Attribute(gOutputStream, BASS_ATTRIB_FREQ);
    EXPECT_TRUE(freq == 0.0f || std::fabs(freq - gSourceSampleRate) < 1.0f) << freq;
    EXPECT_EQ(gDownloadSync, 0u);
    EXPECT_NE(gMetaSync, 0u);
    EXPECT_TRUE(gChapters.empty());
    EXPECT_FLOAT_EQ(Attribute(gOutputStream, BASS_ATTRIB_BUFFER), 1.0f);
    EXPECT_TRUE(gBoxes.empty());

    // A URL with a length is no live stream: tempo and rate apply, and the
    // download sync waits for the whole file.
    std::wstring episode = server.Url("/episode.mp3");
    ReplacePlaylist({episode});
    ASSERT_TRUE(OpenMediaFile(episode.c_str()));
    EXPECT_FALSE(gIsLiveStream);
    ASSERT_NE(gTempoProcessor, nullptr);
    EXPECT_FLOAT_EQ(gTempoProcessor->GetTempo(), 50.0f);
    EXPECT_FLOAT_EQ(gTempoProcessor->GetPitch(), 3.0f);
    EXPECT_FLOAT_EQ(Attribute(gOutputStream, BASS_ATTRIB_FREQ), 1.5f * gSourceSampleRate);
    EXPECT_NE(gDownloadSync, 0u);
    CloseMedia();
}

TEST_F(OpenMedia, FilesPlayThroughTheChosenProcessorWhichMayLeaveTheSourceToUs)
{
    // Every stream the engine decodes (1000 to 384000 Hz, 1 to 8 channels)
    // suits all three processors, so the fallback to SoundTouch is not
    // reachable from a real file; what each choice does with the source is.
    struct Case {
        int algorithm;
        int used;
        bool programOwnsSource;
    } const cases[] = {
        {TEMPO_SOUNDTOUCH, TEMPO_SOUNDTOUCH, false},
        {TEMPO_SPEEDY, TEMPO_SPEEDY, true},
        {TEMPO_SIGNALSMITH, TEMPO_SIGNALSMITH, true},
        {7, TEMPO_SOUNDTOUCH, false},  // an unknown saved value means SoundTouch
    };
    for (const Case& c : cases) {
        gTempoAlgorithm = c.algorithm;
        gTempo = 20.0f;
        ReplacePlaylist({tone_});
        ASSERT_TRUE(OpenMediaFile(tone_.c_str())) << c.algorithm;
        ASSERT_NE(gTempoProcessor, nullptr);
        EXPECT_EQ(gTempoProcessor->GetAlgorithm(), c.used) << c.algorithm;
        EXPECT_FLOAT_EQ(gTempoProcessor->GetTempo(), 20.0f) << c.algorithm;
        EXPECT_EQ(gSourceStream != 0, c.programOwnsSource) << c.algorithm;
        if (c.programOwnsSource) {
            EXPECT_EQ(gTagStream, gSourceStream) << c.algorithm;
        }
        EXPECT_NE(gTagStream, 0u) << c.algorithm;
        EXPECT_EQ(BASS_ChannelIsActive(gOutputStream), DWORD(BASS_ACTIVE_PLAYING)) << c.algorithm;
        EXPECT_EQ(gTempoAlgorithm, c.algorithm) << "the saved choice stays";
    }
    EXPECT_TRUE(gBoxes.empty());
}

// ---- the URL streams of the engine ----

namespace {

void CALLBACK CountDownload(HSYNC, DWORD, DWORD, void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); }

size_t PrivateBytes()
{
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                            sizeof counters);
    return counters.PrivateUsage;
}

double LengthSeconds(DWORD stream)
{
    return BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetLength(stream, BASS_POS_BYTE));
}

}  // namespace

TEST(UrlStreamEngine, DownloadSyncSetAfterTheDownloadEndedStillFires)
{
    velmora::audio::RegisterUrlStreams();
    http_test::Server server;
    ASSERT_TRUE(server.Ready());
    server.Add("/short.mp3", {SilentMp3Frames(2.0)});
    std::string url = Utf8(server.Url("/short.mp3"));
    const DWORD flags = BASS_STREAM_DECODE | BASS_STREAM_STATUS | BASS_SAMPLE_FLOAT;
    HSTREAM stream = BASS_StreamCreateURL(url.c_str(), 0, flags, nullptr, nullptr);
    ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();

    std::atomic<int> first{0}, late{0}, lateRepeating{0};
    ASSERT_NE(BASS_ChannelSetSync(stream, BASS_SYNC_DOWNLOAD | BASS_SYNC_ONETIME, 0, CountDownload, &first), 0u);
    ASSERT_TRUE(WaitFor([&] { return first.load() == 1; }, 10000)) << "the download of a small file ends";

    // Registered once the download is over: each fires once, at once.
    ASSERT_NE(BASS_ChannelSetSync(stream, BASS_SYNC_DOWNLOAD | BASS_SYNC_ONETIME, 0, CountDownload, &late), 0u);
    ASSERT_NE(BASS_ChannelSetSync(stream, BASS_SYNC_DOWNLOAD, 0, CountDownload, &lateRepeating), 0u);
    EXPECT_TRUE(WaitFor([&] { return late.load() == 1 && lateRepeating.load() == 1; }, 5000));
    // Nothing fires twice: a last, repeating sync set now fires once, and
    // once it has, the others have not come again.
    std::atomic<int> marker{0};
    ASSERT_NE(BASS_ChannelSetSync(stream, BASS_SYNC_DOWNLOAD, 0, CountDownload, &marker), 0u);
    EXPECT_TRUE(WaitFor([&] { return marker.load() == 1; }, 5000));
    EXPECT_EQ(first.load(), 1);
    EXPECT_EQ(late.load(), 1);
    EXPECT_EQ(lateRepeating.load(), 1);
    BASS_StreamFree(stream);
}

TEST(UrlStreamEngine, OffsetStartsTheStreamThatFarIntoTheFile)
{
    velmora::audio::RegisterUrlStreams();
    http_test::Server server;
    ASSERT_TRUE(server.Ready());
    const std::string body = SilentMp3Frames(4.0);
    const DWORD half = DWORD(body.size() / 2 / 417 * 417);  // on a frame boundary
    server.Add("/ranged.mp3", {body});
    http_test::Route stubborn{body};
    stubborn.honourRange = false;  // answers 200 with the whole file
    server.Add("/whole.mp3", stubborn);
    const DWORD flags = BASS_STREAM_DECODE | BASS_STREAM_STATUS | BASS_SAMPLE_FLOAT;

    HSTREAM full = BASS_StreamCreateURL(Utf8(server.Url("/ranged.mp3")).c_str(), 0, flags, nullptr, nullptr);
    ASSERT_NE(full, 0u) << BASS_ErrorGetCode();
    double fullSeconds = LengthSeconds(full);
    EXPECT_NEAR(fullSeconds, 4.0, 0.3);
    BASS_StreamFree(full);
    EXPECT_EQ(server.RangesAsked("/ranged.mp3"), (std::vector<std::string>{""})) << "offset 0 asks for no range";

    for (const char* path : {"/ranged.mp3", "/whole.mp3"}) {
        HSTREAM part = BASS_StreamCreateURL(Utf8(server.Url(path)).c_str(), half, flags, nullptr, nullptr);
        ASSERT_NE(part, 0u) << path << " " << BASS_ErrorGetCode();
        EXPECT_NEAR(LengthSeconds(part), fullSeconds / 2, 0.3) << path;
        BASS_StreamFree(part);
        EXPECT_EQ(server.RangesAsked(path).back(), "bytes=" + std::to_string(half) + "-") << path;
    }
}

TEST(UrlStreamEngine, LiveStreamFasterThanRealTimeKeepsPlayingAndBoundedInMemory)
{
    // A station that sends as fast as the connection takes, for ever: the
    // download must wait for the player instead of holding all of it.
    velmora::audio::RegisterUrlStreams();
    http_test::Server server;
    ASSERT_TRUE(server.Ready());
    const std::string frames = SilentMp3Frames(10.0);
    std::atomic<uint64_t> sent{0};
    http_test::Route flood;
    flood.raw = [&](http_test::Sockets& ws, SOCKET client, const std::string&, const std::atomic<bool>& stop) {
        if (!ws.SendAll(client, "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-br: 128\r\n\r\n"))
            return;
        while (!stop && ws.SendAll(client, frames))
            sent += frames.size();
    };
    server.Add("/flood", flood);
    const DWORD flags = BASS_STREAM_DECODE | BASS_STREAM_STATUS | BASS_SAMPLE_FLOAT;
    const size_t before = PrivateBytes();
    HSTREAM stream = BASS_StreamCreateURL(Utf8(server.Url("/flood")).c_str(), 0, flags, nullptr, nullptr);
    ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();

    // Thirty seconds of sound come out at once; the reader never waits, so
    // a zero-length read is only a buffer running dry.
    std::vector<float> block(44100 * 2);
    double decoded = 0.0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (decoded < 30.0 && std::chrono::steady_clock::now() < deadline) {
        DWORD got = BASS_ChannelGetData(stream, block.data(), DWORD(block.size() * sizeof(float)) | BASS_DATA_FLOAT);
        if (got == DWORD(-1))
            break;
        decoded += got / sizeof(float) / 2 / 44100.0;
        if (got == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(decoded, 30.0) << "decoded in 20 s of a stream that was all there";
    // Memory holds the network buffer (5 s, 80 KB), the half megabyte kept
    // behind the decoder and the decoder's own: not what the server sent.
    EXPECT_LT(double(PrivateBytes()) - double(before), 48.0 * 1048576.0)
        << "server sent " << sent.load() / 1048576.0 << " MiB";
    BASS_StreamFree(stream);
}

TEST(UrlStreamEngine, ADecoderThatCaughtUpWithAStationWaitsForFramesNotASliver)
{
    // The decoder reads a station through this byte stream; handed the few
    // bytes left before the end of what has arrived, the media source takes
    // them for the end of the stream and the station stops.
    using velmora::audio::url::NetBuffer;
    NetBuffer buffer;
    const std::string arrived(10000, 'a'), more(8000, 'b');
    buffer.Append(arrived.data(), arrived.size());
    IMFByteStream* stream = velmora::audio::url::CreateNetByteStream(&buffer, -1, 0, nullptr);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->SetCurrentPosition(arrived.size() - 100), S_OK);
    std::vector<BYTE> out(65536);
    ULONG got = 0;
    HRESULT status = E_FAIL;
    std::thread decoder([&] { status = stream->Read(out.data(), ULONG(out.size()), &got); });
    // Returns once the decoder waits for bytes beyond those (the download
    // may then go past its limit), or once it has read up to their end.
    ASSERT_TRUE(buffer.WaitForRoom(1));
    buffer.Append(more.data(), more.size());
    decoder.join();
    EXPECT_EQ(status, S_OK);
    EXPECT_EQ(got, 100 + more.size()) << "the read waited for what came next";

    // The station's real end still gives its last bytes, then the end.
    ASSERT_EQ(stream->SetCurrentPosition(arrived.size() + more.size() - 10), S_OK);
    buffer.Finish(false);
    EXPECT_EQ(stream->Read(out.data(), ULONG(out.size()), &got), S_OK);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(stream->Read(out.data(), ULONG(out.size()), &got), S_OK);
    EXPECT_EQ(got, 0u);
    stream->Release();
}

TEST(UrlStreamEngine, AStationOpensOnWhatHasArrived)
{
    // A station whose network then falls behind, to a quarter of real
    // time: the open reads what has come and plays it, never waiting for
    // all it may probe (a minute of such a network).
    velmora::audio::RegisterUrlStreams();
    http_test::Server server;
    ASSERT_TRUE(server.Ready());
    const std::string frames = SilentMp3Frames(4.0);
    server.Add("/behind", http_test::Raw([&](http_test::Sockets& ws, SOCKET client, const std::string&,
                                             const std::atomic<bool>& stop) {
                   if (!ws.SendAll(client, "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-br: 128\r\n\r\n") ||
                       !ws.SendAll(client, frames))
                       return;
                   for (size_t at = 0; !stop; at %= frames.size()) {
                       std::string piece = frames.substr(at, 1024);
                       if (!ws.SendAll(client, piece))
                           return;
                       at += piece.size();
                       Sleep(250);
                   }
               }));
    HSTREAM stream = BASS_StreamCreateURL(Utf8(server.Url("/behind")).c_str(), 0,
                                          BASS_STREAM_DECODE | BASS_STREAM_STATUS | BASS_SAMPLE_FLOAT, nullptr,
                                          nullptr);
    ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
    // It plays what arrived (the decoder starts on its own thread).
    std::vector<float> block(4096);
    DWORD got = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (got == 0 && std::chrono::steady_clock::now() < deadline) {
        got = BASS_ChannelGetData(stream, block.data(), DWORD(block.size() * sizeof(float)) | BASS_DATA_FLOAT);
        if (got == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(got > 0 && got != DWORD(-1)) << got;
    BASS_StreamFree(stream);
}
