// What our FLAC encoder writes, read back by Debian's libFLAC: every sample
// bit for bit, STREAMINFO as written, and the MD5 that libFLAC checks
// against the decoded audio. Debian's flac command tests a written file too.
#include <FLAC/stream_decoder.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "flac_encoder.h"
#include "flac_test_signals.h"

using flac_test::Signal;
using velmora::dsp::FlacConfig;
using velmora::dsp::FlacEncoder;

namespace {

// Holds one libFLAC decode: ok is set only when decoding reaches end of stream with no error
// reported, md5Ok comes from finishing the decoder, the four STREAMINFO fields come from Metadata,
// and pcm is filled frame by frame by Write.
struct Decoded {
    bool ok = false;
    bool md5Ok = false;
    unsigned rate = 0, channels = 0, bps = 0;
    uint64_t totalSamples = 0;
    std::vector<int32_t> pcm;  // interleaved
    std::string error;
};

// The client data libFLAC hands to every callback; bytes and out point at Decode's locals, so a
// Reader lives no longer than one Decode call, and pos is how much of bytes Read has already given
// out.
struct Reader {
    const std::vector<uint8_t>* bytes;
    size_t pos = 0;
    Decoded* out;
};

FLAC__StreamDecoderReadStatus Read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* user)
{
    auto* r = static_cast<Reader*>(user);
    // pos never passes the size, because each read advances it by at most what is left.
    size_t left = r->bytes->size() - r->pos;
    if (left == 0) {
        *bytes = 0;
        // End of stream is reported only once every byte has been handed over, with the count set
        // to zero, so the decoder sees the last frame first.
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    *bytes = std::min(*bytes, left);
    // On entry the count holds the buffer's capacity; it is cut to what remains, and the bytes
    // actually copied are reported back through it.
    std::memcpy(buffer, r->bytes->data() + r->pos, *bytes);
    r->pos += *bytes;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus Write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                     const FLAC__int32* const buffer[], void* user)
{
    auto* r = static_cast<Reader*>(user);
    // libFLAC delivers one array per channel; these loops interleave them again so pcm has the
    // encoder's input layout, e.g. a stereo block of 4096 appends 8192 values as L0 R0 L1 R1 and
    // so on.
    for (unsigned i = 0; i < frame->header.blocksize; ++i)
        for (unsigned c = 0; c < frame->header.channels; ++c)
            r->out->pcm.push_back(buffer[c][i]);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void Metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* user)
{
    auto* r = static_cast<Reader*>(user);
    // Only STREAMINFO is recorded, since the encoder writes no other metadata block worth checking
    // here.
    if (m->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    r->out->rate = m->data.stream_info.sample_rate;
    r->out->channels = m->data.stream_info.channels;
    r->out->bps = m->data.stream_info.bits_per_sample;
    r->out->totalSamples = m->data.stream_info.total_samples;
}

void Error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* user)
{
    // Messages are appended, so several errors pile up; any text here makes Decode's ok false even
    // when processing itself returned true.
    static_cast<Reader*>(user)->out->error += FLAC__StreamDecoderErrorStatusString[status];
}

Decoded Decode(const std::vector<uint8_t>& bytes)
{
    Decoded d;
    Reader r{&bytes, 0, &d};
    FLAC__StreamDecoder* dec = FLAC__stream_decoder_new();
    // MD5 checking has to be switched on before init; otherwise finish has nothing to compare
    // against the signature in STREAMINFO.
    FLAC__stream_decoder_set_md5_checking(dec, true);
    // The seek, tell, length and eof callbacks are null, so the decoder reads the in-memory stream
    // strictly forward.
    if (FLAC__stream_decoder_init_stream(dec, Read, nullptr, nullptr, nullptr, nullptr, Write, Metadata, Error, &r) !=
        FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        FLAC__stream_decoder_delete(dec);
        // If init fails, d goes back with ok and md5Ok both false.
        return d;
    }
    d.ok = FLAC__stream_decoder_process_until_end_of_stream(dec) && d.error.empty();
    d.md5Ok = FLAC__stream_decoder_finish(dec);  // false when the MD5 differs
    FLAC__stream_decoder_delete(dec);
    return d;
}

// The last FlacConfig field is the LPC order, as the case names below show, with 0 meaning fixed
// predictors only; frames counts samples per channel.
struct Case {
    const char* what;
    Signal signal;
    int frames;
    FlacConfig config;
};

}  // namespace

TEST(FlacLibflacTest, DecodesBitExactWithMatchingMd5)
{
    // "Odd block size" gives nine frames of 1000 and a last one of 1; "three-byte frame numbers"
    // makes 48000 / 16 = 3000 frames, and frame numbers from 2048 on need three bytes in FLAC's
    // coding; 655349 fits no frame-header rate field, being over 65535 and not a multiple of ten.
    const Case cases[] = {
        {"16-bit stereo sine", Signal::kSine, 44100, {44100, 2, 16, 4096, 8}},
        {"16-bit stereo noise", Signal::kNoise, 20000, {44100, 2, 16, 4096, 8}},
        {"16-bit extremes (side needs 17 bits)", Signal::kExtremes, 9000, {48000, 2, 16, 4096, 8}},
        {"inverted channels", Signal::kInverted, 9000, {48000, 2, 16, 4096, 8}},
        {"identical channels", Signal::kSameChannels, 9000, {48000, 2, 16, 4096, 8}},
        {"square wave", Signal::kSquare, 9000, {44100, 2, 16, 4096, 12}},
        {"silence", Signal::kSilence, 10000, {44100, 2, 16, 4096, 8}},
        {"wasted low bits", Signal::kWastedBits, 9000, {44100, 2, 16, 4096, 8}},
        {"mono 8-bit", Signal::kSine, 5000, {8000, 1, 8, 1152, 8}},
        {"24-bit noise", Signal::kNoise, 8192, {96000, 2, 24, 4096, 8}},
        {"24-bit extremes", Signal::kExtremes, 8192, {96000, 2, 24, 4096, 8}},
        {"24-bit sine, LPC 12", Signal::kSine, 20000, {96000, 2, 24, 4608, 12}},
        {"six channels", Signal::kSine, 7000, {48000, 6, 16, 4096, 8}},
        {"fixed predictors only", Signal::kSine, 9000, {44100, 2, 16, 4096, 0}},
        {"odd block size", Signal::kSine, 9001, {44100, 2, 16, 1000, 8}},
        {"shorter than one block", Signal::kSine, 100, {44100, 2, 16, 4096, 8}},
        {"one frame of one sample", Signal::kNoise, 1, {44100, 2, 16, 4096, 8}},
        {"rate written in Hz", Signal::kSine, 5000, {11025, 1, 16, 4096, 8}},
        {"rate written in tens of Hz", Signal::kSine, 5000, {100000, 1, 16, 4096, 8}},
        {"rate left to STREAMINFO", Signal::kSine, 5000, {655349, 1, 16, 4096, 8}},
        {"three-byte frame numbers", Signal::kSine, 16 * 3000, {44100, 1, 16, 16, 2}},
    };
    for (const auto& c : cases) {
        FlacEncoder e;
        ASSERT_TRUE(e.Configure(c.config)) << c.what;
        auto pcm = flac_test::Make(c.signal, c.frames, c.config.channels, c.config.bitsPerSample, c.config.sampleRate);
        // EncodeAll rewrites the header after the last frame, so the decoder sees the final sample
        // count and MD5.
        Decoded d = Decode(flac_test::EncodeAll(e, pcm));
        EXPECT_TRUE(d.ok) << c.what << ": " << d.error;
        EXPECT_TRUE(d.md5Ok) << c.what;
        EXPECT_EQ(d.rate, unsigned(c.config.sampleRate)) << c.what;
        EXPECT_EQ(d.channels, unsigned(c.config.channels)) << c.what;
        EXPECT_EQ(d.bps, unsigned(c.config.bitsPerSample)) << c.what;
        // total_samples counts samples per channel, so it equals frames, not pcm.size().
        EXPECT_EQ(d.totalSamples, uint64_t(c.frames)) << c.what;
        EXPECT_TRUE(d.pcm == pcm) << c.what << ": decoded samples differ";
    }
}

TEST(FlacLibflacTest, StreamCutAfterACommittedFrameIsValid)
{
    // What a full disk leaves: the frames that made it, the header fixed up.
    FlacEncoder e;
    ASSERT_TRUE(e.Configure({44100, 2, 16, 4096, 8}));
    auto pcm = flac_test::Make(Signal::kSine, 10 * 4096, 2, 16);
    // With commitFrames at 3, the fourth frame is encoded but neither appended nor committed, so
    // the stream should hold exactly three blocks of 4096.
    Decoded d = Decode(flac_test::EncodeAll(e, pcm, 3));
    EXPECT_TRUE(d.ok) << d.error;
    EXPECT_TRUE(d.md5Ok);
    EXPECT_EQ(d.totalSamples, 3u * 4096u);
    // std::equal runs over the decoded length only, comparing it with the start of pcm; the size
    // check below catches a decode that came out short.
    EXPECT_TRUE(std::equal(d.pcm.begin(), d.pcm.end(), pcm.begin()));
    // 3 frames of 4096 samples in 2 channels gives 24576 values.
    EXPECT_EQ(d.pcm.size(), 3u * 4096u * 2u);
}

TEST(FlacLibflacTest, FlacCommandTestsTheFile)
{
    FlacEncoder e;
    ASSERT_TRUE(e.Configure({48000, 2, 16, 4096, 8}));
    auto pcm = flac_test::Make(Signal::kSine, 48000 * 2, 2, 16, 48000);
    auto stream = flac_test::EncodeAll(e, pcm);
    // The path lives in a writable array because mkstemps replaces the six X's in place; the
    // suffix length of 5 keeps ".flac" at the end.
    char path[] = "/tmp/velmora_flac_XXXXXX.flac";
    int fd = mkstemps(path, 5);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, stream.data(), stream.size()), ssize_t(stream.size()));
    close(fd);
    // For the flac command, -t decodes and checks the file, -s silences progress and -w treats
    // warnings as errors; stderr joins stdout so both reach the test log.
    std::string cmd = std::string("flac -t -s -w ") + path + " 2>&1";
    int status = std::system(cmd.c_str());
    // The file is removed before the status is checked, so a failing run leaves no temporary file
    // behind.
    unlink(path);
    EXPECT_EQ(status, 0) << "flac -t rejected the file";
}
