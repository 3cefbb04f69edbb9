/*
 * Computes MD5 digests in pieces. Update gathers input into 64-byte blocks and passes each full
 * block to Block, which mixes it into the four state words. Digest pads a copy of the object, so
 * more data can follow afterwards. The state words, the running byte count and the partial-block
 * buffer carry over between calls. Reset, which the constructor runs, must come before the first
 * Update.
 */
#include "md5.h"

#include <algorithm>
#include <cstring>

namespace velmora::dsp {

namespace {

// Additive constant for each of the 64 steps, indexed by step number.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Left-rotate amount for each step; each group of 16 steps cycles through four amounts.
constexpr int kShift[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                            14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                            4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

// n is always between 4 and 23 here, so neither shift is by 0 or 32, which would be undefined for
// a 32-bit value.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void Md5::Reset()
{
    state_[0] = 0x67452301;
    state_[1] = 0xefcdab89;
    state_[2] = 0x98badcfe;
    state_[3] = 0x10325476;
    length_ = 0;
    pendingBytes_ = 0;
}

// The 64 steps written out (unrolled), so that each step's function, word
// and shift are fixed and the four words never move between registers.
void Md5::Block(const uint8_t* p)
{
    uint32_t m[16];
    // Words are read little-endian whatever the host's byte order: bytes 01 02 03 04 give
    // 0x04030201.
    for (int i = 0; i < 16; ++i)
        m[i] = uint32_t(p[i * 4]) | uint32_t(p[i * 4 + 1]) << 8 | uint32_t(p[i * 4 + 2]) << 16 |
               uint32_t(p[i * 4 + 3]) << 24;
    uint32_t v[4] = {state_[0], state_[1], state_[2], state_[3]};  // a, b, c, d
#pragma GCC unroll 64
    for (int i = 0; i < 64; ++i) {
        // Step i works on a, b, c, d rotated right by i places.
        uint32_t& a = v[(64 - i) % 4];
        // At i = 1 the step writes v[3], with b = v[0], c = v[1] and d = v[2], so the word just
        // written acts as b in the next step.
        const uint32_t b = v[(65 - i) % 4], c = v[(66 - i) % 4], d = v[(67 - i) % 4];
        uint32_t f;
        int g;
        if (i < 16) {
            f = d ^ (b & (c ^ d));
            g = i;
        } else if (i < 32) {
            f = c ^ (d & (b ^ c));
            // In the second round the word index is (5i + 1) mod 16; for example, i = 16 gives 81
            // & 15 = 1.
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        a = b + Rotl(a + f + kSine[i] + m[g], kShift[i]);
    }
    // The block's result is added to the starting words rather than replacing them, which chains
    // each block into the next.
    state_[0] += v[0];
    state_[1] += v[1];
    state_[2] += v[2];
    state_[3] += v[3];
}

void Md5::Update(const void* data, size_t bytes)
{
    const auto* p = static_cast<const uint8_t*>(data);
    // Counts bytes, not bits; Digest needs the total for the length field.
    length_ += bytes;
    if (pendingBytes_) {
        size_t take = std::min(bytes, 64 - pendingBytes_);
        std::memcpy(pending_ + pendingBytes_, p, take);
        pendingBytes_ += take;
        p += take;
        bytes -= take;
        // A buffer still short of 64 bytes means take used up all the input, so nothing is left to
        // process.
        if (pendingBytes_ < 64)
            return;
        Block(pending_);
        pendingBytes_ = 0;
    }
    for (; bytes >= 64; p += 64, bytes -= 64)
        Block(p);
    // The remainder, under 64 bytes, waits for the next Update or Digest.
    std::memcpy(pending_, p, bytes);
    pendingBytes_ = bytes;
}

void Md5::Digest(uint8_t out[16]) const
{
    // Padding runs on a copy, so the running state is untouched and Digest can stay const.
    Md5 copy = *this;
    // Taken from this object before padding, because padding grows the copy's length_.
    uint64_t bits = length_ * 8;
    const uint8_t one = 0x80, zero = 0;
    copy.Update(&one, 1);
    // Zeros go in until 56 bytes are pending, so the 8-byte length ends a block exactly; with 3
    // data bytes plus 0x80, 4 are pending and 52 zeros follow.
    while (copy.pendingBytes_ != 56)
        copy.Update(&zero, 1);
    uint8_t len[8];
    // The bit count is written low byte first.
    for (int i = 0; i < 8; ++i)
        len[i] = uint8_t(bits >> (8 * i));
    copy.Update(len, 8);
    // Each state word is output low byte first.
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            out[i * 4 + k] = uint8_t(copy.state_[i] >> (8 * k));
}

}  // namespace velmora::dsp
