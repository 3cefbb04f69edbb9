// Our speech stream next to Debian's libsonic: the same input, speed and
// pitch give the same output length (within 1 %) and the same pitch.
#include "speech_stream.h"
#include "speech_stretch_signals.h"
#include "speech_stretch_sonic_api.h"

#include <gtest/gtest.h>

#include <vector>

using velmora::dsp::SpeechStretchStream;

namespace {

constexpr int kRate = 44100;

// Writes the input in 2048-frame blocks and drains after each write, then flushes and drains once
// more. It returns interleaved samples. The read count is in frames: block holds 4096 frames, and
// n * channels samples are copied.
std::vector<float> Sonic(const std::vector<float>& in, int channels, float speed, float pitch)
{
    sonicStream s = sonicCreateStream(kRate, channels);
    sonicSetSpeed(s, speed);
    sonicSetPitch(s, pitch);
    std::vector<float> out, block(4096 * channels);
    const int frames = static_cast<int>(in.size() / channels);
    // Reads until the stream returns no more frames, so each call collects everything buffered so
    // far.
    auto drain = [&] {
        int n;
        while ((n = sonicReadFloatFromStream(s, block.data(), 4096)) > 0)
            out.insert(out.end(), block.begin(), block.begin() + n * channels);
    };
    for (int pos = 0; pos < frames; pos += 2048) {
        sonicWriteFloatToStream(s, in.data() + static_cast<size_t>(pos) * channels, std::min(2048, frames - pos));
        drain();
    }
    // The flush makes the stream emit what it still holds from the last blocks. Without it the
    // output would be short and the length checks would fail.
    sonicFlushStream(s);
    drain();
    sonicDestroyStream(s);
    return out;
}

// Mirrors Sonic with the same block sizes and read pattern, so the two output lengths compare
// directly. A failed Create is recorded by EXPECT_TRUE, but the run goes on.
std::vector<float> Ours(const std::vector<float>& in, int channels, float speed, float pitch)
{
    SpeechStretchStream s;
    EXPECT_TRUE(s.Create(kRate, channels));
    s.SetSpeed(speed);
    s.SetPitch(pitch);
    std::vector<float> out, block(4096 * channels);
    const int frames = static_cast<int>(in.size() / channels);
    auto drain = [&] {
        int n;
        while ((n = s.ReadFloats(block.data(), 4096)) > 0)
            out.insert(out.end(), block.begin(), block.begin() + n * channels);
    };
    for (int pos = 0; pos < frames; pos += 2048) {
        s.WriteFloats(in.data() + static_cast<size_t>(pos) * channels, std::min(2048, frames - pos));
        drain();
    }
    s.Flush();
    drain();
    return out;
}

}  // namespace

TEST(SpeechStretchSonicTest, SameLengthAndPitchAsLibsonic)
{
    struct Case {
        float speed, pitch;
    } cases[] = {{0.5f, 1.0f}, {1.5f, 1.0f}, {2.0f, 1.0f}, {3.0f, 1.0f}, {1.0f, 1.5f}, {2.0f, 0.7937f}};
    // Pitch is compared on a mono tone: with the stereo tone, Debian's libsonic
    // gives half the expected frequency at pitch 1.5.
    const auto tone = speech_test::Tone(440, 8 * kRate, 1, kRate);
    const auto speech = speech_test::Speech(8 * kRate, 2, kRate);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " pitch " << c.pitch);
        auto theirs = Sonic(tone, 1, c.speed, c.pitch);
        auto ours = Ours(tone, 1, c.speed, c.pitch);
        // The expected frame count is input length over speed. For example, speed 2 gives 8 *
        // 44100 / 2 = 176400 frames, with a 1 % tolerance of 1764.
        const double want = 8.0 * kRate / c.speed;
        EXPECT_NEAR(double(ours.size()), want, want * 0.01);
        EXPECT_NEAR(double(ours.size()), double(theirs.size()), theirs.size() * 0.01);
        // Both outputs are measured over the same frame range, 1/8 to 3/8 of ours, which skips the
        // start. This is valid because the lengths already agree within 1 %.
        const size_t from = ours.size() / 8, to = ours.size() * 3 / 8;
        const double f = speech_test::ToneFrequency(ours, 1, from, to, kRate);
        const double g = speech_test::ToneFrequency(theirs, 1, from, to, kRate);
        // The tolerance is 0.5 % of the target. For example, pitch 1.5 expects 660 Hz ± 3.3 Hz.
        EXPECT_NEAR(f, 440.0 * c.pitch, 440.0 * c.pitch * 0.005);
        EXPECT_NEAR(f, g, 440.0 * c.pitch * 0.005);

        // The stereo speech signal is checked for length only.
        auto theirSpeech = Sonic(speech, 2, c.speed, c.pitch);
        auto ourSpeech = Ours(speech, 2, c.speed, c.pitch);
        EXPECT_NEAR(double(ourSpeech.size()), double(theirSpeech.size()), theirSpeech.size() * 0.01);
    }
}
