// uses: desktop_and_sink
// Engine start-up and shutdown as the program does them: device choice and
// fallback, the failure box, plug-ins and their report, options, shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "../dsp/midi_test_files.h"
#include "audio_test_support.h"
#include "foundation/settings.h"
#include "platform/audio/audio_library.h"
#include "playback/engine_startup.h"
#include "playback/output_devices.h"
#include "playback/player_streams.h"

using namespace audio_test;
using test_files::WriteBytes;

namespace {

// Gives the name of BASS device n, turned from the ANSI code page into a wide string. It returns
// empty when the device does not exist or has no name, so callers can test for a missing endpoint
// with empty().
std::wstring EndpointName(DWORD n)
{
    BASS_DEVICEINFO info;
    if (!BASS_GetDeviceInfo(n, &info) || !info.name)
        return {};
    // A first call with no buffer gives the length including the terminating null. For example,
    // "Speakers" gives 9.
    int len = MultiByteToWideChar(CP_ACP, 0, info.name, -1, nullptr, 0);
    std::wstring w(size_t(len), L'\0');
    MultiByteToWideChar(CP_ACP, 0, info.name, -1, w.data(), len);
    // Drops the null that the length counted, so "Speakers" ends up 8 characters long and compares
    // equal to a plain wide string.
    w.resize(size_t(len - 1));
    return w;
}

// Watches for the process's message box, records its text and closes it.
class BoxWatcher {
public:
    // The polling thread starts in the constructor, so a watcher must be created before the call
    // that may show the box. It looks up to 1000 times, 10 ms apart, which is about ten seconds,
    // and it stops at the first box that belongs to this process.
    BoxWatcher()
    {
        thread_ = std::thread([this] {
            for (int i = 0; i < 1000 && !stop_; ++i) {
                // "#32770" is the window class of dialog boxes, message boxes included. The
                // process check below skips boxes from other programs.
                HWND box = FindWindowW(L"#32770", nullptr);
                if (box) {
                    DWORD pid = 0;
                    GetWindowThreadProcessId(box, &pid);
                    if (pid == GetCurrentProcessId()) {
                        wchar_t caption[256] = {}, text[512] = {};
                        GetWindowTextW(box, caption, 256);
                        // In a message box, the text label is the static control with id 0xFFFF.
                        // The caption alone would not hold the message.
                        HWND label = GetDlgItem(box, 0xFFFF);
                        if (label)
                            GetWindowTextW(label, text, 512);
                        caption_ = caption;
                        text_ = text;
                        seen_ = true;
                        // Posting IDOK rather than sending it closes the box without blocking this
                        // thread, and lets the modal call that showed it return.
                        PostMessageW(box, WM_COMMAND, IDOK, 0);
                        return;
                    }
                }
                Sleep(10);
            }
        });
    }
    // Setting stop_ ends the loop at its next check, at most one 10 ms sleep later. The join means
    // the destructor waits for that.
    ~BoxWatcher()
    {
        stop_ = true;
        thread_.join();
    }
    bool seen() const { return seen_; }
    std::wstring text() const { return text_; }

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> seen_{false};
    std::wstring caption_, text_;
};

// The report expected when none of the twelve plug-ins loads, with the failed ones named in this
// order.
const wchar_t kAllFailed[] =
    L"Loaded: (none)\nFailed: bassflac.dll, bassopus.dll, basswma.dll, basswv.dll, bassape.dll, "
    L"bassalac.dll, bassmidi.dll, basscd.dll, bassdsd.dll, basshls.dll, bassmix.dll, bass_aac.dll";

}  // namespace

// FindDeviceByName needs the whole name to match exactly, case included. It returns -1 when
// nothing matches, and an empty name matches nothing.
TEST(AudioStartup, SavedDeviceIsFoundByExactName)
{
    std::wstring first = EndpointName(1);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(FindDeviceByName(first), 1);
    EXPECT_EQ(FindDeviceByName(L""), -1);
    std::wstring other = first;
    // Flips the case of the first character, so this name differs from the endpoint's only in
    // case.
    other[0] = wchar_t(iswupper(other[0]) ? towlower(other[0]) : towupper(other[0]));
    EXPECT_EQ(FindDeviceByName(other), -1) << "case matters";
    EXPECT_EQ(FindDeviceByName(first + L"x"), -1);
}

TEST(AudioStartup, StartsOnTheSavedDeviceAndReportsEveryPluginHonestly)
{
    // A plug-in file in lib and beside the executable: not one of ours, so it
    // is reported as failed rather than pretended loaded.
    CreateDirectoryW(TestPath(L"lib").c_str(), nullptr);
    WriteBytes(TestPath(L"lib\\bassflac.dll"), "MZ");
    WriteBytes(TestPath(L"bassflac.dll"), "MZ");
    // The saved name is device 1's, so start-up must pick that device by name. The buffer and
    // update period set here must come back from BASS_GetConfig.
    gDeviceName = EndpointName(1);
    gBufferSizeMs = 300;
    gUpdatePeriodMs = 20;
    ASSERT_TRUE(InitAudioEngine(nullptr));
    EXPECT_EQ(gCurrentDevice, 1);
    EXPECT_EQ(gDeviceName, EndpointName(1));
    BASS_DEVICEINFO info;
    ASSERT_TRUE(BASS_GetDeviceInfo(1, &info));
    EXPECT_TRUE(info.flags & BASS_DEVICE_INIT);
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_BUFFER), 300u);
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_UPDATEPERIOD), 20u);
    // The volume curve and network values are not set by this test, so start-up itself must apply
    // them.
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_CURVE_VOL), 1u);
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_NET_TIMEOUT), 30000u);
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_NET_BUFFER), 10000u);
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_NET_PREBUF), 50u);
    EXPECT_EQ(gSoundFont, 0u) << "empty SoundFont setting";
    EXPECT_EQ(gLoadedPlugins.size(), 0u);
    EXPECT_EQ(gFailedPlugins.size(), 12u);
    EXPECT_EQ(FormatPluginReport(), kAllFailed);
    ShutdownAudioEngine();
    // Loading twice does not list anything twice.
    LoadAudioPlugins();
    EXPECT_EQ(FormatPluginReport(), kAllFailed);
}

// The [MIDI] font becomes the default of every MIDI stream; a file that is
// not a SoundFont leaves none, and says nothing.
TEST(AudioStartup, TheConfiguredSoundFontIsTheDefaultOfMidiStreams)
{
    ASSERT_TRUE(WriteBytes(TestPath(L"start.sf2"), midi_test::SineFont()));
    ASSERT_TRUE(WriteBytes(TestPath(L"notafont.sf2"), "this is a text file"));
    midi_test::Track t;
    t.On(0, 0, 69, 100).Off(480, 0, 69).End();
    ASSERT_TRUE(WriteBytes(TestPath(L"start.mid"), midi_test::Smf(0, 480, {t})));
    const std::wstring mid = TestPath(L"start.mid");
    // A decoding float stream needs no output playing, so the test only checks whether BASS can
    // open the MIDI file.
    constexpr DWORD kDecode = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE;
    struct Case {
        const wchar_t* font;
        bool loaded;
    } cases[] = {{L"start.sf2", true}, {L"notafont.sf2", false}, {L"absent.sf2", false}, {L"start.sf2", true}};
    for (const Case& c : cases) {
        gSoundFontPath = TestPath(c.font);
        gMidiMaxVoices = 64;
        // The watcher is created before start-up, so a box shown for a bad font would be seen.
        // After shutdown the test expects none.
        BoxWatcher watch;
        ASSERT_TRUE(InitAudioEngine(nullptr));
        EXPECT_EQ(gSoundFont != 0, c.loaded) << c.font;
        EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_MIDI_VOICES), 64u);
        DWORD h = BASS_StreamCreateFile(FALSE, mid.c_str(), 0, 0, kDecode);
        EXPECT_EQ(h != 0, c.loaded) << c.font;
        if (!c.loaded) {
            // Without a default SoundFont, BASS refuses the MIDI file with a codec error.
            EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_CODEC);
        }
        if (h)
            BASS_StreamFree(h);
        ShutdownAudioEngine();
        EXPECT_FALSE(watch.seen()) << c.font;
    }
    // Puts back an empty font path and 128 voices for the tests that follow.
    gSoundFontPath.clear();
    gMidiMaxVoices = 128;
}

TEST(AudioStartup, AVanishedSavedDeviceFallsBackToTheDefaultAndIsForgotten)
{
    gDeviceName = L"Speakers that were unplugged last week";
    ASSERT_TRUE(InitAudioEngine(nullptr));
    // -1 means the default device. The unknown saved name is also cleared, so it is not tried
    // again.
    EXPECT_EQ(gCurrentDevice, -1);
    EXPECT_TRUE(gDeviceName.empty());
    ShutdownAudioEngine();
}

TEST(AudioStartup, WhenNoDeviceOpensTheUserIsToldAndStartFails)
{
    // Make the saved device fail by holding the engine open on "No sound":
    // then every BASS_Init fails, and with a saved name the box comes from
    // the second attempt.
    ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
    // With a saved name, start-up tries that device first and then the default. Both fail because
    // BASS is already initialised on device 0.
    gDeviceName = EndpointName(1);
    {
        BoxWatcher watch;
        // The box is shown on this thread and blocks it until the watcher posts IDOK.
        // InitAudioEngine then returns false.
        EXPECT_FALSE(InitAudioEngine(nullptr));
        ASSERT_TRUE(WaitFor([&] { return watch.seen(); }, 3000));
        EXPECT_EQ(watch.text(), L"Failed to initialize BASS audio library.");
    }
    // With no saved name, only the default is tried, and the same message comes from that single
    // attempt.
    gDeviceName.clear();
    {
        BoxWatcher watch;
        EXPECT_FALSE(InitAudioEngine(nullptr));
        ASSERT_TRUE(WaitFor([&] { return watch.seen(); }, 3000));
        EXPECT_EQ(watch.text(), L"Failed to initialize BASS audio library.");
    }
    // Releases the init made at the start of the test, so the next test can initialise BASS.
    BASS_Free();
}

namespace {
// A stream procedure that fills each request with zeros and returns its full length, so the stream
// never reaches an end.
DWORD CALLBACK Silence(HSTREAM, void* buffer, DWORD length, void*)
{
    memset(buffer, 0, length);
    return length;
}
}  // namespace

TEST(AudioStartup, ShutdownFreesTheStreamsAndTheEngine)
{
    gDeviceName.clear();
    ASSERT_TRUE(InitAudioEngine(nullptr));
    // The output stream plays while the source stream only decodes. The tag stream shares the
    // source's handle, and after shutdown all three globals must be zero.
    gOutputStream = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT, Silence, nullptr);
    gSourceStream = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, Silence, nullptr);
    gTagStream = gSourceStream;
    gSourceBitrate = 128;
    ASSERT_TRUE(gOutputStream && gSourceStream);
    ASSERT_TRUE(BASS_ChannelPlay(gOutputStream, FALSE));
    // Copies of the handles are kept because shutdown zeroes the globals, and the copies show that
    // the handles themselves were freed.
    DWORD out = gOutputStream, src = gSourceStream;
    ShutdownAudioEngine();
    EXPECT_EQ(gOutputStream, 0u);
    EXPECT_EQ(gSourceStream, 0u);
    EXPECT_EQ(gTagStream, 0u);
    EXPECT_EQ(gSourceBitrate, 0);
    BASS_CHANNELINFO info;
    EXPECT_FALSE(BASS_ChannelGetInfo(out, &info));
    EXPECT_FALSE(BASS_ChannelGetInfo(src, &info));
    // A second BASS_Free failing with BASS_ERROR_INIT shows that shutdown has already freed the
    // engine.
    EXPECT_FALSE(BASS_Free()) << "already freed";
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
}
