// WAV writer: 16-bit PCM or 32-bit float. The RIFF and data sizes are kept
// current about once a second, so even a file whose writer never finished
// plays up to there; Finish makes them exact.
#include <cstring>
#include <vector>

#include "platform/audio/encoder.h"
#include "platform/audio/wav_header.h"

namespace velmora::audio {

namespace {

constexpr uint64_t kMaxData = 0xFFFFFFFFull - 64;  // what a RIFF size can hold

class WavBackend : public EncoderBackend {
public:
    WavBackend(const EncoderFormat& f, int bits) : format_(f), bits_(bits)
    {
        // Two bytes per sample for 16-bit and four for float, so stereo float gives 8 bytes per
        // frame.
        bytesPerFrame_ = size_t(f.channels) * (bits == 16 ? 2 : 4);
    }

    bool Begin(EncodedFile& file) override
    {
        const WavHeader h = MakeWavHeader(format_.channels, format_.sampleRate, bits_ != 16, 0);
        // The position of the data size field and the header length are kept for WriteSizes. Both
        // sizes start at 0 in the header written here.
        dataSizeAt_ = h.dataSizeAt;
        headerBytes_ = h.bytes.size();
        if (!file.Write(h.bytes.data(), h.bytes.size()))
            return false;
        file.Commit();
        return true;
    }

    bool Encode(const float* pcm, int frames, EncodedFile& file) override
    {
        const size_t samples = size_t(frames) * size_t(format_.channels);
        // A block that would take the data past kMaxData is refused before anything is written.
        // The caller sees it as a failed write.
        if (data_ + samples * (bytesPerFrame_ / size_t(format_.channels)) > kMaxData)
            return false;
        buffer_.resize(samples * (bits_ == 16 ? 2 : 4));
        if (bits_ == 16) {
            for (size_t i = 0; i < samples; ++i) {
                int32_t v = FloatToInt(pcm[i], 16);
                // 16-bit samples are stored little-endian, low byte first.
                buffer_[2 * i] = uint8_t(v);
                buffer_[2 * i + 1] = uint8_t(v >> 8);
            }
        } else {
            // Float output copies the input bytes unchanged, so the file gets the host's float
            // layout.
            std::memcpy(buffer_.data(), pcm, samples * 4);
        }
        if (!file.Write(buffer_.data(), buffer_.size()))
            return false;
        file.Commit();
        data_ += buffer_.size();
        // Sizes are refreshed once at least a second of audio has been added since the last
        // refresh. For 16-bit stereo at 44100 Hz that is 44100 × 4 = 176400 bytes.
        if (data_ - lastSizes_ >= uint64_t(format_.sampleRate) * bytesPerFrame_) {
            WriteSizes(file, data_);
            lastSizes_ = data_;
        }
        return true;
    }

    void Finish(EncodedFile& file, bool writeFailed) override
    {
        if (writeFailed)
            file.TruncateToCommitted();
        // The data size is taken from the file length rather than data_, so it matches what
        // survived truncation. It is then rounded down to whole frames: 1003 bytes with 4-byte
        // frames gives 1000.
        uint64_t data = file.Size() > headerBytes_ ? file.Size() - headerBytes_ : 0;
        data -= data % bytesPerFrame_;
        WriteSizes(file, data);
    }

private:
    void WriteSizes(EncodedFile& file, uint64_t data)
    {
        uint8_t riff[4], chunk[4];
        // The RIFF size counts everything after its own 8-byte chunk header, which is the header
        // length minus 8 plus the data.
        uint32_t r = uint32_t(headerBytes_ - 8 + data), d = uint32_t(data);
        for (int i = 0; i < 4; ++i) {
            riff[i] = uint8_t(r >> (8 * i));
            chunk[i] = uint8_t(d >> (8 * i));
        }
        file.WriteAt(4, riff, 4);
        file.WriteAt(dataSizeAt_, chunk, 4);
    }

    const EncoderFormat format_;
    const int bits_;
    size_t bytesPerFrame_ = 4;
    size_t headerBytes_ = 44;
    size_t dataSizeAt_ = 40;
    uint64_t data_ = 0;
    uint64_t lastSizes_ = 0;
    std::vector<uint8_t> buffer_;
};

}  // namespace

std::unique_ptr<EncoderBackend> CreateWavBackend(const EncoderFormat& format, int bits)
{
    // Any depth other than 16 becomes 0, which WavBackend treats as 32-bit float.
    return std::make_unique<WavBackend>(format, bits == 16 ? 16 : 0);
}

}  // namespace velmora::audio
