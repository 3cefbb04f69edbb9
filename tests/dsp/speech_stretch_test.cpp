// The speech stream on real signals: output length follows the speed,
// pitch is kept (or moved by the pitch factor), the nonlinear speed-up
// shortens pauses more than speech at the same overall speed, also in short
// clips, and the stream's contract for writing, flushing and reading.
#include "speech_stream.h"
#include "speech_stretch_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using velmora::dsp::SpeechStretchStream;

namespace {

constexpr int kRate = 44100;

// Writes in blocks of 2048 frames and drains 4096 at a time, as the tempo
// processor does, then flushes and drains the rest.
std::vector<float> StretchAll(SpeechStretchStream& s, const std::vector<float>& in, int channels)
{
    std::vector<float> out, block(4096 * channels);
    const int frames = static_cast<int>(in.size() / channels);
    auto drain = [&] {
        int n;
        while ((n = s.ReadFloats(block.data(), 4096)) > 0)
            out.insert(out.end(), block.begin(), block.begin() + n * channels);
    };
    for (int pos = 0; pos < frames; pos += 2048) {
        EXPECT_TRUE(s.WriteFloats(in.data() + static_cast<size_t>(pos) * channels, std::min(2048, frames - pos)));
        drain();
    }
    EXPECT_TRUE(s.Flush());
    drain();
    return out;
}

double Rms(const std::vector<float>& x, size_t from, size_t to)
{
    double e = 0;
    for (size_t i = from; i < to; ++i)
        e += double(x[i]) * x[i];
    return std::sqrt(e / double(to - from));
}

// Share of the frames of channel 0 whose 10 ms level is above -40 dBFS.
double LoudShare(const std::vector<float>& x, int channels)
{
    const size_t frames = x.size() / channels, window = kRate / 100;
    size_t loud = 0, total = 0;
    for (size_t at = 0; at + window <= frames; at += window, ++total) {
        double e = 0;
        for (size_t i = at; i < at + window; ++i)
            e += double(x[i * channels]) * x[i * channels];
        if (10 * std::log10(e / window + 1e-20) > -40)
            ++loud;
    }
    return double(loud) / total;
}

}  // namespace

TEST(SpeechStretchTest, LengthFollowsSpeedAndToneKeepsPitch)
{
    for (float speed : {0.5f, 0.75f, 1.25f, 1.5f, 2.0f, 3.0f, 6.0f}) {
        SCOPED_TRACE(speed);
        for (int channels : {1, 2}) {
            SpeechStretchStream s;
            ASSERT_TRUE(s.Create(kRate, channels));
            s.SetSpeed(speed);
            EXPECT_FLOAT_EQ(s.Speed(), speed);
            const int frames = 8 * kRate;
            auto out = StretchAll(s, speech_test::Tone(440, frames, channels, kRate), channels);
            const double length = double(out.size() / channels), want = frames / speed;
            EXPECT_NEAR(length, want, want * 0.01) << channels << " channels";
            EXPECT_NEAR(speech_test::ToneFrequency(out, channels, size_t(length / 4), size_t(length * 3 / 4), kRate),
                        440.0, 440.0 * 0.005)
                << channels << " channels";
        }
    }
}

TEST(SpeechStretchTest, SpeechLengthFollowsSpeed)
{
    for (float speed : {0.5f, 1.5f, 2.5f, 3.0f}) {
        SCOPED_TRACE(speed);
        SpeechStretchStream s;
        ASSERT_TRUE(s.Create(48000, 2));
        s.SetSpeed(speed);
        const int frames = 10 * 48000;
        auto out = StretchAll(s, speech_test::Speech(frames, 2, 48000), 2);
        EXPECT_NEAR(double(out.size() / 2), frames / speed, frames / speed * 0.01);
    }
}

TEST(SpeechStretchTest, PitchFactorMovesToneAndKeepsLength)
{
    struct Case {
        float speed, pitch;
    } cases[] = {{1.0f, 2.0f}, {1.0f, 0.5f}, {1.0f, 1.189207f}, {1.5f, 0.890899f}, {2.0f, 1.5f}, {0.75f, 1.259921f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " pitch " << c.pitch);
        SpeechStretchStream s;
        ASSERT_TRUE(s.Create(kRate, 2));
        s.SetSpeed(c.speed);
        s.SetPitch(c.pitch);
        const int frames = 6 * kRate;
        auto out = StretchAll(s, speech_test::Tone(440, frames, 2, kRate), 2);
        const double length = double(out.size() / 2), want = frames / c.speed;
        EXPECT_NEAR(length, want, want * 0.01);
        EXPECT_NEAR(speech_test::ToneFrequency(out, 2, size_t(length / 4), size_t(length * 3 / 4), kRate),
                    440.0 * c.pitch, 440.0 * c.pitch * 0.005);
    }
}

TEST(SpeechStretchTest, NonlinearSpeedupShortensPausesMoreThanSpeech)
{
    const int frames = 20 * kRate;
    std::vector<char> voiced;
    auto speech = speech_test::Speech(frames, 1, kRate, &voiced);
    for (float speed : {1.0f, 2.0f, 3.0f}) {
        SCOPED_TRACE(speed);
        SpeechStretchStream plain, nonlinear;
        ASSERT_TRUE(plain.Create(kRate, 1));
        ASSERT_TRUE(nonlinear.Create(kRate, 1));
        nonlinear.EnableNonlinearSpeedup(1.0f);
        EXPECT_FLOAT_EQ(nonlinear.NonlinearSpeedupFactor(), 1.0f);
        plain.SetSpeed(speed);
        nonlinear.SetSpeed(speed);
        auto a = StretchAll(plain, speech, 1);
        auto b = StretchAll(nonlinear, speech, 1);
        // Same overall speed: the local speeds are steered back to it.
        EXPECT_NEAR(double(b.size()), frames / speed, frames / speed * 0.015);
        // Speech takes a larger share of the nonlinear output than of the plain one.
        const double plainShare = LoudShare(a, 1), nonlinearShare = LoudShare(b, 1);
        EXPECT_NEAR(plainShare, LoudShare(speech, 1), 0.05);
        EXPECT_GT(nonlinearShare, plainShare + 0.08) << "plain " << plainShare;
    }
}

TEST(SpeechStretchTest, NonlinearSpeedupKeepsTheLengthOfShortClips)
{
    // Clips of a few seconds: the speed-up has no time to even out, and some
    // end in a pause it has shortened (the speech's cycle is 560 ms).
    struct Case {
        bool speech;
        double seconds;
        float speed;
        int channels;
    } cases[] = {{false, 2.0, 1.0f, 2}, {false, 3.0, 2.0f, 1}, {false, 2.0, 1.5f, 2}, {true, 3.0, 2.0f, 2},
                 {true, 2.25, 2.0f, 1}, {true, 2.25, 1.0f, 2}, {true, 3.0, 1.0f, 1},  {true, 4.0, 3.0f, 1},
                 {true, 2.75, 1.5f, 2}, {true, 5.0, 1.0f, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.speech ? "speech " : "tone ") << c.seconds << " s at " << c.speed);
        const int frames = static_cast<int>(c.seconds * kRate);
        SpeechStretchStream s;
        ASSERT_TRUE(s.Create(kRate, c.channels));
        s.EnableNonlinearSpeedup(1.0f);
        s.SetSpeed(c.speed);
        auto in = c.speech ? speech_test::Speech(frames, c.channels, kRate)
                           : speech_test::Tone(440, frames, c.channels, kRate);
        auto out = StretchAll(s, in, c.channels);
        const double want = frames / c.speed;
        EXPECT_NEAR(double(out.size() / c.channels), want, want * 0.02);
    }
}

TEST(SpeechStretchTest, NonlinearSpeedupPlaysASteadySoundAtThePlainSpeedFromItsStart)
{
    // A tone swelling from 0.1 to 0.7 over 2 s is steady to the speed-up;
    // its level says which input time each part of the output comes from.
    const int frames = 2 * kRate;
    auto swell = speech_test::Swell(440, 0.1, 0.7, frames, 1, kRate);
    for (float speed : {1.0f, 2.0f}) {
        SCOPED_TRACE(speed);
        SpeechStretchStream s;
        ASSERT_TRUE(s.Create(kRate, 1));
        s.EnableNonlinearSpeedup(1.0f);
        s.SetSpeed(speed);
        auto out = StretchAll(s, swell, 1);
        const size_t window = kRate / 10;  // 44 periods of the tone
        for (double at : {0.2, 0.4, 0.6, 0.8}) {
            const size_t from = static_cast<size_t>(at * frames / speed) - window / 2;
            const double amplitude = std::sqrt(2.0) * Rms(out, from, from + window);
            EXPECT_NEAR((amplitude - 0.1) / 0.6, at, 0.01) << "at " << at << " of the output";
        }
    }
}

TEST(SpeechStretchTest, UnitSpeedPassesFramesThroughUnchanged)
{
    SpeechStretchStream s;
    ASSERT_TRUE(s.Create(22050, 2));
    auto in = speech_test::Speech(3 * 22050 + 17, 2, 22050);
    auto out = StretchAll(s, in, 2);
    ASSERT_EQ(out.size(), in.size());
    EXPECT_EQ(out, in);
}

TEST(SpeechStretchTest, SpeedChangesTakeEffectForLaterFrames)
{
    SpeechStretchStream s;
    ASSERT_TRUE(s.Create(kRate, 1));
    auto tone = speech_test::Tone(300, 4 * kRate, 1, kRate);
    std::vector<float> out, block(4096);
    auto drain = [&] {
        int n;
        while ((n = s.ReadFloats(block.data(), 4096)) > 0)
            out.insert(out.end(), block.begin(), block.begin() + n);
    };
    // Two seconds at 2x, then two at 0.5x: 1 s + 4 s of output.
    s.SetSpeed(2.0f);
    for (int pos = 0; pos < 2 * kRate; pos += 2048) {
        s.WriteFloats(tone.data() + pos, std::min(2048, 2 * kRate - pos));
        drain();
    }
    s.SetSpeed(0.5f);
    for (int pos = 2 * kRate; pos < 4 * kRate; pos += 2048) {
        s.WriteFloats(tone.data() + pos, std::min(2048, 4 * kRate - pos));
        drain();
    }
    s.Flush();
    drain();
    EXPECT_NEAR(double(out.size()), 5.0 * kRate, 5.0 * kRate * 0.01);
}

TEST(SpeechStretchTest, StreamContract)
{
    SpeechStretchStream s;
    float frame[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // Not created: nothing is taken or given.
    EXPECT_FALSE(s.WriteFloats(frame, 1));
    EXPECT_FALSE(s.Flush());
    EXPECT_EQ(s.ReadFloats(frame, 1), 0);
    EXPECT_EQ(s.FramesAvailable(), 0);
    for (auto bad : {std::pair{0, 2}, {44100, 0}, {999, 1}, {44100, 17}, {500000, 2}}) {
        EXPECT_FALSE(s.Create(bad.first, bad.second)) << bad.first << " " << bad.second;
        EXPECT_FALSE(s.IsCreated());
    }
    ASSERT_TRUE(s.Create(44100, 2));
    EXPECT_EQ(s.SampleRate(), 44100);
    EXPECT_EQ(s.Channels(), 2);
    // Out-of-range and non-finite settings.
    s.SetSpeed(100.0f);
    EXPECT_FLOAT_EQ(s.Speed(), SpeechStretchStream::kMaxSpeed);
    s.SetSpeed(NAN);
    EXPECT_FLOAT_EQ(s.Speed(), SpeechStretchStream::kMaxSpeed);
    s.SetSpeed(2.0f);
    s.SetPitch(0.0f);
    EXPECT_FLOAT_EQ(s.Pitch(), 0.25f);
    s.SetPitch(1.0f);
    s.EnableNonlinearSpeedup(5.0f);
    EXPECT_FLOAT_EQ(s.NonlinearSpeedupFactor(), 1.0f);
    s.EnableNonlinearSpeedup(0.0f);
    // A few frames are held until more arrive or a flush pushes them out.
    EXPECT_TRUE(s.WriteFloats(frame, 2));
    EXPECT_TRUE(s.WriteFloats(nullptr, 0));
    EXPECT_FALSE(s.WriteFloats(nullptr, 5));
    EXPECT_EQ(s.FramesAvailable(), 0);
    EXPECT_EQ(s.ReadFloats(frame, 10), 0);
    // An empty flush gives nothing; a flush after 2000 frames at 2x gives 1000.
    ASSERT_TRUE(s.Flush());
    EXPECT_EQ(s.FramesAvailable(), 1);  // the two frames, at 2x
    float sink[8];
    EXPECT_EQ(s.ReadFloats(sink, 4), 1);
    EXPECT_TRUE(s.Flush());
    EXPECT_EQ(s.FramesAvailable(), 0);
    auto tone = speech_test::Tone(200, 2000, 2, 44100);
    EXPECT_TRUE(s.WriteFloats(tone.data(), 2000));
    EXPECT_TRUE(s.Flush());
    EXPECT_EQ(s.FramesAvailable(), 1000);
    s.Destroy();
    EXPECT_FALSE(s.IsCreated());
    EXPECT_EQ(s.FramesAvailable(), 0);
}
