// uses: desktop_and_sink
// The engine's contract: handles and errors, devices, file decoding and
// seeking, syncs, processors and effects, stream procedures, tempo streams,
// freeing. Runs under Wine; played streams use device 0 ("No sound"), which
// advances in real time, unless a test needs the real endpoint; in the run
// on the path real Windows takes they play on the real endpoint, through
// that path.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "audio_test_support.h"
#include "platform/audio/audio_library.h"
#include "platform/audio/engine_internal.h"
#include "platform/audio/stream_source.h"
#include "platform/audio/wine_path.h"

using namespace audio_test;
using test_files::WriteBytes;
using velmora::audio::AudioWaitCallbacksIdle;

namespace {

// Decoding streams are pulled with BASS_ChannelGetData instead of played, give float samples, and
// take the file path as a wide string; the file cases pass std::wstring paths.
constexpr DWORD kDecodeFloat = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE;

// A stream procedure that writes a sine and ends after `totalFrames`.
struct SineProc {
    int rate = 44100;
    int chans = 2;
    double hz = 1000;
    // Frame count after which the procedure ORs in the end flag. At the default rate of 44100 this
    // is one second.
    int64_t totalFrames = 44100;
    // Frames written so far, summed over all calls. The sine's phase is taken from it, so a test
    // that sets it back to 0 replays the tone from the start.
    int64_t done = 0;
    // Atomic because the mixing thread bumps it while the test thread polls it.
    std::atomic<int> calls{0};
    std::mutex* lock = nullptr;  // taken inside the callback when set
};

// Fills the buffer with a 0.5-amplitude sine and returns the bytes written, with
// BASS_STREAMPROC_END added once totalFrames have been produced.
DWORD CALLBACK SineStreamProc(HSTREAM, void* buffer, DWORD length, void* user)
{
    auto* s = static_cast<SineProc*>(user);
    // Counted before the lock is taken. A test that holds the lock can therefore see that a call
    // has started even while that call waits for the lock.
    s->calls.fetch_add(1);
    // Stays empty, and so holds nothing, unless a test has set the lock pointer.
    std::unique_lock<std::mutex> guard;
    if (s->lock)
        guard = std::unique_lock<std::mutex>(*s->lock);
    auto* out = static_cast<float*>(buffer);
    // Float samples are 4 bytes. For example, 8192 bytes of stereo is 8192 / 8 = 1024 frames.
    int64_t frames = length / (4 * s->chans);
    // Clipped to what remains. With totalFrames 1000 and done 900, a 1024-frame request writes
    // only 100 frames.
    int64_t n = std::min(frames, s->totalFrames - s->done);
    for (int64_t i = 0; i < n; ++i) {
        // The phase comes from the absolute frame index done + i, so the tone runs on across calls
        // without a jump.
        float v = float(0.5 * std::sin(2 * audio_test::kPi * s->hz * double(s->done + i) / s->rate));
        for (int c = 0; c < s->chans; ++c)
            out[i * s->chans + c] = v;
    }
    s->done += n;
    DWORD bytes = DWORD(n * 4 * s->chans);
    // The last block and the end flag come back in the same return, so the engine needs no extra
    // empty call to learn of the end.
    return s->done >= s->totalFrames ? bytes | BASS_STREAMPROC_END : bytes;
}

// Filled in by a sync callback. count and thread are atomic because the engine may run the sync on
// another thread while the test reads them.
struct SyncLog {
    std::atomic<int> count{0};
    std::atomic<DWORD> thread{0};
    DWORD channel = 0;
};

// The channel and thread are stored before count is incremented. A test that sees the count rise
// therefore finds both already written.
void CALLBACK CountSync(HSYNC, DWORD channel, DWORD, void* user)
{
    auto* log = static_cast<SyncLog*>(user);
    log->channel = channel;
    log->thread = GetCurrentThreadId();
    log->count.fetch_add(1);
}

// The device of the played-stream cases: "No sound" keeps real time without
// a sound server; the run on the path real Windows takes is there to play
// through that path, so it opens the real endpoint.
int PlayedCasesDevice() { return WinePathExpected() ? 0 : -1; }

// Each test gets a freshly initialised engine and frees it afterwards. Otherwise the next test's
// BASS_Init would fail with BASS_ERROR_ALREADY.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Opens device 0 ("No sound") when the run expects the Wine path, and the default endpoint
        // (-1) otherwise, at 44100 Hz.
        ASSERT_TRUE(BASS_Init(PlayedCasesDevice(), 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
        // With a real endpoint, the test stops before its body unless the output actually took the
        // path this run asks for.
        if (PlayedCasesDevice() != 0) {
            ASSERT_TRUE(OutputTakesTheRunsPath());
        }
    }
    void TearDown() override { BASS_Free(); }
};

// Reads a decoding stream to its end; returns the float samples.
std::vector<float> ReadAll(DWORD h, int chans)
{
    // buf holds 10000 frames of all channels; all collects every sample read.
    std::vector<float> all, buf(size_t(10000) * size_t(chans));
    for (;;) {
        // The length is given in bytes (samples × 4), and BASS_DATA_FLOAT asks for float data.
        DWORD got = BASS_ChannelGetData(h, buf.data(), DWORD(buf.size() * 4) | BASS_DATA_FLOAT);
        // DWORD(-1) is an error, which includes reading past the end (BASS_ERROR_ENDED). The loop
        // stops without appending anything.
        if (got == DWORD(-1))
            break;
        // got is in bytes, so got / 4 is the number of floats to keep.
        all.insert(all.end(), buf.begin(), buf.begin() + got / 4);
        // A zero-byte read also ends the loop, so a stream that returns nothing cannot keep it
        // spinning.
        if (got == 0)
            break;
    }
    return all;
}

}  // namespace

// ---- Handles and errors ----

TEST_F(EngineTest, UnknownAndFreedHandlesFailWithHandleErrorAndTouchNothing)
{
    SineProc sp;
    DWORD live = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, SineStreamProc, &sp);
    ASSERT_NE(live, 0u);
    // A handle the engine really issued and then retired. It is checked alongside 0 and a number
    // that was never issued.
    DWORD freed = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, SineStreamProc, &sp);
    ASSERT_TRUE(BASS_StreamFree(freed));
    // Three kinds of bad handle: zero, an arbitrary value that was never issued, and a freed one.
    for (DWORD h : {DWORD(0), DWORD(12345), freed}) {
        float v = 0;
        BASS_CHANNELINFO info;
        char buf[64];
        struct Case {
            const char* name;
            bool failed;
        };
        // Each call runs while the array is built, in the listed order. failed is set by that
        // call's own failure convention: FALSE, 0, or DWORD(-1).
        Case cases[] = {
            {"Play", !BASS_ChannelPlay(h, FALSE)},
            {"Stop", !BASS_ChannelStop(h)},
            {"Pause", !BASS_ChannelPause(h)},
            {"SetPosition", !BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE)},
            {"GetLength", BASS_ChannelGetLength(h, BASS_POS_BYTE) == QWORD(-1)},
            {"GetAttribute", !BASS_ChannelGetAttribute(h, BASS_ATTRIB_VOL, &v)},
            {"SetAttribute", !BASS_ChannelSetAttribute(h, BASS_ATTRIB_VOL, 0.5f)},
            {"GetInfo", !BASS_ChannelGetInfo(h, &info)},
            {"GetData", BASS_ChannelGetData(h, buf, sizeof buf) == DWORD(-1)},
            {"SetSync", BASS_ChannelSetSync(h, BASS_SYNC_END, 0, CountSync, nullptr) == 0},
            {"SetDSP", BASS_ChannelSetDSP(
                           h, [](HDSP, DWORD, void*, DWORD, void*) {}, nullptr, 0) == 0},
            {"StreamFree", !BASS_StreamFree(h)},
            {"TempoCreate", BASS_FX_TempoCreate(h, 0) == 0},
        };
        for (auto& c : cases) {
            EXPECT_TRUE(c.failed) << c.name << " on " << h;
            EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE) << c.name << " on " << h;
        }
    }
    // The live stream was not disturbed.
    EXPECT_EQ(sp.calls.load(), 0);
    // Only asks that the live handle still answers with a nonzero length. sp.calls staying 0 shows
    // that no call above pulled data through its procedure.
    EXPECT_NE(BASS_ChannelGetLength(live, BASS_POS_BYTE), QWORD(0));
    EXPECT_TRUE(BASS_StreamFree(live));
}

TEST_F(EngineTest, HandlesAreNeverReusedAndErrorsArePerThread)
{
    SineProc sp;
    std::vector<DWORD> seen;
    // Fifty create/free cycles. Each new handle is compared with every earlier one, so a freed
    // value coming back fails the test.
    for (int i = 0; i < 50; ++i) {
        DWORD h = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, SineStreamProc, &sp);
        ASSERT_NE(h, 0u);
        for (DWORD s : seen)
            ASSERT_NE(s, h);
        seen.push_back(h);
        BASS_StreamFree(h);
    }
    // 777 is simply an unissued handle, used to leave BASS_ERROR_HANDLE as this thread's last
    // error.
    BASS_ChannelPlay(777, FALSE);
    ASSERT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    // The other thread's successful call sets its own error to BASS_OK. The main thread's error
    // must still read BASS_ERROR_HANDLE afterwards, which shows error codes are kept per thread.
    std::thread([] {
        BASS_SetConfig(BASS_CONFIG_BUFFER, 500);
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_OK);
    }).join();
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

// ---- Devices ----

TEST(EngineDevices, NoSoundThenEndpointsUntilFalseAndInitRules)
{
    // This test uses no fixture, so no engine is open at its start.
    BASS_DEVICEINFO info;
    ASSERT_TRUE(BASS_GetDeviceInfo(0, &info));
    EXPECT_STREQ(info.name, "No sound");
    EXPECT_TRUE(info.flags & BASS_DEVICE_ENABLED);
    int endpoints = 0, defaults = 0;
    DWORD n = 1;
    // Walks the device indices from 1 until a lookup fails. n ends as the first index with no
    // device.
    for (; BASS_GetDeviceInfo(n, &info); ++n) {
        ++endpoints;
        EXPECT_NE(info.name, nullptr);
        if (info.flags & BASS_DEVICE_DEFAULT)
            ++defaults;
    }
    // The failing lookup that ended the loop must report BASS_ERROR_DEVICE rather than some other
    // error.
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
    EXPECT_GE(endpoints, 1) << "the test harness provides a PulseAudio null sink";
    // Exactly one endpoint may carry the default flag.
    EXPECT_EQ(defaults, 1);

    // An index five past the last device is rejected with BASS_ERROR_DEVICE.
    EXPECT_FALSE(BASS_Init(int(n) + 5, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
    // A second BASS_Init while one is open fails with BASS_ERROR_ALREADY, whatever device it
    // names.
    EXPECT_FALSE(BASS_Init(0, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    EXPECT_TRUE(BASS_Free());
    // Freeing twice fails the second time with BASS_ERROR_INIT.
    EXPECT_FALSE(BASS_Free());
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    // Opening device 1 by number must mark that device as initialised in its info.
    ASSERT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
    ASSERT_TRUE(BASS_GetDeviceInfo(1, &info));
    EXPECT_TRUE(info.flags & BASS_DEVICE_INIT);
    EXPECT_TRUE(BASS_Free());
}

TEST(EngineDevices, TheOutputTakesThePathTheRunAsksFor)
{
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
    // Once the default endpoint is open, the engine's own choice of path must match what this run
    // expects.
    EXPECT_EQ(velmora::audio::TakesWinePath(), WinePathExpected());
    EXPECT_TRUE(OutputTakesTheRunsPath());
    EXPECT_TRUE(BASS_Free());
    // After BASS_Free, the output facts report no device.
    EXPECT_FALSE(velmora::audio::GetOutputFacts().device);
    ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
    // Device 0 opens no output device either.
    EXPECT_FALSE(velmora::audio::GetOutputFacts().device) << "No sound";
    EXPECT_TRUE(BASS_Free());
}

namespace {
// A processor that holds the mixing thread up once, for the time asked.
struct Staller {
    // Set by the test and cleared by the processor. One setting yields exactly one stall.
    std::atomic<int> stallMs{0};
    std::atomic<int> stalls{0};
};
// Runs on the mixing thread, so its Sleep holds up that thread and, through it, the device's
// queue.
void CALLBACK StallOnce(HDSP, DWORD, void*, DWORD, void* user)
{
    auto* s = static_cast<Staller*>(user);
    // exchange reads and clears in one step. Calls that come before the test sets a new value see
    // 0 and return at once.
    if (int ms = s->stallMs.exchange(0); ms > 0) {
        Sleep(DWORD(ms));
        s->stalls.fetch_add(1);
    }
}
// Converts the channel's byte position to seconds of played audio.
double PlayedSeconds(DWORD h) { return BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE)); }

// Always opens the default endpoint, because the underrun counts the test reads come from a real
// device.
class OnTheEndpoint : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode(); }
    void TearDown() override { BASS_Free(); }
};
}  // namespace

// A busy machine that held the mixing thread up once is likely to again: on
// either path the device's queue grows past that stall (from its usual
// 40 ms), so that the next one, somewhat shorter, leaves the device playing.
// The first is counted as an underrun, the next is not, even when a loaded
// machine keeps the mixing thread away up to 75 ms longer than asked.
TEST_F(OnTheEndpoint, AfterAStallTheQueueGrowsSoThatTheNextIsNotHeard)
{
    // The second stall is half the first, so a queue that grew past the first stall should cover
    // it.
    constexpr int kFirstMs = 120, kNextMs = 60;
    SineProc sp;
    // Thirty seconds of tone, so the stream cannot end while the test runs.
    sp.totalFrames = 44100 * 30;
    DWORD h = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT, SineStreamProc, &sp);
    Staller staller;
    ASSERT_NE(BASS_ChannelSetDSP(h, StallOnce, &staller, 0), 0u);
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    // Lets 0.3 s play first, so the queue is in its usual state before the first stall.
    ASSERT_TRUE(WaitFor([&] { return PlayedSeconds(h) > 0.3; }, 5000));

    // Baseline, so that only underruns after this point are counted.
    const uint64_t before = velmora::audio::GetEngineStats().deviceUnderruns;
    staller.stallMs = kFirstMs;
    ASSERT_TRUE(WaitFor([&] { return staller.stalls.load() == 1; }, 3000));
    EXPECT_TRUE(WaitFor([&] { return velmora::audio::GetEngineStats().deviceUnderruns > before; }, 1000))
        << "a " << kFirstMs << " ms stall with the usual queue is counted";
    // After a 120 ms stall, the queue must grow to at least 120 ms.
    EXPECT_TRUE(WaitFor([] { return velmora::audio::GetOutputFacts().fillMs >= kFirstMs; }, 1000))
        << "the queue stays at " << velmora::audio::GetOutputFacts().fillMs << " ms after a " << kFirstMs
        << " ms stall";
    double at = PlayedSeconds(h);
    // Lets another 0.3 s play, so the grown queue has filled before the second stall.
    ASSERT_TRUE(WaitFor([&] { return PlayedSeconds(h) > at + 0.3; }, 5000));

    const uint64_t underruns = velmora::audio::GetEngineStats().deviceUnderruns;
    staller.stallMs = kNextMs;
    ASSERT_TRUE(WaitFor([&] { return staller.stalls.load() == 2; }, 3000));
    at = PlayedSeconds(h);
    // Plays 0.2 s past the second stall, so any underrun it caused has been counted before the
    // comparison.
    ASSERT_TRUE(WaitFor([&] { return PlayedSeconds(h) > at + 0.2; }, 5000));
    EXPECT_EQ(velmora::audio::GetEngineStats().deviceUnderruns, underruns)
        << "the device ran dry in a " << kNextMs << " ms stall with " << velmora::audio::GetOutputFacts().fillMs
        << " ms queued";
    BASS_StreamFree(h);
}

TEST(EngineDevices, PlayedStreamsNeedAnOpenOutput)
{
    SineProc sp;
    // No engine is open, so a played stream is refused with BASS_ERROR_INIT.
    EXPECT_EQ(BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT, SineStreamProc, &sp), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    // A decoding stream needs no output and is created anyway.
    DWORD dec = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, SineStreamProc, &sp);
    EXPECT_NE(dec, 0u);
    BASS_StreamFree(dec);
}

// ---- Files ----

TEST_F(EngineTest, WavDecodesWithExactLengthInfoAndSampleAccurateSeeks)
{
    const int rate = 44100;
    // 66150 + 17 = 66167 frames, a count that is not a round number of blocks.
    const int64_t frames = rate * 3 / 2 + 17;
    std::wstring path = TestPath(L"seek.wav");
    ASSERT_TRUE(WriteWav(path, rate, 2, frames));
    DWORD h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kDecodeFloat);
    ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
    BASS_CHANNELINFO info;
    ASSERT_TRUE(BASS_ChannelGetInfo(h, &info));
    EXPECT_EQ(info.freq, DWORD(rate));
    EXPECT_EQ(info.chans, 2u);
    EXPECT_TRUE(info.flags & BASS_SAMPLE_FLOAT);
    EXPECT_TRUE(info.flags & BASS_STREAM_DECODE);
    // Stereo float is 8 bytes per frame, so the length is 66167 × 8 = 529336 bytes.
    EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), QWORD(frames) * 8);
    // 44100 frames × 8 bytes is exactly one second.
    EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(h, QWORD(rate) * 8), 1.0);
    // 0.5 s at 44100 Hz is 22050 frames, or 176400 bytes.
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(h, 0.5), QWORD(rate / 2) * 8);

    std::vector<float> all = ReadAll(h, 2);
    ASSERT_EQ(int64_t(all.size()), frames * 2);
    // Checks the first frame, one in the middle, and the last.
    for (int64_t i : {int64_t(0), int64_t(1234), frames - 1}) {
        EXPECT_NEAR(all[size_t(i * 2)], TestSample(i, 0, rate), 1.0 / 16384) << i;
        EXPECT_NEAR(all[size_t(i * 2 + 1)], TestSample(i, 1, rate), 1.0 / 16384) << i;
    }
    // Reading to the end leaves the stream stopped, and a further read fails with
    // BASS_ERROR_ENDED.
    EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_STOPPED));
    EXPECT_EQ(BASS_ChannelGetData(h, all.data(), 64 | BASS_DATA_FLOAT), DWORD(-1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);

    // Seeks anywhere (also backwards, also after the end) give the very frames
    // the linear read gave.
    for (int64_t target : {int64_t(44100), int64_t(3), int64_t(60001), frames - 5, int64_t(0)}) {
        // BASS_POS_FLUSH drops anything already decoded, so the next read starts exactly at the
        // target.
        ASSERT_TRUE(BASS_ChannelSetPosition(h, QWORD(target) * 8, BASS_POS_BYTE | BASS_POS_FLUSH)) << target;
        EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), QWORD(target) * 8);
        // A seek, even one made after the end was reached, puts the stream back to playing.
        EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_PLAYING));
        float got[8];
        // sizeof got is 32 bytes, i.e. 8 floats or 4 stereo frames. No BASS_DATA_FLOAT flag is
        // needed because the stream already decodes to float.
        DWORD n = BASS_ChannelGetData(h, got, sizeof got);
        // The read gives 32 bytes unless less remains. At target frames - 5, 40 bytes remain, so
        // the min is still 32.
        ASSERT_EQ(n, std::min<DWORD>(32, DWORD((frames - target) * 8))) << target;
        for (DWORD k = 0; k < n / 4; ++k)
            EXPECT_FLOAT_EQ(got[k], all[size_t(target * 2 + k)]) << target << "+" << k;
        // The position advances by exactly the bytes returned.
        EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), QWORD(target) * 8 + n);
    }
    // Ten frames past the end is rejected with BASS_ERROR_POSITION.
    EXPECT_FALSE(BASS_ChannelSetPosition(h, QWORD(frames + 10) * 8, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
    EXPECT_TRUE(BASS_StreamFree(h));
}

TEST_F(EngineTest, BrokenFilesFailWithTheRightErrorOrEndWhereTheyBreak)
{
    std::wstring missing = TestPath(L"no_such_file.mp3");
    std::wstring empty = TestPath(L"empty.mp3");
    std::wstring garbage = TestPath(L"garbage.mp3");
    ASSERT_TRUE(WriteBytes(empty, ""));
    // A fixed 20000-byte pattern, the same on every run, that the test expects no decoder to
    // accept.
    std::string junk(20000, '\0');
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 7919) % 251);
    ASSERT_TRUE(WriteBytes(garbage, junk));
    struct Case {
        std::wstring path;
        int error;
    };
    // A missing file must fail with BASS_ERROR_FILEOPEN. The empty and the junk file must fail
    // with BASS_ERROR_FILEFORM.
    for (const Case& c :
         {Case{missing, BASS_ERROR_FILEOPEN}, Case{empty, BASS_ERROR_FILEFORM}, Case{garbage, BASS_ERROR_FILEFORM}}) {
        EXPECT_EQ(BASS_StreamCreateFile(FALSE, c.path.c_str(), 0, 0, kDecodeFloat), 0u);
        EXPECT_EQ(BASS_ErrorGetCode(), c.error);
    }
    // A WAV cut short of what its header claims plays what it has.
    std::wstring cut = TestPath(L"truncated.wav");
    ASSERT_TRUE(WriteWav(cut, 44100, 2, 30000, 0, 90000));
    DWORD h = BASS_StreamCreateFile(FALSE, cut.c_str(), 0, 0, kDecodeFloat);
    // Two outcomes pass: the stream opens and yields between 29000 and 90000 frames, or it is
    // refused with BASS_ERROR_FILEFORM.
    if (h) {
        std::vector<float> all = ReadAll(h, 2);
        EXPECT_LE(all.size(), size_t(90000 * 2));
        EXPECT_GE(all.size(), size_t(29000 * 2));
        BASS_StreamFree(h);
    } else {
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
    }
}

TEST_F(EngineTest, FreqAttributeResamplesBeforeProcessors)
{
    const int rate = 44100;
    std::wstring path = TestPath(L"tone500.wav");
    // One second of a mono 500 Hz tone.
    ASSERT_TRUE(WriteWav(path, rate, 1, rate, 500.0));
    DWORD h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kDecodeFloat);
    ASSERT_NE(h, 0u);
    // Doubling BASS_ATTRIB_FREQ to 88200 plays the source twice as fast.
    ASSERT_TRUE(BASS_ChannelSetAttribute(h, BASS_ATTRIB_FREQ, float(rate * 2)));
    float f = 0;
    ASSERT_TRUE(BASS_ChannelGetAttribute(h, BASS_ATTRIB_FREQ, &f));
    EXPECT_FLOAT_EQ(f, float(rate * 2));
    // A processor sees the nominal rate's frames: twice as fast, pitch doubled.
    static std::atomic<int64_t> seen;
    seen = 0;
    BASS_ChannelSetDSP(
        h, [](HDSP, DWORD, void*, DWORD len, void*) { seen += len / 4; }, nullptr, 0);
    std::vector<float> all = ReadAll(h, 1);
    // 44100 source frames read at double speed come out as about 22050 frames, within 64.
    EXPECT_NEAR(double(all.size()), rate / 2.0, 64);
    // The processor saw exactly the frames the caller got, so resampling happens before processors
    // run.
    EXPECT_EQ(seen.load(), int64_t(all.size()));
    // Drops 2000 samples at each end, so the edges do not skew the frequency estimate.
    std::vector<float> mid(all.begin() + 2000, all.end() - 2000);
    // Measured at the nominal 44100 Hz, the 500 Hz tone sounds at 1000 Hz.
    EXPECT_NEAR(ZeroCrossingHz(mid, rate), 1000.0, 2.0);
    BASS_StreamFree(h);
}

// ---- Syncs ----

TEST_F(EngineTest, EndSyncFiresOnceTheLastSampleIsHeard)
{
    SineProc sp;
    sp.totalFrames = 44100 / 2;  // half a second
    DWORD h = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT, SineStreamProc, &sp);
    ASSERT_NE(h, 0u);
    SyncLog end, once;
    // One plain END sync and one one-time END sync on the same channel.
    ASSERT_NE(BASS_ChannelSetSync(h, BASS_SYNC_END, 0, CountSync, &end), 0u);
    ASSERT_NE(BASS_ChannelSetSync(h, BASS_SYNC_END | BASS_SYNC_ONETIME, 0, CountSync, &once), 0u);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_PLAYING));
    ASSERT_TRUE(WaitFor([&] { return end.count.load() == 1; }, 5000));
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The tone is 0.5 s long, so the sync cannot fire much sooner. The 1.2 s upper bound leaves
    // room for device latency.
    EXPECT_GE(took, 0.45);
    EXPECT_LE(took, 1.2);
    EXPECT_EQ(end.channel, h);
    // On a played channel, the sync runs on a thread other than the test's.
    EXPECT_NE(end.thread.load(), GetCurrentThreadId());
    EXPECT_TRUE(WaitFor([&] { return BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED; }, 1000));
    // The final position is the length of the tone, 0.5 s, within 20 ms.
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE)), 0.5, 0.02);
    // Played again from the start: the plain sync fires again, the one-time one not.
    sp.done = 0;
    ASSERT_TRUE(BASS_ChannelPlay(h, TRUE));
    ASSERT_TRUE(WaitFor([&] { return end.count.load() == 2; }, 5000));
    EXPECT_EQ(once.count.load(), 1);
    BASS_StreamFree(h);
}

namespace {
struct SelfRemove {
    DWORD channel = 0;
    HSYNC sync = 0;
    std::atomic<int> calls{0};
    std::atomic<bool> removed{false};
};
// Removes its own sync from inside the callback, and records whether the removal succeeded.
void CALLBACK RemoveMyself(HSYNC handle, DWORD channel, DWORD, void* user)
{
    auto* s = static_cast<SelfRemove*>(user);
    s->calls++;
    s->removed = BASS_ChannelRemoveSync(channel, handle) != 0;
}
}  // namespace

TEST_F(EngineTest, SyncRemovingItselfInsideItsCallbackIsSafeAndFinal)
{
    SineProc sp;
    // Only 1000 frames, so ReadAll reaches the end in its first read.
    sp.totalFrames = 1000;
    DWORD h = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, SineStreamProc, &sp);
    SelfRemove sr;
    sr.sync = BASS_ChannelSetSync(h, BASS_SYNC_END, 0, RemoveMyself, &sr);
    SyncLog log;
    BASS_ChannelSetSync(h, BASS_SYNC_END, 0, CountSync, &log);
    // Reading the decoding stream to its end is what fires both END syncs.
    ReadAll(h, 2);
    // On a decoding channel the END sync has run by the time the read returns.
    EXPECT_EQ(sr.calls.load(), 1);
    EXPECT_TRUE(sr.removed.load());
    EXPECT_EQ(log.count.load(), 1);
    // On a decoding channel, the sync runs on the thread that reads, unlike the played case above.
    EXPECT_EQ(log.thread.load(), GetCurrentThreadId());
    // Rewinding a procedure stream may be refused with BASS_ERROR_NOTAVAIL. Either outcome passes.
    ASSERT_TRUE(BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE) || BASS_ErrorGetCode() == BASS_ERROR_NOTAVAIL);
    // The self-removed sync's handle is gone, so removing it again fails with BASS_ERROR_HANDLE.
    EXPECT_FALSE(BASS_ChannelRemoveSync(h, sr.sync));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    BASS_StreamFree(h);
}

// ---- Processors and effects ----

namespace {
struct OrderLog {
    std::mutex m;
    std::vector<int> ids;
    int maxFrames = 0;
};
// Global because the processors are captureless lambdas given a null user pointer, and TestFx gets
// no user pointer at all.
OrderLog gOrder;
void Record(int id, DWORD length)
{
    std::lock_guard<std::mutex> l(gOrder.m);
    // Capped at 64 entries, so a long read cannot grow the log without bound.
    if (gOrder.ids.size() < 64)
        gOrder.ids.push_back(id);
    // length is in bytes, so length / 8 gives stereo float frames. The largest block seen is kept.
    gOrder.maxFrames = std::max(gOrder.maxFrames, int(length / 8));
}

// A test effect type: records its place and scales by its block's gain.
struct GainBlock {
    int id;
    float gain;
};
// The parameters are the raw bytes of a GainBlock, whose size is given when the type is
// registered.
class TestFx final : public velmora::audio::FxInstance {
public:
    void SetParameters(const void* b) override { std::memcpy(&p_, b, sizeof p_); }
    void GetParameters(void* b) const override { std::memcpy(b, &p_, sizeof p_); }
    void Prepare(int, int) override {}
    // Logs the id from its current parameters, so after they are set to {7, 0.5} the effect
    // appears as 7.
    void Process(float* s, int frames, int chans, int) override
    {
        // Passed as bytes (frames × chans × 4), the same units the processors hand to Record.
        Record(p_.id, DWORD(frames * chans * 4));
        for (int i = 0; i < frames * chans; ++i)
            s[i] *= p_.gain;
    }
    void Reset() override {}

private:
    // The values GetParameters returns before any set: id 100 and gain 1.
    GainBlock p_{100, 1.0f};
};
constexpr DWORD kTestFxType = 0x7F000001;
}  // namespace

TEST_F(EngineTest, ProcessorsAndEffectsRunByPriorityThenAttachOrderInBlocksOf4096)
{
    // Registers a factory together with the parameter size, so that BASS_ChannelSetFX can make a
    // TestFx for this type.
    velmora::audio::RegisterFxType(
        kTestFxType, sizeof(GainBlock),
        [](DWORD) -> std::unique_ptr<velmora::audio::FxInstance> { return std::make_unique<TestFx>(); });
    SineProc sp;
    sp.totalFrames = 20000;
    DWORD h = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, SineStreamProc, &sp);
    // Each id needs its own captureless lambda, because the user pointer is null and a lambda that
    // becomes a DSPPROC pointer cannot capture id.
    auto dsp = [](int id) -> DSPPROC* {
        switch (id) {
        case 1: return [](HDSP, DWORD, void*, DWORD len, void*) { Record(1, len); };
        case 2: return [](HDSP, DWORD, void*, DWORD len, void*) { Record(2, len); };
        default: return [](HDSP, DWORD, void*, DWORD len, void*) { Record(3, len); };
        }
    };
    // Priorities are d1 at 0, d2 at 10, the effect at 0 after d1, and d3 far below. The expected
    // order is 2, 1, 7, 3: higher priority first, then attach order among equal priorities.
    HDSP d1 = BASS_ChannelSetDSP(h, dsp(1), nullptr, 0);
    HDSP d2 = BASS_ChannelSetDSP(h, dsp(2), nullptr, 10);
    HFX fx = BASS_ChannelSetFX(h, kTestFxType, 0);
    ASSERT_NE(fx, 0u);
    HDSP d3 = BASS_ChannelSetDSP(h, dsp(3), nullptr, -2000000000);
    ASSERT_TRUE(d1 && d2 && d3);

    // Reads the effect's default parameters, which come from TestFx's initial block.
    GainBlock def{};
    ASSERT_TRUE(BASS_FXGetParameters(fx, &def));
    EXPECT_EQ(def.id, 100);
    GainBlock set{7, 0.5f};
    ASSERT_TRUE(BASS_FXSetParameters(fx, &set));
    GainBlock back{};
    ASSERT_TRUE(BASS_FXGetParameters(fx, &back));
    EXPECT_EQ(back.id, 7);
    EXPECT_FLOAT_EQ(back.gain, 0.5f);

    // 10000 stereo frames, fully available from the 20000-frame procedure.
    std::vector<float> buf(10000 * 2);
    DWORD got = BASS_ChannelGetData(h, buf.data(), DWORD(buf.size() * 4));
    EXPECT_EQ(got, DWORD(buf.size() * 4));
    {
        std::lock_guard<std::mutex> l(gOrder.m);
        ASSERT_GE(gOrder.ids.size(), 4u);
        EXPECT_EQ(std::vector<int>(gOrder.ids.begin(), gOrder.ids.begin() + 4), (std::vector<int>{2, 1, 7, 3}));
        // No block handed to a processor is larger than 4096 frames.
        EXPECT_LE(gOrder.maxFrames, 4096);
        // 10000 frames need at least 3 blocks of 4096, and each block logs 4 entries: 3 × 4 = 12.
        EXPECT_GE(gOrder.ids.size(), 12u) << "10000 frames take at least three blocks";
    }
    // The effect's gain reached the data.
    EXPECT_NEAR(buf[2 * 100], 0.5f * 0.5f * std::sin(2 * kPi * 1000.0 * 100 / 44100), 1e-5);

    EXPECT_TRUE(BASS_ChannelRemoveDSP(h, d2));
    // A second removal of the same processor fails.
    EXPECT_FALSE(BASS_ChannelRemoveDSP(h, d2));
    EXPECT_TRUE(BASS_ChannelRemoveFX(h, fx));
    // Once removed, the effect's handle is dead, and setting its parameters fails with
    // BASS_ERROR_HANDLE.
    EXPECT_FALSE(BASS_FXSetParameters(fx, &set));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    {
        std::lock_guard<std::mutex> l(gOrder.m);
        gOrder.ids.clear();
    }
    // One 4096-frame block. Only processors 1 and 3 remain, in their old order.
    BASS_ChannelGetData(h, buf.data(), 4096 * 8);
    {
        std::lock_guard<std::mutex> l(gOrder.m);
        EXPECT_EQ(gOrder.ids, (std::vector<int>{1, 3}));
    }
    // A type no one registered is refused with BASS_ERROR_ILLTYPE.
    EXPECT_EQ(BASS_ChannelSetFX(h, 0x7F0000FF, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLTYPE);
    BASS_StreamFree(h);
}

namespace {
struct SelfRemoveDsp {
    DWORD channel = 0;
    std::atomic<int> calls{0};
};
void CALLBACK DspRemovesItself(HDSP handle, DWORD channel, void*, DWORD, void* user)
{
    auto* s = static_cast<SelfRemoveDsp*>(user);
    s->calls++;
    // Removes itself from inside its own call on the mixing thread.
    BASS_ChannelRemoveDSP(channel, handle);
}
}  // namespace

TEST_F(EngineTest, ProcessorRemovingItselfOnThePlayingChannelIsCalledNoMore)
{
    SineProc sp;
    sp.totalFrames = 44100 * 5;
    DWORD h = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT, SineStreamProc, &sp);
    SelfRemoveDsp s;
    ASSERT_NE(BASS_ChannelSetDSP(h, DspRemovesItself, &s, 0), 0u);
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    // More than five procedure calls means several blocks have been mixed since the first. The
    // processor must still have been called only once.
    ASSERT_TRUE(WaitFor([&] { return sp.calls.load() > 5; }, 3000));
    EXPECT_EQ(s.calls.load(), 1);
    BASS_StreamFree(h);
}

// ---- Stream procedures and freeing ----

TEST_F(EngineTest, FreeingNeverWaitsForAStreamProcBlockedOnTheCallersLock)
{
    std::mutex procLock;
    SineProc sp;
    // Sixty seconds, so the stream cannot end while the test runs.
    sp.totalFrames = 44100 * 60;
    sp.lock = &procLock;
    DWORD h = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT, SineStreamProc, &sp);
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    // Confirms mixing has started before the lock is taken.
    ASSERT_TRUE(WaitFor([&] { return sp.calls.load() > 0; }, 2000));
    {
        // While this lock is held, the procedure's next call blocks inside its guard.
        std::lock_guard<std::mutex> hold(procLock);
        // The mixing thread is now (or soon) inside the procedure, waiting for us.
        int before = sp.calls.load();
        // Waits up to 300 ms for a call to start. calls rises before the lock is taken, so the
        // mixing thread is then likely blocked. The result is ignored.
        WaitFor([&] { return sp.calls.load() > before; }, 300);
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_TRUE(BASS_StreamFree(h));
        // Free must return within 0.2 s while the procedure is blocked. If it waited for that
        // call, it would never return, since the lock is only released when this scope ends.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 0.2);
    }
    // Once the lock is released, the blocked call can finish. This waits until no callback of the
    // freed handle is running.
    EXPECT_TRUE(AudioWaitCallbacksIdle(h, 2000));
    int after = sp.calls.load();
    // Waits 150 ms and expects no further call to start.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(sp.calls.load(), after) << "no call starts once the stream is freed";
    EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_STOPPED));
    // Asking about the freed handle sets BASS_ERROR_HANDLE.
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST_F(EngineTest, StreamProcEndFlagEndsTheDecodingStream)
{
    SineProc sp;
    sp.totalFrames = 5000;
    // The stream decodes, so the procedure does not run until the first read. rate and chans can
    // therefore still be set below.
    DWORD h = BASS_StreamCreate(22050, 1, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, SineStreamProc, &sp);
    sp.rate = 22050;
    sp.chans = 1;
    std::vector<float> all = ReadAll(h, 1);
    // Mono, so 5000 frames are 5000 samples.
    EXPECT_EQ(all.size(), 5000u);
    EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_STOPPED));
    // A procedure stream reports no length, DWORD(-1), and cannot be seeked.
    EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), QWORD(-1));
    EXPECT_FALSE(BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE));
    BASS_StreamFree(h);
}

TEST_F(EngineTest, PauseHoldsThePositionAndStopKeepsWhatWasHeard)
{
    SineProc sp;
    sp.totalFrames = 44100 * 30;
    DWORD h = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT, SineStreamProc, &sp);
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    // 44100 × 8 / 5 = 70560 bytes, i.e. 0.2 s played.
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelGetPosition(h, BASS_POS_BYTE) > 44100 * 8 / 5; }, 3000));
    ASSERT_TRUE(BASS_ChannelPause(h));
    EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_PAUSED));
    QWORD p1 = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // After 200 ms paused, the position has not moved.
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), p1);
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    // Resumes, then waits for another 0.1 s (35280 bytes).
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelGetPosition(h, BASS_POS_BYTE) > p1 + 44100 * 8 / 10; }, 3000));
    ASSERT_TRUE(BASS_ChannelStop(h));
    EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_STOPPED));
    QWORD p2 = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
    EXPECT_GT(p2, p1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // After Stop, the position stays where playback ended.
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), p2);
    BASS_StreamFree(h);
}

// ---- Tempo streams ----

TEST_F(EngineTest, TempoStreamKeepsSourcePositionsAndPassesInfoThrough)
{
    const int rate = 44100;
    const int64_t frames = rate * 10;
    std::wstring path = TestPath(L"tempo10.wav");
    ASSERT_TRUE(WriteWav(path, rate, 2, frames, 440.0));
    DWORD src = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kDecodeFloat);
    ASSERT_NE(src, 0u);
    // BASS_FX_FREESOURCE makes freeing the tempo stream also free src.
    DWORD t = BASS_FX_TempoCreate(src, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE | BASS_FX_FREESOURCE);
    ASSERT_NE(t, 0u) << BASS_ErrorGetCode();
    // A source can feed only one tempo stream, so a second create on it fails.
    EXPECT_EQ(BASS_FX_TempoCreate(src, BASS_STREAM_DECODE), 0u) << "one tempo stream per source";
    // The length is given in source bytes: 441000 frames × 8.
    EXPECT_EQ(BASS_ChannelGetLength(t, BASS_POS_BYTE), QWORD(frames) * 8);
    BASS_CHANNELINFO a, b;
    ASSERT_TRUE(BASS_ChannelGetInfo(t, &a));
    ASSERT_TRUE(BASS_ChannelGetInfo(src, &b));
    EXPECT_EQ(a.freq, b.freq);
    EXPECT_EQ(a.chans, b.chans);
    EXPECT_EQ(a.filename, b.filename);

    // A tempo of 100 doubles the speed, as the reads below show: 2 s of output covers 4 s of
    // source.
    ASSERT_TRUE(BASS_ChannelSetAttribute(t, BASS_ATTRIB_TEMPO, 100.0f));
    float v = 0;
    ASSERT_TRUE(BASS_ChannelGetAttribute(t, BASS_ATTRIB_TEMPO, &v));
    EXPECT_FLOAT_EQ(v, 100.0f);
    // Read 2 s of output: about 4 s of the source have gone by.
    std::vector<float> out(size_t(rate) * 2 * 2);
    size_t have = 0;
    while (have < out.size()) {
        DWORD got = BASS_ChannelGetData(t, out.data() + have, DWORD((out.size() - have) * 4));
        ASSERT_NE(got, DWORD(-1));
        have += got / 4;
    }
    double pos = BASS_ChannelBytes2Seconds(t, BASS_ChannelGetPosition(t, BASS_POS_BYTE));
    // The position is reported in source time, so 2 s of output reads as 4 s.
    EXPECT_NEAR(pos, 4.0, 0.05);
    std::vector<float> left;
    // Skips the first 20000 frames and keeps only the left channel for the frequency estimate.
    for (size_t i = 20000; i < out.size() / 2; ++i)
        left.push_back(out[i * 2]);
    EXPECT_NEAR(ZeroCrossingHz(left, rate), 440.0, 440.0 * 0.005) << "tempo keeps the pitch";

    // The rest: the whole output is half the source.
    std::vector<float> rest = ReadAll(t, 2);
    double total = double(have + rest.size()) / 2;
    // The whole 10 s source comes out as 220500 frames, within 0.5 %.
    EXPECT_NEAR(total, frames / 2.0, frames / 2.0 * 0.005);

    // A seek lands on the source position whatever the tempo.
    ASSERT_TRUE(BASS_ChannelSetPosition(t, BASS_ChannelSeconds2Bytes(t, 7.5), BASS_POS_BYTE | BASS_POS_FLUSH));
    // A seek to 7.5 s lands on source position 7.5 s, within 1 ms.
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(t, BASS_ChannelGetPosition(t, BASS_POS_BYTE)), 7.5, 0.001);

    // Freed with the tempo stream (FREESOURCE).
    EXPECT_TRUE(BASS_StreamFree(t));
    // The source went with the tempo stream, so its handle now fails with BASS_ERROR_HANDLE.
    EXPECT_FALSE(BASS_ChannelGetInfo(src, &b));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST_F(EngineTest, TempoStreamWithoutFreeSourceLeavesTheSource)
{
    SineProc sp;
    DWORD src = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, SineStreamProc, &sp);
    // A played (non-decoding) source is refused with BASS_ERROR_DECODE.
    EXPECT_EQ(BASS_FX_TempoCreate(BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT, SineStreamProc, &sp), 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DECODE);
    // Without BASS_FX_FREESOURCE, the source outlives the tempo stream.
    DWORD t = BASS_FX_TempoCreate(src, BASS_SAMPLE_FLOAT);
    ASSERT_NE(t, 0u);
    // The procedure source has no length, so the tempo stream reports DWORD(-1).
    EXPECT_EQ(BASS_ChannelGetLength(t, BASS_POS_BYTE), QWORD(-1));
    EXPECT_TRUE(BASS_StreamFree(t));
    BASS_CHANNELINFO info;
    EXPECT_TRUE(BASS_ChannelGetInfo(src, &info));
    EXPECT_TRUE(BASS_StreamFree(src));
}

// The process exit must not cut a decoder's teardown short (Wine has crashed
// at exit when it did): streams left open are freed, and the exit returns
// only once every channel, its source included, is gone.
TEST_F(EngineTest, ExitFreesOpenStreamsAndWaitsUntilTheyAreTornDown)
{
    std::wstring path = TestPath(L"exit.wav");
    ASSERT_TRUE(WriteWav(path, 44100, 2, 44100, 440.0));
    // One stream freed before exit, one left open, and one feeding a tempo stream.
    DWORD freed = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kDecodeFloat);
    DWORD left = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kDecodeFloat);
    DWORD src = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kDecodeFloat);
    ASSERT_NE(freed, 0u);
    ASSERT_NE(left, 0u);
    ASSERT_NE(src, 0u);
    DWORD tempo = BASS_FX_TempoCreate(src, BASS_SAMPLE_FLOAT | BASS_FX_FREESOURCE);
    ASSERT_NE(tempo, 0u);
    // The tempo stream is left playing when the exit starts.
    ASSERT_TRUE(BASS_ChannelPlay(tempo, FALSE));
    float block[4096];
    // Decodes one block, so the stream left open has done real work.
    EXPECT_GT(BASS_ChannelGetData(left, block, sizeof block), 0u);
    ASSERT_TRUE(BASS_StreamFree(freed));  // torn down on the engine thread

    ULONGLONG start = GetTickCount64();
    velmora::audio::ReleaseEngineAtExit();
    // The exit must finish within 4 s.
    EXPECT_LT(GetTickCount64() - start, 4000u);
    EXPECT_EQ(velmora::audio::LiveChannelCount(), 0);
    // Every handle is gone afterwards, including src, which was freed through its tempo stream.
    for (DWORD h : {left, src, tempo}) {
        EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), QWORD(-1));
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    }
}

// ---- Hooks for other kinds of stream ----

namespace {
// Adds one OGG tag block of NUL-separated entries, ending with an empty entry. The length of 24
// keeps the embedded NULs: "TITLE=Song\0" is 11 bytes, "ARTIST=Band\0" is 12, and one more NUL
// makes 24.
bool FakeTags(const wchar_t*, std::vector<velmora::audio::FileTagBlock>* blocks)
{
    blocks->push_back({BASS_TAG_OGG, std::string("TITLE=Song\0ARTIST=Band\0\0", 24)});
    return true;
}
}  // namespace

TEST_F(EngineTest, FileTagsComeFromTheRegisteredReaderAndPassThroughTempo)
{
    std::wstring path = TestPath(L"tags.wav");
    ASSERT_TRUE(WriteWav(path, 44100, 2, 4410));
    // Registered before the stream is created, so the file's tags are read from this reader.
    velmora::audio::RegisterFileTagReader(FakeTags);
    DWORD src = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kDecodeFloat);
    DWORD t = BASS_FX_TempoCreate(src, BASS_SAMPLE_FLOAT | BASS_FX_FREESOURCE);
    ASSERT_NE(t, 0u);
    for (DWORD h : {src, t}) {
        const char* ogg = BASS_ChannelGetTags(h, BASS_TAG_OGG);
        ASSERT_NE(ogg, nullptr);
        EXPECT_STREQ(ogg, "TITLE=Song");
        // ogg + 11 skips the 10 characters of "TITLE=Song" and its NUL.
        EXPECT_STREQ(ogg + 11, "ARTIST=Band");
        // A tag type the reader did not supply gives null and BASS_ERROR_NOTAVAIL.
        EXPECT_EQ(BASS_ChannelGetTags(h, BASS_TAG_ID3V2), nullptr);
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
    }
    // Unregistered again, so later streams do not get the fake tags.
    velmora::audio::RegisterFileTagReader(nullptr);
    BASS_StreamFree(t);
}

TEST_F(EngineTest, AddOnsNotBuiltYetAnswerFormatNotAvailable)
{
    // Both URL stream creators fail with BASS_ERROR_FILEFORM.
    EXPECT_EQ(BASS_StreamCreateURL("http://127.0.0.1:9/x.mp3", 0, BASS_STREAM_DECODE, nullptr, nullptr), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
    EXPECT_EQ(BASS_AAC_StreamCreateURL("http://127.0.0.1:9/x.aac", 0, BASS_STREAM_DECODE, nullptr, nullptr), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
}

TEST_F(EngineTest, PluginsLoadOnlyByFullPathAndNeverAForeignFile)
{
    std::wstring dll = TestPath(L"bassflac.dll");
    // A file named like a plugin whose contents are not a real library.
    ASSERT_TRUE(WriteBytes(dll, "MZ not really a library"));
    // An existing file given by full path, but not a valid plugin, is refused with
    // BASS_ERROR_FILEFORM.
    EXPECT_EQ(BASS_PluginLoad(dll.c_str(), BASS_UNICODE), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
    // A bare name is not searched for and fails with BASS_ERROR_FILEOPEN.
    EXPECT_EQ(BASS_PluginLoad(L"bassflac.dll", BASS_UNICODE), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    // A full path to a file that does not exist fails with BASS_ERROR_FILEOPEN.
    EXPECT_EQ(BASS_PluginLoad(TestPath(L"absent.dll").c_str(), BASS_UNICODE), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
}
