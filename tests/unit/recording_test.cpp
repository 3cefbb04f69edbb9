// uses: desktop_and_sink
// Recording through the player: names from the template (English and French
// tokens, folders with and without a trailing backslash, never over an
// existing file), what R says in each state, recordings of real files at a
// changed tempo, the WAV fallback when an add-on is missing (this test has
// none in its lib folder), the end of a recording with its stream, a full
// disk, a disk that stalls (also while the recording is stopped), and a
// name the file system refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "audio_test_support.h"
#include "foundation/settings.h"
#include "platform/audio/encoder.h"
#include "playback/effects/effect_params.h"
#include "playback/recording.h"
#include "player_test_support.h"
#include "shell/app_messages.h"

using namespace player_test;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);

// One message box the player would have shown, caught by the hook so a test can check its text and
// icon flags without a dialog waiting for a click.
struct Box {
    std::wstring text;
    UINT flags = 0;
};
// Every box caught since the last clear; SetUp and the fallback loop clear it, so each count is
// for one case only.
std::vector<Box> gBoxes;
// Hook that SetUp installs: it keeps the box and answers IDOK, as if the user had pressed OK, so
// the player goes on as after a real box.
int RecordBox(const std::wstring& text, UINT flags)
{
    gBoxes.push_back({text, flags});
    return IDOK;
}

// The local year as text, what the {year} token gives, so the expected file names can be built the
// same way.
std::wstring Year()
{
    time_t now = time(nullptr);
    tm local{};
    // tm_year counts years since 1900, hence the 1900 added below.
    localtime_s(&local, &now);
    return std::to_wstring(1900 + local.tm_year);
}

using test_files::FilesIn;

// Deletes each file FilesIn lists, then creates the folder; on a first run the folder is missing
// and gets created, and when it already exists CreateDirectoryW just fails and the result is
// ignored.
void EmptyFolder(const std::wstring& folder)
{
    for (const auto& name : FilesIn(folder))
        DeleteFileW((folder + L"\\" + name).c_str());
    CreateDirectoryW(folder.c_str(), nullptr);
}

// 16-bit stereo WAV of a 1 kHz tone.
std::string ToneWav(double seconds)
{
    const int rate = 44100;
    // The count is truncated to whole frames: 6.0 seconds gives 264600 frames.
    const uint32_t frames = uint32_t(seconds * rate);
    std::string data;
    // Four bytes a frame: two channels of 16-bit samples.
    data.reserve(frames * 4);
    for (uint32_t i = 0; i < frames; ++i) {
        // Sample i has phase 2π·1000·i/44100, so one period spans 44.1 samples; the amplitude
        // 12000 stays well inside the 16-bit range, and the left and right samples are the same
        // value.
        int16_t v = int16_t(std::lrint(12000.0 * std::sin(2 * audio_test::kPi * 1000.0 * i / rate)));
        data += Le16(uint16_t(v)) + Le16(uint16_t(v));
    }
    // The fmt fields in WAV order: format tag 1 (PCM), 2 channels, sample rate, byte rate 44100·4
    // = 176400, block align 4, 16 bits a sample.
    std::string fmt = Le16(1) + Le16(2) + Le32(rate) + Le32(rate * 4) + Le16(4) + Le16(16);
    // The data size is the sample bytes: 6 seconds gives 1058400.
    std::string body = "WAVE" + std::string("fmt ") + Le32(16) + fmt + "data" + Le32(uint32_t(data.size())) + data;
    // The RIFF size counts everything after itself; the header before the samples comes to 44
    // bytes (RIFF, size, WAVE, fmt, its size, 16 fmt bytes, data, its size).
    return "RIFF" + Le32(uint32_t(body.size())) + body;
}

// What DecodeRecording learned; opened stays false when BASS could not open the file, and then
// every other field stays zero.
struct Decoded {
    bool opened = false;
    int rate = 0;
    double seconds = 0;
    double hz = 0;
};

// Opens the file as a decode-only float stream, pulls all of it, keeps the first channel of each
// frame, and derives the length from that sample count and the frequency from zero crossings.
Decoded DecodeRecording(const std::wstring& path)
{
    Decoded d;
    HSTREAM h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE);
    if (!h)
        return d;
    BASS_CHANNELINFO info{};
    BASS_ChannelGetInfo(h, &info);
    // Room for 8192 frames of every channel, interleaved.
    std::vector<float> left, buf(8192 * info.chans);
    for (;;) {
        // The length is in bytes, four to a float; BASS returns DWORD(-1) at the end of the stream
        // or on an error, which ends the loop.
        DWORD got = BASS_ChannelGetData(h, buf.data(), DWORD(buf.size() * 4) | BASS_DATA_FLOAT);
        if (got == DWORD(-1))
            break;
        // got/4 floats, stepping one frame at a time to take the left sample: 65536 bytes of
        // stereo are 16384 floats and give 8192 left samples.
        for (size_t i = 0; i < got / 4; i += info.chans)
            left.push_back(buf[i]);
    }
    BASS_StreamFree(h);
    d.opened = true;
    d.rate = int(info.freq);
    // Length in seconds is left samples over the rate: 132300 samples at 44100 Hz give 3.0.
    d.seconds = double(left.size()) / info.freq;
    d.hz = audio_test::ZeroCrossingHz(left, d.rate);
    return d;
}

// SetUpTestSuite writes the two tones once for the suite; SetUp resets the recording settings and
// the box hook before each test; TearDown stops any recording and clears the encoder test
// switches, so a test that fails halfway leaves no recording, limit or stall to the next.
class Recording : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The 6-second tone is played to its end; the 40-second one keeps playing while a test
        // waits on the recording.
        tone_ = WriteFixture(L"rec_tone.wav", ToneWav(6.0));
        longTone_ = WriteFixture(L"rec_long.wav", ToneWav(40.0));
    }
    void SetUp() override
    {
        SetUiLanguage("en");
        folder_ = TestFolder() + L"recordings";
        EmptyFolder(folder_);
        gRecordingPath = folder_;
        gRecordingTemplate = L"take";
        // Format 0 gives .wav, as TemplateTokensBecomeConversions shows.
        gRecordingFormat = 0;
        gRecordingBitrate = 192;
        // A tempo of 100 is twice as fast in the tempo test, so 0 here leaves the speed unchanged.
        gTempo = 0.0f;
        gBoxes.clear();
        SetPlayerMessageBoxHook(RecordBox);
    }
    void TearDown() override
    {
        // The recording is stopped before the media is closed and the switches are reset, so
        // nothing is still recording when the next test starts.
        StopRecording();
        velmora::audio::SetEncoderFileLimitForTests(0);
        velmora::audio::SetEncoderWritesStalledForTests(false);
        SetPlayerMessageBoxHook(SwallowBox);
        SetUiLanguage("en");
        gTempo = 0.0f;
        CloseMedia();
    }
    // Static, so the fixture files are written once and shared by every test of the suite.
    static std::wstring tone_, longTone_;
    std::wstring folder_;
};
std::wstring Recording::tone_, Recording::longTone_;

}  // namespace

// English tokens and French ones, {année} with its accent and {annee} without, become the same
// conversions; {sec} and {second} both give %S. A token in other case such as {Year}, an unknown
// one like {weekday}, and a % already in the template stay as written, and doubled braces keep
// their outer pair around the converted token.
TEST_F(Recording, TemplateTokensBecomeConversions)
{
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"{ann\u00E9e}-{mois}-{jour}_{heure}-{minute}-{seconde}", L"%Y-%m-%d_%H-%M-%S"},
        {L"rec {year}{month}{day} {hour}h{min}", L"rec %Y%m%d %Hh%M"},
        {L"{annee}{sec}{second}", L"%Y%S%S"},
        {L"{day}{day}", L"%d%d"},
        {L"{Year} {weekday} %j", L"{Year} {weekday} %j"},
        {L"{{year}}", L"{%Y}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandRecordingTemplate(c.in), c.out) << Utf8(c.in);

    // The format picks the extension: 0 wav, 1 mp3, 2 ogg, 3 flac. An unknown format such as 7
    // gives wav, and a fallback gives wav whatever the format.
    gRecordingTemplate = L"{year}";
    struct Name {
        int format;
        bool fallback;
        std::wstring name;
    } names[] = {{0, false, Year() + L".wav"},  {1, false, Year() + L".mp3"}, {2, false, Year() + L".ogg"},
                 {3, false, Year() + L".flac"}, {7, false, Year() + L".wav"}, {1, true, Year() + L".wav"}};
    for (const Name& n : names) {
        gRecordingFormat = n.format;
        EXPECT_EQ(BuildRecordingFileName(n.fallback), n.name) << n.format;
    }
    // A '%' the C library does not know stays a character instead of
    // stopping the program.
    gRecordingFormat = 0;
    // '% ' and %Q are not conversions the C library knows, so they stay as they are, while {year}
    // still becomes the year.
    gRecordingTemplate = L"speed 100% %Q {year}";
    EXPECT_EQ(BuildRecordingFileName(), L"speed 100% %Q " + Year() + L".wav");
}

// While the name is free it comes back unchanged; otherwise " (n)" goes before the extension,
// counting from 2, and the first n whose file does not exist is taken.
TEST_F(Recording, AnExistingNameGetsANumber)
{
    std::wstring base = folder_ + L"\\take.wav";
    EXPECT_EQ(FreeRecordingPath(base), base);
    WriteFixture(L"recordings\\take.wav", "x");
    EXPECT_EQ(FreeRecordingPath(base), folder_ + L"\\take (2).wav");
    WriteFixture(L"recordings\\take (2).wav", "x");
    EXPECT_EQ(FreeRecordingPath(base), folder_ + L"\\take (3).wav");
    // A dot in a folder name is no extension.
    CreateDirectoryW((folder_ + L"\\a.b").c_str(), nullptr);
    // "take" has no extension, so the number goes at the end of the name and not before ".b" in
    // the folder.
    WriteFixture(L"recordings\\a.b\\take", "x");
    EXPECT_EQ(FreeRecordingPath(folder_ + L"\\a.b\\take"), folder_ + L"\\a.b\\take (2)");
}

TEST_F(Recording, NothingToRecordWithoutAPlayedStream)
{
    EXPECT_EQ(HeardOne(ToggleRecording), "Nothing to record");
    // A video playing in the video engine leaves the player no stream.
    gMediaKind = MEDIA_VIDEO;
    // With no stream the recorder only announces; no flag is set and no file is made.
    EXPECT_EQ(HeardOne(ToggleRecording), "Nothing to record");
    gMediaKind = MEDIA_NONE;
    EXPECT_FALSE(gRecording);
    EXPECT_TRUE(FilesIn(folder_).empty());
}

// One case writes to a folder without a trailing backslash, the other to one with it; both must
// give one file in the same folder. The 6-second tone at double tempo must record about 3 seconds
// at 44100 Hz and still near 1000 Hz, since the tempo changes speed and not pitch.
TEST_F(Recording, DoubleTempoRecordsHalfTheLengthAtThePitch)
{
    struct Case {
        const char* what;
        int format;
        const wchar_t* folder;  // relative to the test folder
        const wchar_t* file;
    } cases[] = {
        {"WAV, folder without trailing backslash", 0, L"recordings", L"take.wav"},
        {"FLAC, folder with trailing backslash", 3, L"recordings\\", L"take.flac"},
    };
    for (const Case& c : cases) {
        EmptyFolder(folder_);
        gRecordingPath = TestFolder() + c.folder;
        gRecordingFormat = c.format;
        gTempo = 100.0f;  // twice as fast, the same pitch
        ASSERT_TRUE(PlayOnly(tone_, false));
        // The recording starts before StartPlayback, so it holds the tone from its first sample,
        // which the 3-second length check needs.
        EXPECT_EQ(HeardOne(ToggleRecording), "Recording started") << c.what;
        EXPECT_TRUE(gRecording);
        StartPlayback();
        // BASS reports the output stream stopped once the tone has played to its end; the wait
        // allows up to 15 seconds.
        ASSERT_TRUE(WaitFor([] { return BASS_ChannelIsActive(gOutputStream) == BASS_ACTIVE_STOPPED; }, 15000));
        EXPECT_EQ(HeardOne(ToggleRecording), "Recording stopped") << c.what;
        EXPECT_FALSE(gRecording);
        ASSERT_EQ(FilesIn(folder_), std::vector<std::wstring>{c.file}) << c.what;
        Decoded d = DecodeRecording(folder_ + L"\\" + c.file);
        ASSERT_TRUE(d.opened) << c.what;
        EXPECT_EQ(d.rate, 44100) << c.what;
        EXPECT_NEAR(d.seconds, 3.0, 0.3) << c.what;
        EXPECT_NEAR(d.hz, 1000.0, 10.0) << c.what;
        CloseMedia();
    }
}

// The lib folder of this test has no add-ons, so MP3 (1) and OGG (2) each fail to start. Each must
// give exactly one warning box with its text, go on recording, and write take.wav.
TEST_F(Recording, MissingAddOnFallsBackToWav)
{
    struct Case {
        int format;
        const wchar_t* box;
    } cases[] = {
        {1, L"MP3 encoding failed.\nFalling back to WAV format."},
        {2, L"OGG encoding failed.\nFalling back to WAV format."},
    };
    for (const Case& c : cases) {
        EmptyFolder(folder_);
        gBoxes.clear();
        gRecordingFormat = c.format;
        ASSERT_TRUE(PlayOnly(longTone_, true));
        EXPECT_EQ(HeardOne(ToggleRecording), "Recording started");
        ASSERT_EQ(gBoxes.size(), 1u);
        EXPECT_EQ(gBoxes[0].text, c.box);
        EXPECT_EQ(gBoxes[0].flags, UINT(MB_ICONWARNING));
        // More than a second of playback, so the WAV holds more than the 0.5 seconds checked
        // below.
        ASSERT_TRUE(WaitFor([] { return GetPlaybackPosition() > 1.0; }, 10000));
        ToggleRecording();
        ASSERT_EQ(FilesIn(folder_), std::vector<std::wstring>{L"take.wav"});
        Decoded d = DecodeRecording(folder_ + L"\\take.wav");
        EXPECT_TRUE(d.opened);
        EXPECT_GT(d.seconds, 0.5);
        CloseMedia();
    }
}

TEST_F(Recording, EndsWithItsStreamAndNeverOverwrites)
{
    ASSERT_TRUE(PlayOnly(longTone_, true));
    ASSERT_EQ(HeardOne(ToggleRecording), "Recording started");
    // The first encoder's handle, kept to check after the stream is gone that this encoder has
    // stopped.
    DWORD first = gRecordingEncoder;
    ASSERT_TRUE(WaitFor([] { return GetPlaybackPosition() > 0.5; }, 10000));
    // A new item frees the recorded stream: the recording ends with it.
    EXPECT_EQ(HeardOne([&] { ASSERT_TRUE(PlayOnly(tone_, true)); }), "Recording stopped");
    // Loading another item frees the stream being recorded; the recording must end by itself,
    // announce it, and clear the encoder handle.
    EXPECT_FALSE(gRecording);
    EXPECT_EQ(gRecordingEncoder, 0u);
    EXPECT_FALSE(velmora::audio::IsEncoderRunning(first));
    // The next R starts a new recording beside the first file.
    EXPECT_EQ(HeardOne(ToggleRecording), "Recording started");
    // The second recording must not overwrite take.wav, so it goes to "take (2).wav", and both
    // files must decode.
    EXPECT_TRUE(gRecording);
    ASSERT_TRUE(WaitFor([] { return GetPlaybackPosition() > 0.5; }, 10000));
    ToggleRecording();
    EXPECT_EQ(FilesIn(folder_), (std::vector<std::wstring>{L"take (2).wav", L"take.wav"}));
    for (const auto& name : FilesIn(folder_))
        EXPECT_TRUE(DecodeRecording(folder_ + L"\\" + name).opened) << Utf8(name);
}

TEST_F(Recording, AFullDiskStopsWithAnErrorAndAPlayableFile)
{
    velmora::audio::SetEncoderFileLimitForTests(150000);
    ASSERT_TRUE(PlayOnly(longTone_, true));
    ASSERT_EQ(HeardOne(ToggleRecording), "Recording started");
    // The number of announcements so far, so only those made after the start are compared.
    const size_t before = SaidSoFar().size();
    ASSERT_TRUE(WaitFor([] { return !gRecording; }, 15000));
    Heard([] {});
    std::vector<std::string> all = SaidSoFar();
    std::vector<std::string> said(all.begin() + long(before), all.end());
    EXPECT_EQ(said, std::vector<std::string>{"Recording stopped: the file cannot be written, the disk may be full"});
    EXPECT_EQ(gRecordingEncoder, 0u);
    Decoded d = DecodeRecording(folder_ + L"\\take.wav");
    ASSERT_TRUE(d.opened);
    // Whole blocks only, as many as the limit held.
    EXPECT_LE(d.seconds, (150000.0 - 44) / (44100 * 4));
    // The 150000-byte limit less the 44-byte header, over 176400 bytes a second, is at most about
    // 0.850 seconds; more than 0.6 seconds shows the blocks written before the limit were kept.
    EXPECT_GT(d.seconds, 0.6);
    EXPECT_NEAR(d.hz, 1000.0, 10.0);
}

// Returns 0 when the attributes cannot be read, such as before the file exists; the high and low
// 32-bit halves are joined into one size.
uint64_t FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA a{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a))
        return 0;
    return (uint64_t(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

TEST_F(Recording, ADiskThatStallsPastTheEncodersRoomLosesAudioAndSaysSo)
{
    ASSERT_TRUE(PlayOnly(longTone_, true));
    const double startedAt = GetPlaybackPosition();
    ASSERT_EQ(HeardOne(ToggleRecording), "Recording started");
    const DWORD encoder = gRecordingEncoder;
    const std::wstring file = folder_ + L"\\take.wav";
    // 44100 frames of four bytes: 176400 bytes for each second written to the WAV.
    constexpr uint64_t kBytesPerSecond = 44100 * 4;

    // The encoder holds four seconds; a disk that stalls longer loses the
    // rest, block after block, with one word.
    const size_t before = SaidSoFar().size();
    // While writes stall, the first new announcement is the notice of lost audio; the
    // dropped-frame count must then grow again, so frames keep being lost, a block after a block,
    // after that single notice.
    velmora::audio::SetEncoderWritesStalledForTests(true);
    ASSERT_TRUE(WaitFor([&] { return SaidSoFar().size() > before; }, 15000));
    const uint64_t dropped = velmora::audio::EncoderDroppedFrames(encoder);
    ASSERT_TRUE(WaitFor([&] { return velmora::audio::EncoderDroppedFrames(encoder) > dropped; }, 10000));
    velmora::audio::SetEncoderWritesStalledForTests(false);
    // The disk back: what the encoder held is written, then new sound.
    const uint64_t size = FileSize(file);
    // Once writes resume the file must grow by more than 4.5 seconds, 793800 bytes: the four
    // seconds the encoder held, then new sound.
    ASSERT_TRUE(WaitFor([&] { return FileSize(file) > size + 4 * kBytesPerSecond + kBytesPerSecond / 2; }, 10000));
    std::vector<std::string> all = SaidSoFar();
    EXPECT_EQ(std::vector<std::string>(all.begin() + long(before), all.end()),
              std::vector<std::string>{"Recording is losing audio: the disk is too slow"});
    EXPECT_TRUE(gRecording);

    // The notice as the main window gets it, in French; one of an encoder
    // that is no longer recording says nothing.
    SetUiLanguage("fr");
    // The notice goes to the main window with the encoder handle as wParam; one carrying another
    // handle, encoder + 1, must say nothing, in any language.
    auto notice = [](DWORD from) {
        LRESULT result = 0;
        HandleAppMessage(gMainWindow, MSG_RECORDING_LOSING_AUDIO, from, 0, &result);
    };
    EXPECT_EQ(HeardOne([&] { notice(encoder); }), "L'enregistrement perd du son : le disque est trop lent");
    EXPECT_EQ(HeardOne([&] { notice(encoder + 1); }), "");
    SetUiLanguage("en");

    const double playedTo = GetPlaybackPosition();
    const uint64_t lost = velmora::audio::EncoderDroppedFrames(encoder);
    EXPECT_EQ(HeardOne(ToggleRecording), "Recording stopped");
    // The file holds all the rest, whole.
    Decoded d = DecodeRecording(file);
    ASSERT_TRUE(d.opened);
    EXPECT_GT(lost, 0u);
    // The file must equal the span played since the start less the lost frames at 44100 a second,
    // within 0.5: 20 seconds played with 220500 frames lost gives 15.
    EXPECT_NEAR(d.seconds, playedTo - startedAt - double(lost) / 44100.0, 0.5);
    EXPECT_NEAR(d.hz, 1000.0, 10.0);
}

TEST_F(Recording, StoppingWhileTheDiskStallsAnswersAtOnceAndTheFileIsFinishedLater)
{
    ASSERT_TRUE(PlayOnly(longTone_, true));
    ASSERT_EQ(HeardOne(ToggleRecording), "Recording started");
    const DWORD encoder = gRecordingEncoder;
    const std::wstring file = folder_ + L"\\take.wav";
    // Two seconds on the disk before it stalls: all of them stay.
    ASSERT_TRUE(WaitFor([&] { return FileSize(file) > 2 * 44100 * 4; }, 10000));

    std::string said;
    EXPECT_TRUE(audio_test::ReturnsWhileTheDiskStalls([&] { said = HeardOne(ToggleRecording); }))
        << "R waited for the disk";
    EXPECT_EQ(said, "Recording stopped");
    EXPECT_FALSE(gRecording);

    // The disk back, the writer completes the file and tells its end, which
    // says nothing more: the user heard the stop.
    velmora::audio::SetEncoderWritesStalledForTests(false);
    // PeekMessageW with PM_REMOVE takes the end message from the queue, so it can be dispatched by
    // hand and checked to say nothing.
    MSG ended{};
    ASSERT_TRUE(audio_test::WaitFor(
        [&] { return PeekMessageW(&ended, gMainWindow, MSG_RECORDING_ENDED, MSG_RECORDING_ENDED, PM_REMOVE) != FALSE; },
        10000));
    // The end message carries the encoder handle as wParam.
    EXPECT_EQ(ended.wParam, encoder);
    EXPECT_EQ(HeardOne([&] { DispatchMessageW(&ended); }), "");
    Decoded d = DecodeRecording(file);
    ASSERT_TRUE(d.opened);
    // More than one second must survive, out of the more than two seconds on disk before the
    // stall.
    EXPECT_GT(d.seconds, 1.0);
    EXPECT_NEAR(d.hz, 1000.0, 10.0);
}

TEST_F(Recording, ANameTheFileSystemRefusesShowsTheError)
{
    // ':', '*' and '?' are not allowed in Windows file names, so creating the file fails: nothing
    // is announced, one error box gives the code, and no recording runs.
    gRecordingTemplate = L"a:b*?";
    ASSERT_TRUE(PlayOnly(tone_, false));
    EXPECT_EQ(HeardOne(ToggleRecording), "");
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].text, L"Failed to start recording (error 33)");
    EXPECT_EQ(gBoxes[0].flags, UINT(MB_ICONERROR));
    EXPECT_FALSE(gRecording);
}
