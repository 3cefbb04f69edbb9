// FLAC files through our own encoder kernel: whole frames are written and
// only then counted, so the header rewritten at the end (or after a full
// disk) describes exactly the frames in the file.
#include <vector>

#include "flac_encoder.h"
#include "platform/audio/encoder.h"

namespace velmora::audio {

namespace {

// Frames per FLAC block. Configure gives it to the encoder as the block size, and Encode gathers
// this many interleaved frames before each WriteBlock.
constexpr int kBlockFrames = 4096;

class FlacBackend : public EncoderBackend {
public:
    FlacBackend(const EncoderFormat& f, int bits) : format_(f), bits_(bits) {}

    // Must succeed before Begin or Encode, because block_ is sized here to one block of
    // interleaved samples (4096 frames × 2 channels = 8192 ints). A false result means the encoder
    // rejected the rate, channels or bit depth.
    bool Configure()
    {
        if (!encoder_.Configure({format_.sampleRate, format_.channels, bits_, kBlockFrames, 8}))
            return false;
        block_.resize(size_t(kBlockFrames) * size_t(format_.channels));
        return true;
    }

    bool Begin(EncodedFile& file) override
    {
        std::vector<uint8_t> h = encoder_.Header();
        if (!file.Write(h.data(), h.size()))
            return false;
        // Committing right after the header makes the header part of what TruncateToCommitted
        // keeps.
        file.Commit();
        return true;
    }

    bool Encode(const float* pcm, int frames, EncodedFile& file) override
    {
        const size_t chans = size_t(format_.channels);
        // Frames are converted one at a time. A block that fills mid-call is flushed at once, so a
        // single call can write several FLAC frames and still leave a partial block in block_ for
        // the next call or for Finish.
        for (int i = 0; i < frames; ++i) {
            for (size_t c = 0; c < chans; ++c)
                block_[size_t(filled_) * chans + c] = FloatToInt(pcm[size_t(i) * chans + c], bits_);
            // A refused write ends the call at once: the rest of pcm is dropped, and filled_ has
            // already been reset by WriteBlock.
            if (++filled_ == kBlockFrames && !WriteBlock(file))
                return false;
        }
        return true;
    }

    void Finish(EncodedFile& file, bool writeFailed) override
    {
        // After a refused write, the bytes past the last committed frame are cut and the buffered
        // block is discarded. Either way the header is then rewritten at offset 0 from the
        // encoder's state.
        if (writeFailed)
            file.TruncateToCommitted();
        else if (filled_ > 0)
            WriteBlock(file);
        std::vector<uint8_t> h = encoder_.Header();
        file.WriteAt(0, h.data(), h.size());
    }

private:
    bool WriteBlock(EncodedFile& file)
    {
        // The file commit and CommitFrame come only after the whole frame is written. A partly
        // written frame is therefore neither kept by truncation nor counted in the final header.
        encoder_.EncodeFrame(block_.data(), filled_, &frame_);
        filled_ = 0;
        if (!file.Write(frame_.data(), frame_.size()))
            return false;
        file.Commit();
        encoder_.CommitFrame();
        return true;
    }

    const EncoderFormat format_;
    const int bits_;
    velmora::dsp::FlacEncoder encoder_;
    std::vector<int32_t> block_;
    std::vector<uint8_t> frame_;
    int filled_ = 0;
};

}  // namespace

std::unique_ptr<EncoderBackend> CreateFlacBackend(const EncoderFormat& format, int bits, int* error)
{
    // Any bit depth other than 16 is encoded as 24-bit.
    auto b = std::make_unique<FlacBackend>(format, bits == 16 ? 16 : 24);
    if (!b->Configure()) {
        *error = BASS_ERROR_FORMAT;
        return nullptr;
    }
    return b;
}

}  // namespace velmora::audio
