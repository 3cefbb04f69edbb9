// uses: encoder_addons
// The engine's encoders judged by what they write: each file is decoded
// again through Media Foundation and compared with what the channel played
// (length, rate, channels, level, pitch; lossless formats sample for
// sample). Also where the tap sits among the processors, how an encoder
// ends (stop, its channel freed, the engine freed, a full disk, a disk that
// stalls meanwhile) and what a start refuses.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio_test_support.h"
#include "platform/audio/audio_library.h"
#include "platform/audio/encoder.h"

using namespace audio_test;

namespace {

constexpr int kRate = 48000;
// Files are decoded to float samples, with the path passed as a wide string.
constexpr DWORD kDecodeFloat = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE;
// These encoders end together with their channel and write floats as 16-bit samples.
constexpr DWORD kAutoFree16 = BASS_UNICODE | BASS_ENCODE_AUTOFREE | BASS_ENCODE_FP_16BIT;

// 16-bit values scaled to floats, so lossless formats can come back exact.
float Tone(int64_t i, int c, int rate)
{
    // Channel 0 carries 1000 Hz and every other channel 1500 Hz. Rounding to an integer before
    // dividing by 32768 makes each sample an exact 16-bit value, with a peak of about 0.488.
    double hz = c == 0 ? 1000.0 : 1500.0;
    return float(std::lrint(16000.0 * std::sin(2 * kPi * hz * double(i) / rate))) / 32768.0f;
}

// Progress of one tone shared with ToneProc through the user pointer. total and done count frames,
// and chans sets how many floats make one frame.
struct Source {
    int rate = kRate;
    int chans = 2;
    int64_t total = 0;
    int64_t done = 0;
};

DWORD CALLBACK ToneProc(HSTREAM, void* buffer, DWORD length, void* user)
{
    auto* s = static_cast<Source*>(user);
    auto* out = static_cast<float*>(buffer);
    // Frames = bytes / (4 * chans), capped by what remains. For example, 8192 bytes in stereo
    // gives 1024 frames, but only 300 frames if just 300 are left.
    int64_t n = std::min<int64_t>(length / (4 * s->chans), s->total - s->done);
    for (int64_t i = 0; i < n; ++i)
        for (int c = 0; c < s->chans; ++c)
            out[i * s->chans + c] = Tone(s->done + i, c, s->rate);
    s->done += n;
    DWORD bytes = DWORD(n * 4 * s->chans);
    // The end flag comes with the last frames, so a decoding read then returns -1 and Pump stops.
    return s->done >= s->total ? bytes | BASS_STREAMPROC_END : bytes;
}

struct Decoded {
    bool opened = false;
    int rate = 0, chans = 0;
    std::vector<float> pcm;
    // Interleaved samples / channels / rate; for example, 288000 samples in stereo at 48000 Hz is
    // 3.0 seconds. An unopened result has 0 channels and gives 0.
    double Seconds() const { return chans ? double(pcm.size() / size_t(chans)) / rate : 0; }
    std::vector<float> Channel(int c) const
    {
        std::vector<float> out;
        for (size_t i = size_t(c); i < pcm.size(); i += size_t(chans))
            out.push_back(pcm[i]);
        return out;
    }
};

Decoded DecodeFile(const std::wstring& path)
{
    Decoded d;
    HSTREAM h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kDecodeFloat);
    if (!h)
        return d;
    BASS_CHANNELINFO info{};
    BASS_ChannelGetInfo(h, &info);
    d.opened = true;
    d.rate = int(info.freq);
    d.chans = int(info.chans);
    std::vector<float> buf(size_t(8192) * info.chans);
    for (;;) {
        // The length is in bytes, so got / 4 floats are kept. A return of -1 (end or error) ends
        // the loop.
        DWORD got = BASS_ChannelGetData(h, buf.data(), DWORD(buf.size() * 4) | BASS_DATA_FLOAT);
        if (got == DWORD(-1))
            break;
        d.pcm.insert(d.pcm.end(), buf.begin(), buf.begin() + got / 4);
    }
    BASS_StreamFree(h);
    return d;
}

double Rms(const std::vector<float>& x, size_t skip)
{
    double s = 0;
    size_t n = 0;
    // Skips skip samples at each end; for example, 48000 samples with skip 4800 averages the
    // middle 38400. With nothing left it returns 0.
    for (size_t i = skip; i + skip < x.size(); ++i, ++n)
        s += double(x[i]) * x[i];
    return n ? std::sqrt(s / double(n)) : 0;
}

uint64_t FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA a{};
    // An unreadable file reports size 0.
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a))
        return 0;
    return (uint64_t(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

// Reads the whole decoding stream, as a reader faster than real time would.
void Pump(DWORD h)
{
    std::vector<float> buf(8192);
    // The data read is thrown away; each encoder on the channel receives it as it passes.
    while (BASS_ChannelGetData(h, buf.data(), DWORD(buf.size() * 4) | BASS_DATA_FLOAT) != DWORD(-1)) {
    }
}

// Counts the calls to the end callback and keeps the last reason. The tests expect exactly one
// call per encoder.
struct EndLog {
    std::atomic<int> calls{0};
    std::atomic<int> reason{0};
};
void CALLBACK NoteEnd(HENCODE, int reason, void* user)
{
    auto* log = static_cast<EndLog*>(user);
    log->reason = reason;
    log->calls.fetch_add(1);
}

enum Format { WAV, FLAC, MP3, OGG };
struct FormatCase {
    const char* name;
    Format format;
    const wchar_t* file;
    bool lossless;
    double lengthTolerance;  // seconds; lossy coders pad their last frame
};
const FormatCase kFormats[] = {
    {"WAV", WAV, L"enc.wav", true, 0.0},
    {"FLAC", FLAC, L"enc.flac", true, 0.0},
    {"MP3", MP3, L"enc.mp3", false, 0.08},
    {"OGG", OGG, L"enc.ogg", false, 0.05},
};

// FLAC takes no options, MP3 a CBR preset and Ogg a nominal bitrate, each asking for 192 kbps.
HENCODE StartFormat(Format f, DWORD channel, const std::wstring& path, DWORD flags = kAutoFree16)
{
    switch (f) {
    case WAV: return BASS_Encode_StartPCMFile(channel, flags, path.c_str());
    case FLAC: return BASS_Encode_FLAC_StartFile(channel, nullptr, flags, path.c_str());
    case MP3: return BASS_Encode_MP3_StartFile(channel, "--preset cbr 192", flags, path.c_str());
    default: return BASS_Encode_OGG_StartFile(channel, "--bitrate 192", flags, path.c_str());
    }
}

class EncoderTest : public ::testing::Test {
protected:
    // Each test gets its own engine on the no-sound device.
    void SetUp() override { ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode(); }
    void TearDown() override
    {
        // TearDown clears the file limit and the stall hook, so a failed test leaves neither for
        // the next one.
        velmora::audio::SetEncoderFileLimitForTests(0);
        velmora::audio::SetEncoderWritesStalledForTests(false);
        BASS_Free();
    }
};

}  // namespace

TEST_F(EncoderTest, EveryFormatDecodesToWhatWasPlayed)
{
    for (const auto& c : kFormats) {
        // Three seconds of stereo tone: total = 3 * 48000 = 144000 frames.
        Source src{kRate, 2, 3 * kRate};
        HSTREAM h = BASS_StreamCreate(kRate, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, ToneProc, &src);
        ASSERT_NE(h, 0u);
        std::wstring path = TestPath(c.file);
        DeleteFileW(path.c_str());
        HENCODE e = StartFormat(c.format, h, path);
        ASSERT_NE(e, 0u) << c.name << " error " << BASS_ErrorGetCode();
        Pump(h);
        // Freeing the channel ends an AUTOFREE encoder with a complete file.
        ASSERT_TRUE(BASS_StreamFree(h));
        // Stop fails because freeing the channel already freed this encoder.
        EXPECT_FALSE(BASS_Encode_Stop(e)) << c.name << ": the handle went with its channel";

        Decoded d = DecodeFile(path);
        ASSERT_TRUE(d.opened) << c.name << " error " << BASS_ErrorGetCode();
        EXPECT_EQ(d.rate, kRate) << c.name;
        EXPECT_EQ(d.chans, 2) << c.name;
        // The extra 1e-9 lets the lossless tolerance of 0 still pass a Seconds value that rounds
        // slightly.
        EXPECT_NEAR(d.Seconds(), 3.0, c.lengthTolerance + 1e-9) << c.name;
        for (int ch = 0; ch < 2; ++ch) {
            std::vector<float> x = d.Channel(ch);
            double hz = ch == 0 ? 1000.0 : 1500.0;
            EXPECT_NEAR(ZeroCrossingHz(x, d.rate), hz, hz * 0.005) << c.name << " channel " << ch;
            // A sine of peak 16000/32768 has an RMS of that peak / sqrt(2), about 0.345. The level
            // must be within 0.5 dB of it, ignoring 4800 samples (0.1 s) at each end.
            double expected = 16000.0 / 32768.0 / std::sqrt(2.0);
            EXPECT_NEAR(20 * std::log10(Rms(x, 4800) / expected), 0.0, 0.5) << c.name << " level, channel " << ch;
        }
        if (c.lossless) {
            size_t mismatches = 0;
            // Interleaved index i is frame i/2 and channel i%2. Exact equality holds because every
            // Tone value is a 16-bit value.
            for (size_t i = 0; i < d.pcm.size(); ++i)
                if (d.pcm[i] != Tone(int64_t(i / 2), int(i % 2), kRate))
                    ++mismatches;
            EXPECT_EQ(mismatches, 0u) << c.name;
        }
    }
}

namespace {

std::string FileBytes(const std::wstring& path, size_t most)
{
    // Returns at most the requested bytes, fewer for a shorter file, and an empty string when the
    // file cannot be opened.
    std::string bytes(most, '\0');
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f)
        return std::string();
    bytes.resize(fread(bytes.data(), 1, most, f));
    fclose(f);
    return bytes;
}

// The bitrate the file says it has: an MP3's first frame header, an Ogg
// Vorbis identification header's nominal rate; 0 when unreadable.
int FileKbps(Format format, const std::wstring& path)
{
    const std::string b = FileBytes(path, 4096);
    // Reads past the end give 0, so a short or empty file yields bitrate 0 instead of indexing out
    // of range.
    auto byte = [&](size_t i) { return i < b.size() ? unsigned(uint8_t(b[i])) : 0u; };
    if (format == MP3) {
        // The frame sync needs all 8 bits of the first byte and the top 3 of the second.
        if (byte(0) != 0xFF || (byte(1) & 0xE0) != 0xE0)
            return 0;
        static const int kMpeg1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
        static const int kMpeg2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
        // Bits 4-3 of the second byte pick the table (3 selects kMpeg1), and the third byte's high
        // nibble is the index. For example, bytes FF FB B0 give (0xFB>>3)&3 = 3 and index 0xB0>>4
        // = 11, which is 192.
        const bool mpeg1 = ((byte(1) >> 3) & 3) == 3;
        return (mpeg1 ? kMpeg1 : kMpeg2)[byte(2) >> 4];
    }
    if (b.compare(0, 4, "OggS") != 0)
        return 0;
    // With one lacing byte, the rate field starts at 27 + 1 + 20 = 48.
    const size_t at = 27 + byte(26) + 20;  // past the page header, "\x01vorbis", version, channels, rate, maximum
    // A little-endian 32-bit value in bits per second, divided by 1000; for example, 192000 gives
    // 192.
    return int(byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24) / 1000;
}

}  // namespace

// The bitrate setting is one number for every stream; each encoder takes
// the nearest it can give at the stream's rate and channels, and keeps them.
TEST_F(EncoderTest, LossyFormatsTakeTheNearestBitrateTheStreamAllows)
{
    struct Case {
        Format format;
        int rate, chans, kbps;
        int expected;  // kbps; -1: below the setting, +1: above it
    } const cases[] = {
        {MP3, 22050, 1, 192, 160}, {MP3, 8000, 1, 128, 64},   {MP3, 11025, 2, 320, 64},  {MP3, 24000, 2, 128, 128},
        {MP3, 32000, 1, 320, 320}, {MP3, 44100, 2, 192, 192}, {MP3, 48000, 2, 256, 256}, {OGG, 22050, 1, 192, -1},
        {OGG, 8000, 1, 320, -1},   {OGG, 11025, 2, 256, -1},  {OGG, 48000, 2, 8, +1},    {OGG, 44100, 2, 192, 192},
        {OGG, 32000, 1, 128, 128}, {OGG, 32000, 1, 320, -1},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.format == MP3 ? "MP3 " : "Ogg ") + std::to_string(c.rate) + " Hz " +
                                 std::to_string(c.chans) + " ch " + std::to_string(c.kbps) + " kbps";
        // Half a second of tone at the case's own rate and channel count.
        Source src{c.rate, c.chans, c.rate / 2};
        HSTREAM h = BASS_StreamCreate(DWORD(c.rate), DWORD(c.chans), BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, ToneProc,
                                      &src);
        ASSERT_NE(h, 0u);
        // A file of its own: the last one's decoder may still hold its file.
        const std::wstring path = TestPath(
            (L"nearest" + std::to_wstring(&c - cases) + (c.format == MP3 ? L".mp3" : L".ogg")).c_str());
        DeleteFileW(path.c_str());
        char options[32];
        // The same number in each format's option: a CBR preset for MP3, a nominal bitrate for
        // Ogg.
        snprintf(options, sizeof options, c.format == MP3 ? "--preset cbr %d" : "--bitrate %d", c.kbps);
        HENCODE e = c.format == MP3 ? BASS_Encode_MP3_StartFile(h, options, kAutoFree16, path.c_str())
                                    : BASS_Encode_OGG_StartFile(h, options, kAutoFree16, path.c_str());
        ASSERT_NE(e, 0u) << what << ": error " << BASS_ErrorGetCode();
        Pump(h);
        BASS_StreamFree(h);

        const int kbps = FileKbps(c.format, path);
        // For -1 the file must carry a real bitrate below the setting; for +1, one above it.
        if (c.expected == -1) {
            EXPECT_GT(kbps, 0) << what;
            EXPECT_LT(kbps, c.kbps) << what;
        } else if (c.expected == +1) {
            EXPECT_GT(kbps, c.kbps) << what;
        } else {
            EXPECT_EQ(kbps, c.expected) << what;
        }
        Decoded d = DecodeFile(path);
        ASSERT_TRUE(d.opened) << what;
        EXPECT_EQ(d.rate, c.rate) << what;
        EXPECT_EQ(d.chans, c.chans) << what;
        // The length is checked within 0.1 s and the pitch within 20 Hz, since lossy coding pads
        // the end.
        EXPECT_NEAR(d.Seconds(), 0.5, 0.1) << what;
        EXPECT_NEAR(ZeroCrossingHz(d.Channel(0), d.rate), 1000.0, 20.0) << what;
    }
}

TEST_F(EncoderTest, RecordsAfterTheEffectsAndBeforeTheSoftwareVolume)
{
    // An effect at priority 0 halves the sound; the software volume far below
    // silences it. The file has the first and not the second.
    auto halve = [](HDSP, DWORD, void* buffer, DWORD length, void*) {
        auto* x = static_cast<float*>(buffer);
        for (DWORD i = 0; i < length / 4; ++i)
            x[i] *= 0.5f;
    };
    auto mute = [](HDSP, DWORD, void* buffer, DWORD length, void*) { std::memset(buffer, 0, length); };
    Source src{kRate, 2, kRate};
    HSTREAM h = BASS_StreamCreate(kRate, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, ToneProc, &src);
    // The library runs higher priorities first. The mute at a very low priority runs after the tap
    // and the halving at 0 before it, so the file holds the halved tone.
    ASSERT_NE(BASS_ChannelSetDSP(h, mute, nullptr, -2000000000), 0u);
    ASSERT_NE(BASS_ChannelSetDSP(h, halve, nullptr, 0), 0u);
    std::wstring path = TestPath(L"tap.wav");
    ASSERT_NE(BASS_Encode_StartPCMFile(h, kAutoFree16, path.c_str()), 0u);
    Pump(h);
    BASS_StreamFree(h);
    Decoded d = DecodeFile(path);
    ASSERT_TRUE(d.opened);
    // Half the full level: 0.5 * 0.345, about 0.173, within 0.002 over the whole channel.
    EXPECT_NEAR(Rms(d.Channel(0), 0), 0.5 * 16000.0 / 32768.0 / std::sqrt(2.0), 0.002);
}

TEST_F(EncoderTest, EachWayOfEndingLeavesACompleteFile)
{
    struct Case {
        const char* how;
        int reason;
    } cases[] = {{"stop", velmora::audio::ENCODER_STOPPED},
                 {"stream freed", velmora::audio::ENCODER_CHANNEL_FREED},
                 {"engine freed", velmora::audio::ENCODER_CHANNEL_FREED}};
    for (const auto& c : cases) {
        for (const auto& f : kFormats) {
            // A played channel on "No sound": it advances in real time.
            Source src{kRate, 2, 600 * int64_t(kRate)};
            HSTREAM h = BASS_StreamCreate(kRate, 2, BASS_SAMPLE_FLOAT, ToneProc, &src);
            ASSERT_NE(h, 0u);
            std::wstring path = TestPath(f.file);
            HENCODE e = StartFormat(f.format, h, path);
            ASSERT_NE(e, 0u) << f.name;
            EndLog log;
            ASSERT_TRUE(velmora::audio::SetEncoderEndNotify(e, NoteEnd, &log));
            ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
            // Waits up to 10 s for half a second of tone to reach the encoder.
            ASSERT_TRUE(WaitFor([&] { return src.done > kRate / 2; }, 10000)) << f.name;
            if (std::string(c.how) == "stop") {
                ASSERT_TRUE(BASS_Encode_Stop(e));
                EXPECT_FALSE(velmora::audio::IsEncoderRunning(e));
                BASS_StreamFree(h);
            } else if (std::string(c.how) == "stream freed") {
                ASSERT_TRUE(BASS_StreamFree(h));
            } else {
                // Freeing the engine frees the channel too, hence CHANNEL_FREED. It is started
                // again for the next case and TearDown.
                ASSERT_TRUE(BASS_Free());
                ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
            }
            // Once the call returned the file is whole and the end was told once.
            EXPECT_EQ(log.calls.load(), 1) << c.how << " " << f.name;
            EXPECT_EQ(log.reason.load(), c.reason) << c.how << " " << f.name;
            Decoded d = DecodeFile(path);
            EXPECT_TRUE(d.opened) << c.how << " " << f.name;
            // More than 0.2 s shows the file holds audio, and less than 30 s that it ended with
            // the channel, well short of 600 s.
            EXPECT_GT(d.Seconds(), 0.2) << c.how << " " << f.name;
            EXPECT_LT(d.Seconds(), 30.0) << c.how << " " << f.name;
        }
    }
}

TEST_F(EncoderTest, AStalledDiskNeverHoldsUpTheEndAndTheWriterFinishesAlone)
{
    const char* const ways[] = {"stop", "stream freed", "engine freed"};
    for (const char* const& how : ways) {
        const std::string way = how;
        Source src{kRate, 2, 600 * int64_t(kRate)};
        HSTREAM h = BASS_StreamCreate(kRate, 2, BASS_SAMPLE_FLOAT, ToneProc, &src);
        ASSERT_NE(h, 0u);
        // A file of its own: the last one's decoder may still hold its file.
        std::wstring path = TestPath((L"stalled" + std::to_wstring(&how - ways) + L".wav").c_str());
        HENCODE e = StartFormat(WAV, h, path);
        ASSERT_NE(e, 0u) << how;
        EndLog log;
        ASSERT_TRUE(velmora::audio::SetEncoderEndNotify(e, NoteEnd, &log));
        ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
        ASSERT_TRUE(WaitFor([&] { return src.done > kRate / 2; }, 10000)) << how;

        // The helper runs the ending while writes stall and leaves them stalled; the test lifts
        // the stall itself further on.
        EXPECT_TRUE(ReturnsWhileTheDiskStalls([&] {
            if (way == "stop") {
                BASS_Encode_Stop(e);
                BASS_StreamFree(h);
            } else if (way == "stream freed") {
                BASS_StreamFree(h);
            } else {
                BASS_Free();
                BASS_Init(0, 44100, 0, nullptr, nullptr);
            }
        })) << how
            << ": the end waited for the disk";
        // The disk still stalls: the file is not done, the end not told, and
        // the exit's wait for it gives up at its bound.
        EXPECT_EQ(log.calls.load(), 0) << how;
        // While writes stall, a 50 ms bounded wait gives up and reports false.
        EXPECT_FALSE(velmora::audio::WaitForEncodersToFinish(50)) << how;
        velmora::audio::SetEncoderWritesStalledForTests(false);
        // Once the stall is lifted, the same wait finishes within kEncoderExitWaitMs and the
        // single end notice arrives.
        EXPECT_TRUE(velmora::audio::WaitForEncodersToFinish(velmora::audio::kEncoderExitWaitMs)) << how;
        EXPECT_EQ(log.calls.load(), 1) << how;
        EXPECT_EQ(log.reason.load(),
                  way == "stop" ? velmora::audio::ENCODER_STOPPED : velmora::audio::ENCODER_CHANNEL_FREED)
            << how;
        Decoded d = DecodeFile(path);
        EXPECT_TRUE(d.opened) << how;
        EXPECT_GT(d.Seconds(), 0.2) << how;
        EXPECT_LT(d.Seconds(), 30.0) << how;
        // After a stalled write, the tone must still be 1000 Hz within 5 Hz.
        EXPECT_NEAR(ZeroCrossingHz(d.Channel(0), d.rate), 1000.0, 5.0) << how;
    }
}

TEST_F(EncoderTest, AFullDiskEndsTheEncoderWithAPlayableFile)
{
    for (const auto& f : kFormats) {
        // 120000 bytes is far below the 20-second tone, which is about 3.84 MB as 16-bit stereo
        // WAV.
        constexpr uint64_t kLimit = 120000;
        velmora::audio::SetEncoderFileLimitForTests(kLimit);
        Source src{kRate, 2, 20 * int64_t(kRate)};
        HSTREAM h = BASS_StreamCreate(kRate, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, ToneProc, &src);
        std::wstring path = TestPath(f.file);
        HENCODE e = StartFormat(f.format, h, path);
        ASSERT_NE(e, 0u) << f.name;
        // The limit is cleared right after the start, yet the file must still stop at kLimit: the
        // test expects the limit to be read when the encoder starts.
        velmora::audio::SetEncoderFileLimitForTests(0);
        EndLog log;
        ASSERT_TRUE(velmora::audio::SetEncoderEndNotify(e, NoteEnd, &log));
        Pump(h);
        // The write failure ends the encoder on its own, with no stop or free.
        ASSERT_TRUE(WaitFor([&] { return log.calls.load() == 1; }, 10000)) << f.name;
        EXPECT_EQ(log.reason.load(), velmora::audio::ENCODER_WRITE_FAILED) << f.name;
        EXPECT_FALSE(velmora::audio::IsEncoderRunning(e)) << f.name;
        BASS_StreamFree(h);
        EXPECT_EQ(log.calls.load(), 1) << f.name << ": told once";
        uint64_t size = FileSize(path);
        EXPECT_LE(size, kLimit) << f.name;
        // The file holds at most the limit and more than half of it, so writing went on until the
        // disk was full.
        EXPECT_GT(size, kLimit / 2) << f.name;
        Decoded d = DecodeFile(path);
        ASSERT_TRUE(d.opened) << f.name;
        EXPECT_GT(d.Seconds(), 0.3) << f.name;
        if (f.lossless) {
            // Whole frames only, each sample as played.
            size_t mismatches = 0;
            for (size_t i = 0; i < d.pcm.size(); ++i)
                if (d.pcm[i] != Tone(int64_t(i / 2), int(i % 2), kRate))
                    ++mismatches;
            EXPECT_EQ(mismatches, 0u) << f.name;
        }
    }
}

TEST_F(EncoderTest, StartsRefusedWithTheReason)
{
    Source src{kRate, 2, kRate};
    HSTREAM h = BASS_StreamCreate(kRate, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, ToneProc, &src);
    Source six{kRate, 6, kRate};
    // A six-channel source for the MP3 refusal.
    HSTREAM h6 = BASS_StreamCreate(kRate, 6, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, ToneProc, &six);
    const std::wstring ok = TestPath(L"refused.mp3");
    // A file inside a folder that does not exist, so the file cannot be created.
    const std::wstring noFolder = TestPath(L"no such folder\\x.wav");
    struct Case {
        const char* what;
        HENCODE (*start)(DWORD, const std::wstring&);
        DWORD channel;
        const std::wstring* path;
        int error;
    } cases[] = {
        {"unknown channel",
         [](DWORD ch, const std::wstring& p) { return BASS_Encode_StartPCMFile(ch, BASS_UNICODE, p.c_str()); }, 0x7777,
         &ok, BASS_ERROR_HANDLE},
        {"folder missing",
         [](DWORD ch, const std::wstring& p) { return BASS_Encode_StartPCMFile(ch, BASS_UNICODE, p.c_str()); }, h,
         &noFolder, BASS_ERROR_CREATE},
        {"MP3 option not known",
         [](DWORD ch, const std::wstring& p) {
             return BASS_Encode_MP3_StartFile(ch, "--bitrate 192", BASS_UNICODE, p.c_str());
         },
         h, &ok, BASS_ERROR_ILLPARAM},
        {"MP3 bitrate not a number",
         [](DWORD ch, const std::wstring& p) {
             return BASS_Encode_MP3_StartFile(ch, "--preset cbr x", BASS_UNICODE, p.c_str());
         },
         h, &ok, BASS_ERROR_ILLPARAM},
        {"MP3 negative bitrate",
         [](DWORD ch, const std::wstring& p) {
             return BASS_Encode_MP3_StartFile(ch, "--preset cbr -5", BASS_UNICODE, p.c_str());
         },
         h, &ok, BASS_ERROR_ILLPARAM},
        {"a command line is not an option",
         [](DWORD ch, const std::wstring& p) {
             return BASS_Encode_OGG_StartFile(ch, "& del *.*", BASS_UNICODE, p.c_str());
         },
         h, &ok, BASS_ERROR_ILLPARAM},
        {"Ogg bitrate out of range",
         [](DWORD ch, const std::wstring& p) {
             return BASS_Encode_OGG_StartFile(ch, "--bitrate 2", BASS_UNICODE, p.c_str());
         },
         h, &ok, BASS_ERROR_ILLPARAM},
        {"MP3 of six channels",
         [](DWORD ch, const std::wstring& p) {
             return BASS_Encode_MP3_StartFile(ch, "--preset cbr 192", BASS_UNICODE, p.c_str());
         },
         h6, &ok, BASS_ERROR_FORMAT},
    };
    for (const auto& c : cases) {
        // Each case first deletes its path, so the check that no file is left is not fooled by an
        // earlier run.
        DeleteFileW(c.path->c_str());
        EXPECT_EQ(c.start(c.channel, *c.path), 0u) << c.what;
        EXPECT_EQ(BASS_ErrorGetCode(), c.error) << c.what;
    }
    // Every case deleted this path before its start, so any file here would come from a refused
    // start.
    EXPECT_EQ(GetFileAttributesW(ok.c_str()), INVALID_FILE_ATTRIBUTES) << "a refused start leaves no file";
    // The unknown handle also fails to stop, with the same handle error.
    EXPECT_FALSE(BASS_Encode_Stop(0x7777));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}
