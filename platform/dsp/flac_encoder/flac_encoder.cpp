/*
 * Turns one block of interleaved samples at a time into a FLAC frame and keeps the stream totals
 * that its STREAMINFO header reports. Configure checks the settings, resets the totals and sizes
 * the work buffers. EncodeFrame splits the channels and picks each subframe's coding, using
 * ChooseStereo for two channels. It writes the frame through a BitWriter over *out and leaves the
 * frame pending. CommitFrame then adds the pending audio to the MD5, and the frame to the sample
 * count and size bounds that Header packs. Encoding again before committing replaces the pending
 * frame, so only committed frames reach the totals.
 */
#include "flac_encoder.h"

#include <algorithm>

#include "flac_bitstream.h"

namespace velmora::dsp {

bool FlacEncoder::Configure(const FlacConfig& c)
{
    // Each limit keeps a field within what Header packs: 655350 fits the 20-bit rate, channels - 1
    // (at most 7) fits 3 bits, and bitsPerSample - 1 (at most 23) fits 5. On failure the previous
    // configuration and totals stay as they were.
    if (c.sampleRate < 1 || c.sampleRate > 655350 || c.channels < 1 || c.channels > 8 || c.bitsPerSample < 8 ||
        c.bitsPerSample > 24 || c.blockSize < 16 || c.blockSize > 16384 || c.maxLpcOrder < 0 ||
        c.maxLpcOrder > kMaxLpcOrder)
        return false;
    config_ = c;
    // A reconfigured encoder starts a new stream: the digest, the counts and the pending frame all
    // go back to empty.
    md5_.Reset();
    totalSamples_ = 0;
    frameNumber_ = 0;
    minFrameBytes_ = maxFrameBytes_ = 0;
    pendingFrames_ = 0;
    pendingBytes_ = 0;
    const size_t n = size_t(c.blockSize);
    for (auto& ch : channel_)
        ch.assign(n, 0);
    // Channels 2..7 lie back to back, blockSize apart: six channels of 4096 frames take 4 * 4096
    // values here, and fewer than three channels take none.
    extra_.assign(n * size_t(std::max(0, c.channels - 2)), 0);
    SizeAnalysis(n);
    // A sample needs at most 3 bytes (24 bits), so the resize in SplitChannels stays within this
    // capacity.
    pendingAudio_.reserve(n * size_t(c.channels) * 3);
    return true;
}

std::vector<uint8_t> FlacEncoder::Header() const
{
    std::vector<uint8_t> h = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34};  // STREAMINFO, the last block
    // Appends the low `bytes` bytes of v, most significant first, since STREAMINFO's fields are
    // big-endian.
    auto put = [&h](uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            h.push_back(uint8_t(v >> (8 * i)));
    };
    // The minimum and maximum block size are both the configured size.
    put(uint64_t(config_.blockSize), 2);
    put(uint64_t(config_.blockSize), 2);
    // Both stay 0 until a frame is committed.
    put(minFrameBytes_, 3);
    put(maxFrameBytes_, 3);
    // 20 bits rate, 3 bits channels - 1, 5 bits bps - 1, 36 bits samples.
    uint64_t packed = (uint64_t(config_.sampleRate) << 44) | (uint64_t(config_.channels - 1) << 41) |
                      (uint64_t(config_.bitsPerSample - 1) << 36) | (totalSamples_ & 0xFFFFFFFFFULL);
    // 20 + 3 + 5 + 36 = 64 bits, so 8 bytes hold it exactly. With the 10 bytes before it and the
    // 16-byte digest, the block is 34 bytes and the header 42.
    put(packed, 8);
    uint8_t digest[16];
    md5_.Digest(digest);
    h.insert(h.end(), digest, digest + 16);
    return h;
}

void FlacEncoder::EncodeFrame(const int32_t* in, int n, std::vector<uint8_t>* out)
{
    // Cleared before the range check, so a rejected n leaves no bytes and nothing for CommitFrame
    // to count.
    out->clear();
    pendingFrames_ = 0;
    if (n < 1 || n > config_.blockSize)
        return;
    const int chans = config_.channels;
    const int bps = config_.bitsPerSample;
    SplitChannels(in, n);
    Subframe chosen[2];
    // Two channels take the cheapest of four pairings. Otherwise the value is chans - 1, FLAC's
    // code for that many independent channels.
    const int assignment = chans == 2 ? ChooseStereo(n, chosen) : chans - 1;

    // Room for the largest frame: every channel verbatim with a bit to
    // spare, headers and the CRC.
    out->resize(size_t(n) * size_t(chans) * size_t(bps + 1) / 8 + size_t(chans) * 8 + 32);
    // The writer fills out's storage in place, so *out keeps the size set above until EndFrame. At
    // 4096 frames, two channels and 16 bits that room is 4096 * 2 * 17 / 8 + 16 + 32 = 17456
    // bytes.
    BitWriter w(out->data());

    WriteFrameHeader(w, n, assignment);

    if (chans == 2) {
        const int32_t* sources[2];
        int widths[2] = {bps, bps};
        // Assignments 8, 9 and 10 are left-side, side-right and mid-side. Each pair's source order
        // matches chosen[] from ChooseStereo. Side spans one bit more than the inputs, so it is
        // written at bps + 1.
        switch (assignment) {
        case 1:
            sources[0] = channel_[0].data();
            sources[1] = channel_[1].data();
            break;
        case 8:
            sources[0] = channel_[0].data();
            sources[1] = channel_[3].data();
            widths[1] = bps + 1;
            break;
        case 9:
            sources[0] = channel_[3].data();
            sources[1] = channel_[1].data();
            widths[0] = bps + 1;
            break;
        default:
            sources[0] = channel_[2].data();
            sources[1] = channel_[3].data();
            widths[1] = bps + 1;
            break;
        }
        for (int c = 0; c < 2; ++c)
            WriteSubframe(w, chosen[c], sources[c], n, widths[c]);
    } else {
        // One candidate serves every channel in turn. Each channel is chosen and written before
        // the next one overwrites it, and slot 0's residual buffers are reused in the same way.
        Subframe& single = candidates_[0];
        for (int c = 0; c < chans; ++c) {
            const int32_t* x = c < 2 ? channel_[c].data() : extra_.data() + size_t(c - 2) * size_t(config_.blockSize);
            ChooseSubframe(x, n, bps, 0, &single);
            WriteSubframe(w, single, x, n, bps);
        }
    }
    EndFrame(w, out);
    // Set last, so only a frame that was fully written is pending.
    pendingFrames_ = n;
    // The frame's size for STREAMINFO is whatever size *out has once EndFrame returns.
    pendingBytes_ = out->size();
}

// The frame's channels apart, and its audio as the MD5 will take it once
// the frame is committed.
void FlacEncoder::SplitChannels(const int32_t* in, int n)
{
    const int chans = config_.channels;
    const int bps = config_.bitsPerSample;
    const int bytesPerSample = (bps + 7) / 8;
    pendingAudio_.resize(size_t(n) * size_t(chans) * size_t(bytesPerSample));
    uint8_t* audio = pendingAudio_.data();
    // De-interleaves: sample i of channel c sits at in[i * chans + c], so stereo input runs L0 R0
    // L1 R1.
    for (int c = 0; c < chans; ++c) {
        int32_t* dst = c < 2 ? channel_[c].data() : extra_.data() + size_t(c - 2) * size_t(config_.blockSize);
        for (int i = 0; i < n; ++i)
            dst[i] = in[size_t(i) * size_t(chans) + size_t(c)];
    }
    const size_t samples = size_t(n) * size_t(chans);
    // The MD5 takes each sample little-endian in bytesPerSample bytes, in the input's interleaved
    // order, so a 20-bit -1 becomes FF FF FF. The 16-bit loop gives the same bytes as the general
    // loop.
    if (bytesPerSample == 2) {
        for (size_t i = 0; i < samples; ++i) {
            audio[2 * i] = uint8_t(in[i]);
            audio[2 * i + 1] = uint8_t(in[i] >> 8);
        }
    } else {
        for (size_t i = 0; i < samples; ++i)
            for (int b = 0; b < bytesPerSample; ++b)
                *audio++ = uint8_t(uint32_t(in[i]) >> (8 * b));
    }
}

// The frame's mid and side, and the cheapest pair of left-right,
// left-side, side-right and mid-side; returns its channel assignment.
int FlacEncoder::ChooseStereo(int n, Subframe chosen[2])
{
    const int bps = config_.bitsPerSample;
    int32_t* l = channel_[0].data();
    int32_t* r = channel_[1].data();
    int32_t* mid = channel_[2].data();
    int32_t* side = channel_[3].data();
    // Mid is floor((l + r) / 2): l = 3 and r = -4 give -1 >> 1 = -1. Side is l - r, one bit wider,
    // hence bps + 1 for it below.
    for (int i = 0; i < n; ++i) {
        mid[i] = (l[i] + r[i]) >> 1;
        side[i] = l[i] - r[i];
    }
    // Each candidate has its own slot, so its residual pointer into residuals_ stays valid while
    // the other three are computed, and after two of them are copied into chosen.
    Subframe* local = candidates_;
    ChooseSubframe(l, n, bps, 0, &local[0]);
    ChooseSubframe(r, n, bps, 1, &local[1]);
    ChooseSubframe(mid, n, bps, 2, &local[2]);
    ChooseSubframe(side, n, bps + 1, 3, &local[3]);
    const uint64_t lr = local[0].bits + local[1].bits;
    const uint64_t ls = local[0].bits + local[3].bits;
    const uint64_t rs = local[3].bits + local[1].bits;
    const uint64_t ms = local[2].bits + local[3].bits;
    // On a tie left-right wins, then mid-side, then left-side, and side-right is the default. For
    // example, left 1000, right 1000, mid 600 and side 300 bits give pairs of 2000, 1300, 1300 and
    // 900, so mid-side (10) wins.
    const uint64_t least = std::min({lr, ls, rs, ms});
    // The assignment, and which two of the four it takes.
    int assignment = 9, first = 3, second = 1;
    if (least == lr) {
        assignment = 1, first = 0, second = 1;
    } else if (least == ms) {
        assignment = 10, first = 2, second = 3;
    } else if (least == ls) {
        assignment = 8, first = 0, second = 3;
    }
    chosen[0] = local[first];
    chosen[1] = local[second];
    return assignment;
}

void FlacEncoder::CommitFrame()
{
    // Nothing is pending when no frame was encoded since the last commit or the last EncodeFrame
    // rejected its length; committing the same frame twice also lands here.
    if (pendingFrames_ <= 0)
        return;
    md5_.Update(pendingAudio_.data(), pendingAudio_.size());
    totalSamples_ += uint64_t(pendingFrames_);
    uint32_t bytes = uint32_t(pendingBytes_);
    // A minimum of 0 means no frame yet, so the first committed frame sets it.
    minFrameBytes_ = minFrameBytes_ == 0 ? bytes : std::min(minFrameBytes_, bytes);
    maxFrameBytes_ = std::max(maxFrameBytes_, bytes);
    pendingFrames_ = 0;
    ++frameNumber_;
}

}  // namespace velmora::dsp
