// Test signals and a whole-stream helper for the FLAC encoder tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "flac_encoder.h"

namespace flac_test {

enum class Signal { kSilence, kSine, kNoise, kExtremes, kSquare, kWastedBits, kSameChannels, kInverted, kDc };

// Interleaved samples of `frames` frames that fit `bps` bits.
inline std::vector<int32_t> Make(Signal kind, int frames, int channels, int bps, int rate = 44100)
{
    std::vector<int32_t> out(size_t(frames) * size_t(channels));
    // The range of a bps-bit two's-complement sample; for 16 bits that is 32767 down to -32768.
    const int32_t top = (1 << (bps - 1)) - 1;
    const int32_t bottom = -(1 << (bps - 1));
    // A fixed seed makes every call with the same arguments return the same samples, which lets
    // two encodings of one case be compared byte for byte.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int32_t> any(bottom, top);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            double t = double(i) / rate;
            int32_t v = 0;
            switch (kind) {
            case Signal::kSilence: v = 0; break;
            case Signal::kSine:
                // Each channel gets its own tone, 440 Hz plus 110 Hz per channel index, at 0.7 of
                // full scale.
                v = int32_t(std::lround(0.7 * top * std::sin(2 * 3.14159265358979323846 * (440.0 + 110 * c) * t)));
                break;
            case Signal::kNoise: v = any(random); break;
            // Samples alternate between the extremes, with neighbouring channels opposite, so the
            // difference between two channels needs one bit more than bps.
            case Signal::kExtremes: v = ((i + c) % 2) ? top : bottom; break;
            case Signal::kSquare: v = ((i / 50) % 2) ? top / 2 : -top / 2; break;
            // Clearing the low 8 bits leaves wasted bits for the encoder to find.
            case Signal::kWastedBits: v = (any(random) >> 8) * 256; break;
            case Signal::kSameChannels:
                v = c == 0 ? int32_t(std::lround(0.5 * top * std::sin(2 * 3.14159265358979323846 * 300 * t)))
                           : out[size_t(i) * channels];
                break;
            case Signal::kInverted: {
                int32_t base = int32_t(std::lround(0.5 * top * std::sin(2 * 3.14159265358979323846 * 300 * t)));
                v = c % 2 ? -base : base;
                break;
            }
            case Signal::kDc: v = top / 3; break;
            }
            out[size_t(i) * channels + c] = v;
        }
    }
    return out;
}

// Encodes all of `pcm` and returns the whole stream, header last written
// over the first one as a file writer does.
inline std::vector<uint8_t> EncodeAll(velmora::dsp::FlacEncoder& encoder, const std::vector<int32_t>& pcm,
                                      int commitFrames = -1)
{
    const auto& c = encoder.Config();
    std::vector<uint8_t> stream = encoder.Header();
    std::vector<uint8_t> frame;
    // Counts frames per channel, so a stream that does not fill its last block still reaches its
    // final partial frame.
    const int total = int(pcm.size() / size_t(c.channels));
    int index = 0;
    for (int pos = 0; pos < total; pos += c.blockSize, ++index) {
        // The last frame is shorter when total is not a multiple of blockSize.
        int n = std::min(c.blockSize, total - pos);
        encoder.EncodeFrame(pcm.data() + size_t(pos) * size_t(c.channels), n, &frame);
        // The default of -1 never stops early; otherwise the frame at index commitFrames is
        // encoded but dropped, along with every frame after it.
        if (commitFrames >= 0 && index >= commitFrames)
            break;  // this frame "did not reach the disk"
        stream.insert(stream.end(), frame.begin(), frame.end());
        encoder.CommitFrame();
    }
    std::vector<uint8_t> header = encoder.Header();
    // The header taken after the last commit carries the committed sample count and MD5, and it
    // overwrites the first header in place, which assumes both have the same size.
    std::copy(header.begin(), header.end(), stream.begin());
    return stream;
}

}  // namespace flac_test
