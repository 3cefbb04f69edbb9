// The bits of a FLAC frame as the encoder writes them, most significant
// first; flac_bitstream.cpp writes the frame's header, its subframes and
// its checksums with them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "flac_encoder.h"
#include "flac_kernels.h"

namespace velmora::dsp {

// Bits into a buffer with room for them, 32 at a time, most significant
// first.
class FlacEncoder::BitWriter {
public:
    explicit BitWriter(uint8_t* p) : start_(p) { s_.p = p; }
    // bits 0..32; value < 2^bits.
    void Put(uint32_t value, int bits) { s_.Put(value, bits); }
    void PutSigned(int32_t value, int bits) { Put(uint32_t(value) & Mask(bits), bits); }
    void PutUnary(uint32_t zeros) { s_.PutUnary(zeros); }
    void ByteAlign()
    {
        if (s_.count % 8)
            Put(0, 8 - s_.count % 8);
    }
    // Whole bytes out; the bytes written so far.
    size_t Flush()
    {
        while (s_.count >= 8) {
            s_.count -= 8;
            *s_.p++ = uint8_t(s_.acc >> s_.count);
        }
        return size_t(s_.p - start_);
    }
    const uint8_t* Start() const { return start_; }

    // Rice codes of r[from..to) with parameter k (0..30). The state works
    // from a copy: stores through the byte pointer could alias the members.
    void PutRice(const int32_t* r, int from, int to, int k)
    {
        const uint32_t low = Mask(k);
        State s = s_;
        for (int i = from; i < to; ++i) {
            const uint32_t u = flac_kernels::Fold(r[i]);
            const uint32_t q = u >> k;
            if (uint64_t(q) + 1 + uint64_t(k) <= 32) {
                s.Put((uint32_t(1) << k) | (u & low), int(q) + 1 + k);
            } else {
                s.PutUnary(q);
                s.Put(u & low, k);
            }
        }
        s_ = s;
    }

private:
    struct State {
        uint64_t acc = 0;
        int count = 0;
        uint8_t* p = nullptr;
        void Put(uint32_t value, int bits)
        {
            acc = (acc << bits) | value;
            count += bits;
            if (count >= 32) {
                count -= 32;
                const uint32_t w = uint32_t(acc >> count);
                p[0] = uint8_t(w >> 24);
                p[1] = uint8_t(w >> 16);
                p[2] = uint8_t(w >> 8);
                p[3] = uint8_t(w);
                p += 4;
            }
        }
        void PutUnary(uint32_t zeros)
        {
            for (; zeros >= 32; zeros -= 32)
                Put(0, 32);
            Put(0, int(zeros));
            Put(1, 1);
        }
    };
    static uint32_t Mask(int bits) { return bits >= 32 ? ~uint32_t(0) : (uint32_t(1) << bits) - 1; }
    uint8_t* start_;
    State s_;
};

}  // namespace velmora::dsp
