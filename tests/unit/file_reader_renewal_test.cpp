// uses: encoder_addons
// File streams replace their worn Media Foundation reader now and then
// while they decode; what comes out must be what one reader gives, frame
// for frame, and a stream freed (or the engine left) while a replacement is
// under way must go quietly. The replacement period is forced down to a
// fraction of a second so that a short file goes through many.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "audio_test_support.h"
#include "platform/audio/audio_library.h"
#include "platform/audio/engine_internal.h"
#include "platform/audio/stream_source.h"

using namespace audio_test;
using velmora::audio::ReaderRenewalCount;
using velmora::audio::SetReaderRenewalSeconds;

namespace {

constexpr int kRate = 44100;
constexpr DWORD kDecodeFloat = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE;

// A tone that keeps changing (a slow glide), so that a frame repeated or
// skipped anywhere shows.
struct Glide {
    int64_t total = 0;
    int64_t done = 0;
};

DWORD CALLBACK GlideProc(HSTREAM, void* buffer, DWORD length, void* user)
{
    auto* g = static_cast<Glide*>(user);
    auto* out = static_cast<float*>(buffer);
    int64_t n = std::min<int64_t>(length / 8, g->total - g->done);
    for (int64_t i = 0; i < n; ++i) {
        double t = double(g->done + i) / kRate;
        double phase = 2 * kPi * (300.0 * t + 40.0 * t * t);
        // 16-bit steps, so that the lossless formats come back exact.
        out[i * 2] = float(std::lrint(12000.0 * std::sin(phase))) / 32768.0f;
        out[i * 2 + 1] = float(std::lrint(9000.0 * std::cos(1.5 * phase))) / 32768.0f;
    }
    g->done += n;
    return n < length / 8 || g->done >= g->total ? DWORD(n * 8) | BASS_STREAMPROC_END : DWORD(n * 8);
}

enum Kind { WAV, FLAC, MP3 };

// Writes `seconds` of the glide in the given format through the engine's
// encoders.
bool WriteGlide(Kind kind, const std::wstring& path, double seconds)
{
    Glide g{int64_t(seconds * kRate)};
    HSTREAM h = BASS_StreamCreate(kRate, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, GlideProc, &g);
    if (!h)
        return false;
    DeleteFileW(path.c_str());
    const DWORD flags = BASS_UNICODE | BASS_ENCODE_AUTOFREE | BASS_ENCODE_FP_16BIT;
    HENCODE e = kind == WAV    ? BASS_Encode_StartPCMFile(h, flags, path.c_str())
                : kind == FLAC ? BASS_Encode_FLAC_StartFile(h, nullptr, flags, path.c_str())
                               : BASS_Encode_MP3_StartFile(h, "--preset cbr 192", flags, path.c_str());
    if (!e) {
        BASS_StreamFree(h);
        return false;
    }
    std::vector<float> buf(8192);
    while (BASS_ChannelGetData(h, buf.data(), DWORD(buf.size() * 4) | BASS_DATA_FLOAT) != DWORD(-1)) {
    }
    return BASS_StreamFree(h) != 0;  // ends the encoder with a complete file
}

// Decodes the file from `from` (a frame) to its end; empty on failure.
std::vector<float> Decode(const std::wstring& path, int64_t from = 0)
{
    std::vector<float> all;
    HSTREAM h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kDecodeFloat);
    if (!h)
        return all;
    if (from && !BASS_ChannelSetPosition(h, QWORD(from) * 8, BASS_POS_BYTE)) {
        BASS_StreamFree(h);
        return all;
    }
    std::vector<float> buf(4096 * 2);
    for (;;) {
        DWORD got = BASS_ChannelGetData(h, buf.data(), DWORD(buf.size() * 4) | BASS_DATA_FLOAT);
        if (got == DWORD(-1))
            break;
        all.insert(all.end(), buf.begin(), buf.begin() + got / 4);
    }
    BASS_StreamFree(h);
    return all;
}

class RenewalTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(BASS_Init(0, kRate, 0, nullptr, nullptr)) << BASS_ErrorGetCode(); }
    void TearDown() override
    {
        SetReaderRenewalSeconds(120.0);
        BASS_Free();
    }
};

}  // namespace

TEST_F(RenewalTest, RenewedReadersDeliverTheFramesOfASingleReader)
{
    struct Case {
        const char* name;
        Kind kind;
        const wchar_t* file;
        float tolerance;  // largest difference of one sample
    };
    // Wine's MP3 decoder rounds a sample by one step now and then after a
    // seek: the tolerance is three steps of 16 bits.
    const Case cases[] = {
        {"WAV", WAV, L"renew.wav", 0.0f},
        {"FLAC", FLAC, L"renew.flac", 0.0f},
        {"MP3", MP3, L"renew.mp3", 1e-4f},
    };
    for (const Case& c : cases) {
        std::wstring path = TestPath(c.file);
        ASSERT_TRUE(WriteGlide(c.kind, path, 4.0)) << c.name << " error " << BASS_ErrorGetCode();
        SetReaderRenewalSeconds(0);
        const std::vector<float> single = Decode(path);
        ASSERT_GT(single.size(), size_t(3.9 * kRate * 2)) << c.name;

        SetReaderRenewalSeconds(0.25);
        const uint64_t before = ReaderRenewalCount();
        const int64_t from = 52711;  // a seek first: the replacements count from there
        for (int64_t start : {int64_t(0), from}) {
            std::vector<float> renewed = Decode(path, start);
            const std::vector<float> expected(single.begin() + start * 2, single.end());
            EXPECT_EQ(renewed.size(), expected.size()) << c.name << " from " << start;
            const size_t n = std::min(renewed.size(), expected.size());
            size_t first = n;  // the first sample out of tolerance
            for (size_t i = 0; i < n && first == n; ++i)
                if (std::fabs(renewed[i] - expected[i]) > c.tolerance)
                    first = i;
            EXPECT_EQ(first, n) << c.name << " from " << start << ": frame " << first / 2 << " of " << n / 2
                                << " differs by " << (first < n ? renewed[first] - expected[first] : 0.0f);
        }
        // Two passes of about four seconds, a replacement every half second at
        // the most (a fast reader's rule): several, or nothing was tried.
        EXPECT_GE(ReaderRenewalCount() - before, 8u) << c.name;
    }
}

// A replacement takes the decoder's thread for a moment; freeing the stream
// then, or leaving the engine, waits for it and tears everything down.
TEST_F(RenewalTest, FreeAndExitDuringARenewalEndEverything)
{
    std::wstring path = TestPath(L"renew_free.flac");
    ASSERT_TRUE(WriteGlide(FLAC, path, 3.0));
    SetReaderRenewalSeconds(0.01);  // a replacement at almost every block
    std::vector<float> buf(2048);
    for (int round = 0; round < 6; ++round) {
        HSTREAM h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kDecodeFloat);
        ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
        const uint64_t before = ReaderRenewalCount();
        ASSERT_GT(BASS_ChannelGetData(h, buf.data(), DWORD(buf.size() * 4) | BASS_DATA_FLOAT), 0u);
        ASSERT_TRUE(WaitFor([&] { return ReaderRenewalCount() > before; }, 10000)) << round;
        ASSERT_TRUE(BASS_StreamFree(h));
    }
    // A played stream renews while its buffer stands full; the exit frees it
    // and one more decoding stream in the middle of their replacements.
    HSTREAM played = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_SAMPLE_FLOAT | BASS_UNICODE);
    HSTREAM decoding = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kDecodeFloat);
    ASSERT_NE(played, 0u);
    ASSERT_NE(decoding, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(played, FALSE));
    ASSERT_GT(BASS_ChannelGetData(decoding, buf.data(), DWORD(buf.size() * 4) | BASS_DATA_FLOAT), 0u);
    const uint64_t before = ReaderRenewalCount();
    ASSERT_TRUE(WaitFor([&] { return ReaderRenewalCount() > before + 4; }, 10000));
    velmora::audio::ReleaseEngineAtExit();
    EXPECT_EQ(velmora::audio::LiveChannelCount(), 0);
    for (HSTREAM h : {played, decoding}) {
        EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), QWORD(-1));
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    }
}

// A file renamed while it plays cannot be opened again: the worn reader
// goes on to the end, and nothing is lost.
TEST_F(RenewalTest, AFileThatCannotBeOpenedAgainPlaysOnWithItsReader)
{
    std::wstring path = TestPath(L"renew_moved.wav");
    std::wstring moved = TestPath(L"renew_moved_away.wav");
    DeleteFileW(moved.c_str());
    ASSERT_TRUE(WriteWav(path, kRate, 2, 3 * kRate + 5));
    SetReaderRenewalSeconds(0);
    const std::vector<float> single = Decode(path);
    SetReaderRenewalSeconds(0.25);
    HSTREAM h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kDecodeFloat);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(MoveFileW(path.c_str(), moved.c_str())) << GetLastError();
    const uint64_t before = ReaderRenewalCount();
    std::vector<float> all, buf(4096 * 2);
    for (;;) {
        DWORD got = BASS_ChannelGetData(h, buf.data(), DWORD(buf.size() * 4) | BASS_DATA_FLOAT);
        if (got == DWORD(-1))
            break;
        all.insert(all.end(), buf.begin(), buf.begin() + got / 4);
    }
    BASS_StreamFree(h);
    EXPECT_EQ(ReaderRenewalCount(), before);
    EXPECT_TRUE(all == single);
    DeleteFileW(moved.c_str());
}
