// The RIFF/WAVE header of 16-bit PCM or 32-bit float sound, for the WAV
// writer and for the silence the decoder warm-up plays. Float carries the
// format chunk's empty extension, as Windows' own writers do.
#pragma once

#include <cstdint>
#include <vector>

namespace velmora::audio {

struct WavHeader {
    std::vector<uint8_t> bytes;
    size_t dataSizeAt = 0;  // where the data chunk's size sits, for a writer that patches it
};

// dataBytes: the sound's size, or 0 when a writer keeps the sizes current
// itself (both sizes are then written as 0).
inline WavHeader MakeWavHeader(int channels, int sampleRate, bool isFloat, uint32_t dataBytes)
{
    WavHeader w;
    std::vector<uint8_t>& h = w.bytes;
    h.reserve(46);
    auto u16 = [&h](uint32_t v) {
        h.push_back(uint8_t(v));
        h.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    auto tag = [&h](const char* t) {
        for (int i = 0; i < 4; ++i)
            h.push_back(uint8_t(t[i]));
    };
    const uint32_t bytesPerFrame = uint32_t(channels) * (isFloat ? 4 : 2);
    const uint32_t fmtBytes = isFloat ? 18 : 16;
    tag("RIFF");
    u32(dataBytes ? 4 + 8 + fmtBytes + 8 + dataBytes : 0);
    tag("WAVE");
    tag("fmt ");
    u32(fmtBytes);
    u16(isFloat ? 3 : 1);
    u16(uint32_t(channels));
    u32(uint32_t(sampleRate));
    u32(uint32_t(sampleRate) * bytesPerFrame);
    u16(bytesPerFrame);
    u16(isFloat ? 32 : 16);
    if (isFloat)
        u16(0);
    tag("data");
    w.dataSizeAt = h.size();
    u32(dataBytes);
    return w;
}

}  // namespace velmora::audio
