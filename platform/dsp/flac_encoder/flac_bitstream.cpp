// What the encoder writes: the frame header, each subframe as chosen, and
// the checksums (CRC-8 of the header, CRC-16 of the frame).
#include "flac_bitstream.h"

#include <vector>

namespace velmora::dsp {

namespace {

// Tables for MSB-first CRCs starting from zero: CRC-8 with polynomial 0x07 and CRC-16 with
// polynomial 0x8005.
struct CrcTables {
    uint8_t crc8[256];
    // crc16[k][x]: the CRC-16 of byte x followed by k zero bytes, so that
    // eight bytes go in one step.
    uint16_t crc16[8][256];
    CrcTables()
    {
        for (int i = 0; i < 256; ++i) {
            uint8_t c = uint8_t(i);
            for (int b = 0; b < 8; ++b)
                c = uint8_t((c & 0x80) ? (c << 1) ^ 0x07 : c << 1);
            crc8[i] = c;
            uint16_t d = uint16_t(i << 8);
            for (int b = 0; b < 8; ++b)
                d = uint16_t((d & 0x8000) ? (d << 1) ^ 0x8005 : d << 1);
            crc16[0][i] = d;
        }
        // Each further table extends the previous one by one zero byte: shift out the high byte
        // and fold it back through crc16[0].
        for (int k = 1; k < 8; ++k)
            for (int i = 0; i < 256; ++i)
                crc16[k][i] = uint16_t((crc16[k - 1][i] << 8) ^ crc16[0][crc16[k - 1][i] >> 8]);
    }
};
const CrcTables& Crc()
{
    static const CrcTables tables;
    return tables;
}

uint8_t Crc8(const uint8_t* p, size_t n)
{
    uint8_t c = 0;
    for (size_t i = 0; i < n; ++i)
        c = Crc().crc8[c ^ p[i]];
    return c;
}

uint16_t Crc16(const uint8_t* p, size_t n)
{
    const auto& t = Crc().crc16;
    uint16_t c = 0;
    size_t i = 0;
    // The register's two bytes meet the first two of each eight.
    for (; i + 8 <= n; i += 8)
        c = uint16_t(t[7][p[i] ^ (c >> 8)] ^ t[6][p[i + 1] ^ (c & 0xFF)] ^ t[5][p[i + 2]] ^ t[4][p[i + 3]] ^
                     t[3][p[i + 4]] ^ t[2][p[i + 5]] ^ t[1][p[i + 6]] ^ t[0][p[i + 7]]);
    // Leftover bytes go one at a time, using the same update as crc16[0] alone.
    for (; i < n; ++i)
        c = uint16_t((c << 8) ^ t[0][(c >> 8) ^ p[i]]);
    return c;
}

// Codes 1 to 5 and 8 to 15 name fixed sizes, so 4608 gives 5 and 4096 gives 12. Other sizes get 6
// or 7, and n - 1 then follows in 8 or 16 bits.
int BlockSizeCode(int n)
{
    if (n == 192)
        return 1;
    for (int k = 2; k <= 5; ++k)
        if (n == (576 << (k - 2)))
            return k;
    for (int k = 8; k <= 15; ++k)
        if (n == (256 << (k - 8)))
            return k;
    return n <= 256 ? 6 : 7;
}

int SampleRateCode(int rate)
{
    // The index equals the code; entry 0 is never searched. 44100 gives 9.
    static const int kRates[] = {0, 88200, 176400, 192000, 8000, 16000, 22050, 24000, 32000, 44100, 48000, 96000};
    for (int k = 1; k < 12; ++k)
        if (rate == kRates[k])
            return k;
    // Other rates: 13 puts the rate in Hz in 16 bits (50000), 14 puts it in tens of Hz (100000 as
    // 10000), and anything else gets 0.
    if (rate <= 65535)
        return 13;
    if (rate % 10 == 0 && rate / 10 <= 65535)
        return 14;
    return 0;  // taken from STREAMINFO
}

int SampleSizeCode(int bps)
{
    switch (bps) {
    case 8: return 1;
    case 12: return 2;
    case 16: return 4;
    case 20: return 5;
    case 24: return 6;
    default: return 0;  // taken from STREAMINFO
    }
}

}  // namespace

void FlacEncoder::WriteFrameHeader(BitWriter& w, int n, int assignment)
{
    const int bps = config_.bitsPerSample;
    const int bsCode = BlockSizeCode(n);
    const int srCode = SampleRateCode(config_.sampleRate);
    // The 14-bit sync code, a reserved 0 bit, and blocking-strategy bit 0 for fixed-size blocks.
    w.Put(0xFFF8, 16);
    w.Put(uint32_t(bsCode), 4);
    w.Put(uint32_t(srCode), 4);
    w.Put(uint32_t(assignment), 4);
    w.Put(uint32_t(SampleSizeCode(bps)), 3);
    w.Put(0, 1);
    // The frame number, UTF-8 style.
    uint64_t number = frameNumber_;
    // Up to 0x7F fits one byte. Beyond that, bytes grows until the number fits 5 bytes + 1 bits
    // (11 bits for two bytes), with at most 7 bytes.
    if (number < 0x80) {
        w.Put(uint32_t(number), 8);
    } else {
        int bytes = 2;
        while (bytes < 7 && number >= (uint64_t(1) << (5 * bytes + 1)))
            ++bytes;
        // The lead byte has as many leading ones as there are bytes, followed by the top bits.
        // Each continuation byte is 10 plus six bits, so 300 becomes 0xC4 0xAC.
        w.Put(uint32_t((uint64_t(0xFF00 >> bytes) & 0xFF) | (number >> (6 * (bytes - 1)))), 8);
        for (int b = bytes - 2; b >= 0; --b)
            w.Put(uint32_t(0x80 | ((number >> (6 * b)) & 0x3F)), 8);
    }
    if (bsCode == 6)
        w.Put(uint32_t(n - 1), 8);
    if (bsCode == 7)
        w.Put(uint32_t(n - 1), 16);
    if (srCode == 13)
        w.Put(uint32_t(config_.sampleRate), 16);
    if (srCode == 14)
        w.Put(uint32_t(config_.sampleRate / 10), 16);
    // The fields above total whole bytes (32 bits, then whole-byte fields), so no partial byte
    // remains when the CRC-8 is taken and appended.
    w.Put(Crc8(w.Start(), w.Flush()), 8);
}

void FlacEncoder::WriteSubframe(BitWriter& w, const Subframe& s, const int32_t* x, int n, int bps)
{
    // A constant subframe keeps its value at full width, so its wasted-bits flag stays 0.
    const bool shifted = s.wasted > 0 && s.kind != Subframe::kConstant;
    const int ebps = bps - (shifted ? s.wasted : 0);
    const int drop = shifted ? s.wasted : 0;
    w.Put(0, 1);  // zero pad bit
    switch (s.kind) {
    // Types are 0 for constant, 1 for verbatim, 001xxx for fixed with the order, and 1xxxxx for
    // LPC with order - 1.
    case Subframe::kConstant: w.Put(0, 6); break;
    case Subframe::kVerbatim: w.Put(1, 6); break;
    case Subframe::kFixed: w.Put(uint32_t(8 | s.order), 6); break;
    case Subframe::kLpc: w.Put(uint32_t(32 | (s.order - 1)), 6); break;
    }
    if (shifted) {
        w.Put(1, 1);
        // k wasted bits are sent as k - 1 in unary.
        w.PutUnary(uint32_t(s.wasted - 1));
    } else {
        w.Put(0, 1);
    }
    if (s.kind == Subframe::kConstant) {
        w.PutSigned(x[0], bps);
        return;
    }
    // Verbatim sends all n samples. Fixed and LPC send order warm-up samples, shifted down by the
    // wasted bits.
    const int warmup = s.kind == Subframe::kVerbatim ? n : s.order;
    for (int i = 0; i < warmup; ++i)
        w.PutSigned(x[i] >> drop, ebps);
    if (s.kind == Subframe::kVerbatim)
        return;
    if (s.kind == Subframe::kLpc) {
        w.Put(uint32_t(s.precision - 1), 4);
        w.PutSigned(s.shift, 5);
        for (int j = 0; j < s.order; ++j)
            w.PutSigned(s.coefs[j], s.precision);
    }
    // Partitioned Rice residual.
    w.Put(s.fiveBitParams ? 1 : 0, 2);
    w.Put(uint32_t(s.partitionOrder), 4);
    const int partitions = 1 << s.partitionOrder;
    // Partition 0 starts after the warm-up samples. With n = 4096, order 3 and partition order 2,
    // each partition is 1024 long and the first starts at index 3.
    const int perPartition = n >> s.partitionOrder;
    for (int p = 0; p < partitions; ++p) {
        w.Put(uint32_t(s.params[p]), s.fiveBitParams ? 5 : 4);
        w.PutRice(s.residual, p == 0 ? s.order : p * perPartition, (p + 1) * perPartition, s.params[p]);
    }
}

void FlacEncoder::EndFrame(BitWriter& w, std::vector<uint8_t>* out)
{
    // Pads to a byte boundary so the CRC-16 covers whole bytes.
    w.ByteAlign();
    const size_t bytes = w.Flush();
    // The CRC-16 runs over the first bytes of *out as written, and is appended high byte first.
    const uint16_t crc = Crc16(out->data(), bytes);
    out->resize(bytes + 2);
    (*out)[bytes] = uint8_t(crc >> 8);
    (*out)[bytes + 1] = uint8_t(crc);
}

}  // namespace velmora::dsp
