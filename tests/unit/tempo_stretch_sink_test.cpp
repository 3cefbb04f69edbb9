// uses: desktop_and_sink
// The Speedy and Signalsmith processors playing for real into the sink:
// seeks and tempo changes from this (the UI) thread while the mixing thread
// runs the stream procedure never deadlock, the played stream ends at the
// end of the file and takes the time the tempo gives it, and the processor
// can be freed and destroyed while its stream plays.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>

#include "audio_test_support.h"
#include "platform/audio/audio_library.h"
#include "playback/tempo/signalsmith_processor.h"
#include "playback/tempo/speedy_processor.h"
#include "playback/tempo/tempo_processor.h"

using namespace audio_test;

namespace {

constexpr DWORD kDecodeFloat = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE;

// Ends the process when a test overruns its deadline: a deadlock would
// otherwise hang until ctest's time-out with nothing said.
class Watchdog {
public:
    Watchdog(const char* what, int seconds) : what_(what)
    {
        thread_ = std::thread([this, seconds] {
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            while (!done_.load()) {
                if (std::chrono::steady_clock::now() > end) {
                    std::fprintf(stderr, "deadlock: %s did not finish within %d s\n", what_, seconds);
                    std::fflush(stderr);
                    TerminateProcess(GetCurrentProcess(), 3);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~Watchdog()
    {
        done_.store(true);
        thread_.join();
    }

private:
    const char* what_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

void CALLBACK CountEnd(HSYNC, DWORD, DWORD, void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); }

class StretchSinkTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
        path = TestPath(L"sine_10s.wav");
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            ASSERT_TRUE(WriteWav(path, 44100, 2, 441000, 440.0));
        }
        shortPath = TestPath(L"sine_3s.wav");
        if (GetFileAttributesW(shortPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
            ASSERT_TRUE(WriteWav(shortPath, 44100, 2, 3 * 44100, 440.0));
        }
    }
    void TearDown() override { BASS_Free(); }

    DWORD OpenSource(const std::wstring& p)
    {
        DWORD s = BASS_StreamCreateFile(FALSE, p.c_str(), 0, 0, kDecodeFloat);
        EXPECT_NE(s, 0u) << BASS_ErrorGetCode();
        return s;
    }

    std::wstring path, shortPath;
};

TEST_P(StretchSinkTest, SeeksAndTempoChangesWhilePlayingNeverDeadlock)
{
    Watchdog dog("seeking and tempo changes while playing", 60);
    std::unique_ptr<TempoProcessor> p(CreateTempoProcessor(GetParam()));
    ASSERT_EQ(p->GetAlgorithm(), GetParam());
    DWORD src = OpenSource(path);
    DWORD stream = p->CreateStream(src, 44100);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE)) << BASS_ErrorGetCode();
    // The mixing thread is pulling before the storm starts.
    ASSERT_TRUE(WaitFor([&] { return p->GetPosition() > 0.3; }, 5000));

    std::mt19937 rng(9);
    std::uniform_real_distribution<double> where(0.0, 9.0);
    std::uniform_real_distribution<float> tempo(-75.0f, 200.0f), pitch(-12.0f, 12.0f);
    int ops = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        switch (ops % 4) {
        case 0: p->SetPosition(where(rng)); break;
        case 1: p->SetTempo(tempo(rng)); break;
        case 2: p->SetPitch(pitch(rng)); break;
        default: EXPECT_TRUE(p->IsActive()); break;
        }
        EXPECT_LE(p->GetPosition(), p->GetLength() + 0.01);
        ++ops;
        // Now and then let whole blocks through between the changes.
        if (ops % 16 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    EXPECT_GT(ops, 100);
    EXPECT_EQ(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_PLAYING));
    // Still playing on: the source keeps advancing.
    p->SetTempo(0);
    p->SetPosition(1.0);
    EXPECT_TRUE(WaitFor([&] { return p->GetPosition() > 1.5; }, 5000)) << p->GetPosition();

    // Freed and destroyed while the mixing thread may be inside the procedure.
    p->FreeStream();
    EXPECT_EQ(BASS_ChannelIsActive(stream), 0u);
    p.reset();
    BASS_StreamFree(src);
}

TEST_P(StretchSinkTest, CreatingAndDestroyingWhilePlayingIsSafe)
{
    Watchdog dog("create and destroy while playing", 60);
    DWORD src = OpenSource(path);
    for (int round = 0; round < 12; ++round) {
        std::unique_ptr<TempoProcessor> p(CreateTempoProcessor(GetParam()));
        DWORD stream = p->CreateStream(src, 44100);
        ASSERT_NE(stream, 0u);
        ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * (round % 4)));
        if (round % 2)
            p->FreeStream();  // else the destructor frees it
        p.reset();
        EXPECT_EQ(BASS_ChannelIsActive(stream), 0u);
    }
    BASS_StreamFree(src);
}

TEST_P(StretchSinkTest, PlaysToTheEndInTheTimeTheTempoGives)
{
    Watchdog dog("playing to the end", 60);
    std::unique_ptr<TempoProcessor> p(CreateTempoProcessor(GetParam()));
    p->SetTempo(100);
    DWORD src = OpenSource(shortPath);
    DWORD stream = p->CreateStream(src, 44100);
    ASSERT_NE(stream, 0u);
    std::atomic<int> ends{0};
    ASSERT_NE(BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, CountEnd, &ends), 0u);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
    ASSERT_TRUE(WaitFor([&] { return ends.load() > 0; }, 15000)) << "no end of stream";
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 3 s at tempo +100: 1.5 s, plus the start of the output and the device
    // latency (half a second under Wine, whose clock can lag a little more);
    // at tempo 0 it would be over 3.5 s.
    EXPECT_GT(seconds, 1.3);
    EXPECT_LT(seconds, 3.4);
    EXPECT_TRUE(WaitFor([&] { return BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED; }, 2000));
    EXPECT_EQ(ends.load(), 1);
    p->FreeStream();
    BASS_StreamFree(src);
}

INSTANTIATE_TEST_SUITE_P(Processors, StretchSinkTest, ::testing::Values(int(TEMPO_SPEEDY), int(TEMPO_SIGNALSMITH)),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == TEMPO_SPEEDY ? std::string("Speedy") : std::string("Signalsmith");
                         });

}  // namespace
