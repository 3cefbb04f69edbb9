// The FLAC kernel on its own: the MD5 it signs the audio with, the header it
// writes, what it refuses, its plain and vector loops agreeing. The decoding
// checks are in flac_libflac_test.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "flac_encoder.h"
#include "flac_kernels.h"
#include "flac_test_signals.h"
#include "md5.h"

using velmora::dsp::FlacConfig;
using velmora::dsp::FlacEncoder;
using velmora::dsp::Md5;

namespace {

// Gives two lowercase hex digits per byte to match the digest strings; b has room for the two
// digits and the terminator.
std::string Hex(const uint8_t* d, size_t n)
{
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", d[i]);
        s += b;
    }
    return s;
}

// Reads count bits most significant first, starting at absolute bit firstBit, the way FLAC packs
// header fields; Bits(h, 40, 24), for example, reads bytes 5 to 7 as one big-endian number.
uint64_t Bits(const std::vector<uint8_t>& h, int firstBit, int count)
{
    uint64_t v = 0;
    for (int i = 0; i < count; ++i) {
        int bit = firstBit + i;
        // bit / 8 picks the byte and 7 - bit % 8 counts from its high end, so bit 40 is the top
        // bit of byte 5.
        v = (v << 1) | ((h[size_t(bit / 8)] >> (7 - bit % 8)) & 1);
    }
    return v;
}

}  // namespace

TEST(Md5Test, KnownDigestsWholeAndInPieces)
{
    struct Case {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        uint8_t d[16];
        Md5 whole;
        whole.Update(c.text.data(), c.text.size());
        whole.Digest(d);
        EXPECT_EQ(Hex(d, 16), c.digest) << c.text;
        // Byte by byte crosses every block boundary; the digest may be taken
        // midway without disturbing the sum.
        Md5 pieces;
        // Calling Digest after every byte only gives the right final answer if Digest leaves the
        // running state untouched.
        for (char ch : c.text) {
            pieces.Update(&ch, 1);
            pieces.Digest(d);
        }
        pieces.Digest(d);
        EXPECT_EQ(Hex(d, 16), c.digest) << c.text;
    }
}

TEST(FlacEncoderTest, RefusesWhatItCannotWrite)
{
    struct Case {
        const char* what;
        FlacConfig config;
    } cases[] = {
        {"no channels", {44100, 0, 16, 4096, 8}},
        {"nine channels", {44100, 9, 16, 4096, 8}},
        {"7 bits", {44100, 2, 7, 4096, 8}},
        {"25 bits", {44100, 2, 25, 4096, 8}},
        {"rate 0", {0, 2, 16, 4096, 8}},
        {"rate beyond 20 bits of tens", {655351, 2, 16, 4096, 8}},
        {"block of 15", {44100, 2, 16, 15, 8}},
        {"block of 16385", {44100, 2, 16, 16385, 8}},
        {"LPC order 13", {44100, 2, 16, 4096, 13}},
    };
    for (const auto& c : cases) {
        FlacEncoder e;
        EXPECT_FALSE(e.Configure(c.config)) << c.what;
    }
    FlacEncoder e;
    // This accepted config sits right at the limits: eight channels, 24 bits, blocks of 16 and LPC
    // order 0.
    EXPECT_TRUE(e.Configure({8000, 8, 24, 16, 0}));
}

TEST(FlacEncoderTest, HeaderDescribesOnlyCommittedFrames)
{
    FlacEncoder e;
    ASSERT_TRUE(e.Configure({48000, 2, 16, 1024, 8}));
    // Taken before any frame, this header gives the fixed size that the later one must match,
    // since EncodeAll writes the final header over the first.
    std::vector<uint8_t> first = e.Header();
    ASSERT_EQ(first.size(), FlacEncoder::kHeaderBytes);
    EXPECT_EQ(std::string(first.begin(), first.begin() + 4), "fLaC");
    EXPECT_EQ(first[4], 0x80) << "STREAMINFO, marked as the last metadata block";
    EXPECT_EQ(Bits(first, 8 * 5, 24), 34u);

    auto pcm = flac_test::Make(flac_test::Signal::kSine, 3000, 2, 16, 48000);
    std::vector<uint8_t> frame;
    e.EncodeFrame(pcm.data(), 1024, &frame);
    e.CommitFrame();
    // The second frame starts 2048 values in, because 1024 stereo frames take two values each.
    e.EncodeFrame(pcm.data() + 2048, 1024, &frame);
    e.CommitFrame();
    // 952 is what remains of the 3000 frames after two blocks of 1024.
    e.EncodeFrame(pcm.data() + 4096, 952, &frame);  // never reaches the file
    std::vector<uint8_t> h = e.Header();
    ASSERT_EQ(h.size(), first.size());
    // STREAMINFO's fields start after the four bytes of "fLaC" and the four-byte metadata block
    // header.
    const int info = 8 * 8;  // STREAMINFO's first bit
    // Minimum and maximum block size are both 1024, which shows the uncommitted 952-sample frame
    // is not counted.
    EXPECT_EQ(Bits(h, info, 16), 1024u);
    EXPECT_EQ(Bits(h, info + 16, 16), 1024u);
    // The minimum frame size is nonzero and the maximum is no smaller, so the sizes of committed
    // frames were recorded.
    EXPECT_GT(Bits(h, info + 32, 24), 0u);
    EXPECT_GE(Bits(h, info + 56, 24), Bits(h, info + 32, 24));
    // The fields hold the 20-bit rate, then channels minus one (2 - 1 = 1), bits minus one (16 - 1
    // = 15), and a 36-bit total of 2 × 1024 = 2048 samples.
    EXPECT_EQ(Bits(h, info + 80, 20), 48000u);
    EXPECT_EQ(Bits(h, info + 100, 3), 1u);
    EXPECT_EQ(Bits(h, info + 103, 5), 15u);
    EXPECT_EQ(Bits(h, info + 108, 36), 2048u);
    EXPECT_EQ(e.CommittedSamples(), 2048u);

    // The MD5 covers the two committed frames' samples, little-endian.
    Md5 expected;
    // 2 frames × 1024 × 2 channels gives 4096 interleaved samples, each fed to the hash as two
    // little-endian bytes.
    for (int i = 0; i < 2 * 1024 * 2; ++i) {
        uint8_t le[2] = {uint8_t(pcm[size_t(i)]), uint8_t(pcm[size_t(i)] >> 8)};
        expected.Update(le, 2);
    }
    uint8_t d[16];
    expected.Digest(d);
    // The MD5 fills the last 16 bytes of the 34-byte STREAMINFO, which starts at byte 8, so it
    // begins at 8 + 18 = 26.
    EXPECT_EQ(Hex(h.data() + 26, 16), Hex(d, 16));
}

TEST(FlacEncoderTest, SilenceAndToneCompressFarBelowRawSize)
{
    struct Case {
        const char* what;
        flac_test::Signal signal;
        double maxRatio;
    } cases[] = {
        {"silence", flac_test::Signal::kSilence, 0.01},
        {"constant level", flac_test::Signal::kDc, 0.01},
        {"sine", flac_test::Signal::kSine, 0.45},
        {"identical channels", flac_test::Signal::kSameChannels, 0.3},
    };
    for (const auto& c : cases) {
        FlacEncoder e;
        ASSERT_TRUE(e.Configure({44100, 2, 16, 4096, 8}));
        auto pcm = flac_test::Make(c.signal, 44100, 2, 16);
        auto stream = flac_test::EncodeAll(e, pcm);
        // Raw size counts two bytes per 16-bit sample.
        double ratio = double(stream.size()) / double(pcm.size() * 2);
        EXPECT_LT(ratio, c.maxRatio) << c.what;
    }
    // Noise cannot be predicted: the verbatim fallback keeps it near raw size.
    FlacEncoder e;
    ASSERT_TRUE(e.Configure({44100, 2, 16, 4096, 8}));
    auto noise = flac_test::Make(flac_test::Signal::kNoise, 44100, 2, 16);
    // The 1% margin leaves room for frame headers and the file header on top of verbatim samples.
    EXPECT_LT(double(flac_test::EncodeAll(e, noise).size()) / double(noise.size() * 2), 1.01);
}

// The vector loops write what the plain ones write, byte for byte (and
// flac_libflac_test decodes what the best of them writes).
TEST(FlacEncoderTest, PlainAndVectorLoopsWriteTheSameBytes)
{
    struct Case {
        const char* what;
        flac_test::Signal signal;
        int frames;
        FlacConfig config;
    } cases[] = {
        {"16-bit sine, predicted in 32 bits, short last frame",
         flac_test::Signal::kSine,
         9001,
         {44100, 2, 16, 4096, 8}},
        {"24-bit sine, predicted in 64 bits", flac_test::Signal::kSine, 9000, {96000, 2, 24, 4096, 12}},
        {"24-bit noise", flac_test::Signal::kNoise, 5000, {96000, 2, 24, 4096, 8}},
        {"odd block size", flac_test::Signal::kSine, 5000, {44100, 2, 16, 1000, 8}},
        {"wasted low bits", flac_test::Signal::kWastedBits, 5000, {44100, 2, 16, 4096, 8}},
        {"six channels", flac_test::Signal::kSine, 3000, {48000, 6, 16, 1152, 8}},
    };
    // Builds a fresh encoder and stream for a case under whichever kernel is forced at the time of
    // the call.
    auto encode = [](const Case& c) {
        FlacEncoder e;
        EXPECT_TRUE(e.Configure(c.config)) << c.what;
        auto pcm = flac_test::Make(c.signal, c.frames, c.config.channels, c.config.bitsPerSample, c.config.sampleRate);
        return flac_test::EncodeAll(e, pcm);
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(velmora::dsp::flac_kernels::ForceKernel("plain"));
        const auto plain = encode(c);
        // The kernel goes back to "best" before skipping, because a skip ends the test at once and
        // would otherwise leave "plain" forced for the tests that follow.
        if (!velmora::dsp::flac_kernels::ForceKernel("avx2")) {
            velmora::dsp::flac_kernels::ForceKernel("best");
            GTEST_SKIP() << "no AVX2 here";
        }
        const auto vector = encode(c);
        // Restored after each case, so a failing comparison still leaves the best kernel for later
        // tests.
        velmora::dsp::flac_kernels::ForceKernel("best");
        EXPECT_TRUE(plain == vector) << c.what;
    }
}
