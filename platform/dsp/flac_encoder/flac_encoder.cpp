#include "flac_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmora::dsp {

namespace {

constexpr int kMaxPartitionOrder = FlacEncoder::kMaxPartitionOrder;
constexpr int kMaxFixedOrder = 4;
constexpr int kMaxLpcOrder = FlacEncoder::kMaxLpcOrder;
constexpr double kPi = 3.14159265358979323846;
constexpr int64_t kResidualLimit = std::numeric_limits<int32_t>::max();

struct CrcTables {
    uint8_t crc8[256];
    uint16_t crc16[256];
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
            crc16[i] = d;
        }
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
    uint16_t c = 0;
    for (size_t i = 0; i < n; ++i)
        c = uint16_t((c << 8) ^ Crc().crc16[(c >> 8) ^ p[i]]);
    return c;
}

inline uint64_t Fold(int64_t r) { return (uint64_t(r) << 1) ^ uint64_t(r >> 63); }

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
    static const int kRates[] = {0, 88200, 176400, 192000, 8000, 16000, 22050, 24000, 32000, 44100, 48000, 96000};
    for (int k = 1; k < 12; ++k)
        if (rate == kRates[k])
            return k;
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

// Largest partition order whose partitions divide n and outlast the warm-up.
int MaxPartitionOrder(int n, int order)
{
    int p = 0;
    while (p < kMaxPartitionOrder && (n % (2 << p)) == 0 && (n >> (p + 1)) > order)
        ++p;
    return p;
}

// Rice parameter and estimated bits of a partition of `count` residuals
// whose folded values add up to `sum`.
inline void BestRice(uint64_t sum, uint64_t count, int* param, uint64_t* bits)
{
    int k = 0;
    if (count > 0 && sum > count) {
        uint64_t mean = sum / count;
        while (k < 30 && (uint64_t(1) << (k + 1)) <= mean)
            ++k;
    }
    uint64_t best = count * uint64_t(k + 1) + (sum >> k);
    if (k < 30) {
        uint64_t up = count * uint64_t(k + 2) + (sum >> (k + 1));
        if (up < best) {
            best = up;
            ++k;
        }
    }
    *param = k;
    *bits = best;
}

}  // namespace

bool FlacEncoder::Configure(const FlacConfig& c)
{
    if (c.sampleRate < 1 || c.sampleRate > 655350 || c.channels < 1 || c.channels > 8 || c.bitsPerSample < 8 ||
        c.bitsPerSample > 24 || c.blockSize < 16 || c.blockSize > 16384 || c.maxLpcOrder < 0 ||
        c.maxLpcOrder > kMaxLpcOrder)
        return false;
    config_ = c;
    md5_.Reset();
    totalSamples_ = 0;
    frameNumber_ = 0;
    minFrameBytes_ = maxFrameBytes_ = 0;
    pendingFrames_ = 0;
    pendingBytes_ = 0;
    const size_t n = size_t(c.blockSize);
    for (auto& ch : channel_)
        ch.assign(n, 0);
    extra_.assign(n * size_t(std::max(0, c.channels - 2)), 0);
    residual_.assign(n, 0);
    windowed_.assign(n, 0.0);
    shifted_.assign(n, 0);
    partitionSums_.assign(size_t(1) << kMaxPartitionOrder, 0);
    pendingAudio_.reserve(n * size_t(c.channels) * 3);
    return true;
}

std::vector<uint8_t> FlacEncoder::Header() const
{
    std::vector<uint8_t> h = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34};  // STREAMINFO, the last block
    auto put = [&h](uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            h.push_back(uint8_t(v >> (8 * i)));
    };
    put(uint64_t(config_.blockSize), 2);
    put(uint64_t(config_.blockSize), 2);
    put(minFrameBytes_, 3);
    put(maxFrameBytes_, 3);
    // 20 bits rate, 3 bits channels - 1, 5 bits bps - 1, 36 bits samples.
    uint64_t packed = (uint64_t(config_.sampleRate) << 44) | (uint64_t(config_.channels - 1) << 41) |
                      (uint64_t(config_.bitsPerSample - 1) << 36) | (totalSamples_ & 0xFFFFFFFFFULL);
    put(packed, 8);
    uint8_t digest[16];
    md5_.Digest(digest);
    h.insert(h.end(), digest, digest + 16);
    return h;
}

void FlacEncoder::PutBits(uint64_t value, int bits)
{
    while (bits > 32) {
        bits -= 32;
        PutBits(value >> bits, 32);
    }
    if (bits <= 0)
        return;
    bitBuffer_ = (bitBuffer_ << bits) | (value & ((uint64_t(1) << bits) - 1));
    bitCount_ += bits;
    while (bitCount_ >= 8) {
        bitCount_ -= 8;
        out_->push_back(uint8_t(bitBuffer_ >> bitCount_));
    }
}

void FlacEncoder::PutSigned(int64_t value, int bits) { PutBits(uint64_t(value), bits); }

void FlacEncoder::PutUnary(uint64_t zeros)
{
    while (zeros >= 32) {
        PutBits(0, 32);
        zeros -= 32;
    }
    PutBits(1, int(zeros) + 1);
}

void FlacEncoder::ByteAlign()
{
    if (bitCount_ > 0)
        PutBits(0, 8 - bitCount_);
}

void FlacEncoder::PutResidual(const int64_t* r, int n, int order, int partitionOrder, const int* params, bool fiveBit)
{
    PutBits(fiveBit ? 1 : 0, 2);
    PutBits(uint64_t(partitionOrder), 4);
    const int partitions = 1 << partitionOrder;
    const int perPartition = n >> partitionOrder;
    int i = order;
    for (int p = 0; p < partitions; ++p) {
        const int k = params[p];
        PutBits(uint64_t(k), fiveBit ? 5 : 4);
        const int end = (p + 1) * perPartition;
        const uint64_t lowMask = (uint64_t(1) << k) - 1;
        for (; i < end; ++i) {
            uint64_t u = Fold(r[i]);
            uint64_t q = u >> k;
            if (q + 1 + uint64_t(k) <= 32) {
                PutBits((uint64_t(1) << k) | (u & lowMask), int(q) + 1 + k);
            } else {
                PutUnary(q);
                PutBits(u & lowMask, k);
            }
        }
    }
}

namespace {

// Residual bits of r[order..n) over the best partitioning; fills params.
uint64_t ResidualBits(const int64_t* r, int n, int order, std::vector<uint64_t>& sums, int* bestOrder, int* params,
                      bool* fiveBit)
{
    const int maxOrder = MaxPartitionOrder(n, order);
    const int finest = 1 << maxOrder;
    const int per = n >> maxOrder;
    for (int p = 0; p < finest; ++p) {
        uint64_t s = 0;
        for (int i = std::max(p * per, order); i < (p + 1) * per; ++i)
            s += Fold(r[i]);
        sums[size_t(p)] = s;
    }
    uint64_t best = std::numeric_limits<uint64_t>::max();
    int level = maxOrder;
    int tryParams[1 << kMaxPartitionOrder];
    for (;;) {
        const int partitions = 1 << level;
        const int perPart = n >> level;
        uint64_t total = 0;
        bool five = false;
        for (int p = 0; p < partitions; ++p) {
            uint64_t count = uint64_t(perPart - (p == 0 ? order : 0));
            uint64_t bits;
            BestRice(sums[size_t(p)], count, &tryParams[p], &bits);
            if (tryParams[p] > 14)
                five = true;
            total += bits;
        }
        total += uint64_t(partitions) * (five ? 5 : 4);
        if (total < best) {
            best = total;
            *bestOrder = level;
            *fiveBit = five;
            std::copy(tryParams, tryParams + partitions, params);
        }
        if (level == 0)
            break;
        // Merge pairs for the next coarser level.
        for (int p = 0; p < partitions / 2; ++p)
            sums[size_t(p)] = sums[size_t(2 * p)] + sums[size_t(2 * p + 1)];
        --level;
    }
    return best + 6;  // method and partition order
}

void FixedResidual(const int32_t* x, int n, int order, int64_t* r)
{
    for (int i = order; i < n; ++i) {
        int64_t v = x[i];
        switch (order) {
        case 0: break;
        case 1: v -= x[i - 1]; break;
        case 2: v -= 2 * int64_t(x[i - 1]) - x[i - 2]; break;
        case 3: v -= 3 * int64_t(x[i - 1]) - 3 * int64_t(x[i - 2]) + x[i - 3]; break;
        default: v -= 4 * int64_t(x[i - 1]) - 6 * int64_t(x[i - 2]) + 4 * int64_t(x[i - 3]) - x[i - 4]; break;
        }
        r[i] = v;
    }
}

// False when a residual leaves the 32-bit range decoders work in.
bool LpcResidual(const int32_t* x, int n, int order, const int32_t* q, int shift, int64_t* r)
{
    for (int i = order; i < n; ++i) {
        int64_t sum = 0;
        for (int j = 0; j < order; ++j)
            sum += int64_t(q[j]) * x[i - j - 1];
        int64_t v = x[i] - (sum >> shift);
        if (v > kResidualLimit || v < -kResidualLimit)
            return false;
        r[i] = v;
    }
    return true;
}

}  // namespace

void FlacEncoder::ChooseSubframe(const int32_t* x, int n, int bps, Subframe* best)
{
    *best = Subframe();
    bool constant = true;
    uint32_t ored = 0;
    for (int i = 0; i < n; ++i) {
        if (x[i] != x[0])
            constant = false;
        ored |= uint32_t(x[i]);
    }
    if (constant) {
        best->kind = Subframe::kConstant;
        best->bits = 8 + uint64_t(bps);
        return;
    }
    best->kind = Subframe::kVerbatim;
    best->bits = 8 + uint64_t(n) * uint64_t(bps);

    int wasted = 0;
    while (wasted < bps - 1 && !(ored & (1u << wasted)))
        ++wasted;
    const int32_t* y = x;
    if (wasted > 0) {
        for (int i = 0; i < n; ++i)
            shifted_[size_t(i)] = x[i] >> wasted;
        y = shifted_.data();
    }
    const int ebps = bps - wasted;
    const uint64_t headerBits = 8 + uint64_t(wasted);
    if (wasted > 0) {
        best->bits = headerBits + uint64_t(n) * uint64_t(ebps);
        best->wasted = wasted;
    }

    // Fixed predictors: pick the order with the smallest absolute residual.
    const int maxFixed = std::min(kMaxFixedOrder, n - 1);
    uint64_t absSum[kMaxFixedOrder + 1] = {};
    for (int i = kMaxFixedOrder; i < n; ++i) {
        int64_t e0 = y[i];
        int64_t e1 = e0 - y[i - 1];
        int64_t e2 = e1 - (int64_t(y[i - 1]) - y[i - 2]);
        int64_t e3 = e2 - (int64_t(y[i - 1]) - 2 * int64_t(y[i - 2]) + y[i - 3]);
        int64_t e4 = e3 - (int64_t(y[i - 1]) - 3 * int64_t(y[i - 2]) + 3 * int64_t(y[i - 3]) - y[i - 4]);
        absSum[0] += uint64_t(e0 < 0 ? -e0 : e0);
        absSum[1] += uint64_t(e1 < 0 ? -e1 : e1);
        absSum[2] += uint64_t(e2 < 0 ? -e2 : e2);
        absSum[3] += uint64_t(e3 < 0 ? -e3 : e3);
        absSum[4] += uint64_t(e4 < 0 ? -e4 : e4);
    }
    int fixedOrder = 0;
    for (int o = 1; o <= maxFixed; ++o)
        if (absSum[o] < absSum[fixedOrder])
            fixedOrder = o;
    if (n <= kMaxFixedOrder)
        fixedOrder = 0;
    {
        FixedResidual(y, n, fixedOrder, residual_.data());
        Subframe s;
        s.kind = Subframe::kFixed;
        s.order = fixedOrder;
        s.wasted = wasted;
        s.bits = headerBits + uint64_t(fixedOrder) * uint64_t(ebps) +
                 ResidualBits(residual_.data(), n, fixedOrder, partitionSums_, &s.partitionOrder, s.params,
                              &s.fiveBitParams);
        if (s.bits < best->bits)
            *best = s;
    }

    const int maxLpc = std::min(config_.maxLpcOrder, n / 2);
    if (maxLpc < 1)
        return;

    // Tukey(0.5) window, autocorrelation, Levinson-Durbin.
    const int taper = std::max(1, n / 4);
    for (int i = 0; i < n; ++i) {
        double w = 1.0;
        if (i < taper)
            w = 0.5 - 0.5 * std::cos(kPi * i / taper);
        else if (i >= n - taper)
            w = 0.5 - 0.5 * std::cos(kPi * (n - 1 - i) / taper);
        windowed_[size_t(i)] = w * y[i];
    }
    double autoc[kMaxLpcOrder + 1];
    for (int lag = 0; lag <= maxLpc; ++lag) {
        double s = 0;
        for (int i = lag; i < n; ++i)
            s += windowed_[size_t(i)] * windowed_[size_t(i - lag)];
        autoc[lag] = s;
    }
    if (!(autoc[0] > 0))
        return;
    double a[kMaxLpcOrder + 1] = {1.0};
    double coefs[kMaxLpcOrder + 1][kMaxLpcOrder] = {};
    double err[kMaxLpcOrder + 1] = {autoc[0]};
    int reached = 0;
    double e = autoc[0];
    for (int i = 1; i <= maxLpc; ++i) {
        double acc = autoc[i];
        for (int j = 1; j < i; ++j)
            acc += a[j] * autoc[i - j];
        double k = -acc / e;
        double next[kMaxLpcOrder + 1];
        for (int j = 1; j < i; ++j)
            next[j] = a[j] + k * a[i - j];
        next[i] = k;
        for (int j = 1; j <= i; ++j)
            a[j] = next[j];
        e *= (1.0 - k * k);
        if (!(e > 0))
            break;
        err[i] = e;
        for (int j = 0; j < i; ++j)
            coefs[i][j] = -a[j + 1];
        reached = i;
    }
    if (reached < 1)
        return;
    const int precision = ebps <= 16 ? 13 : 15;
    int order = 1;
    double bestEstimate = std::numeric_limits<double>::max();
    for (int o = 1; o <= reached; ++o) {
        double perSample = std::max(0.0, 0.5 * std::log2(err[o] / n + 1e-9));
        double estimate = perSample * (n - o) + double(o) * (ebps + precision);
        if (estimate < bestEstimate) {
            bestEstimate = estimate;
            order = o;
        }
    }

    Subframe s;
    s.kind = Subframe::kLpc;
    s.order = order;
    s.wasted = wasted;
    s.precision = precision;
    double cmax = 0;
    for (int j = 0; j < order; ++j)
        cmax = std::max(cmax, std::fabs(coefs[order][j]));
    if (!(cmax > 0))
        return;
    int exponent;
    std::frexp(cmax, &exponent);  // cmax < 2^exponent
    int shift = precision - 1 - exponent;
    if (shift < 0)
        return;
    shift = std::min(shift, 15);
    s.shift = shift;
    const int32_t qmax = (1 << (precision - 1)) - 1;
    double carry = 0;
    for (int j = 0; j < order; ++j) {
        carry += coefs[order][j] * double(1 << shift);
        int32_t q = int32_t(std::lround(carry));
        q = std::clamp(q, -qmax - 1, qmax);
        carry -= q;
        s.coefs[j] = q;
    }
    if (!LpcResidual(y, n, order, s.coefs, shift, residual_.data()))
        return;
    s.bits = headerBits + uint64_t(order) * uint64_t(ebps) + 4 + 5 + uint64_t(order) * uint64_t(precision) +
             ResidualBits(residual_.data(), n, order, partitionSums_, &s.partitionOrder, s.params, &s.fiveBitParams);
    if (s.bits < best->bits)
        *best = s;
}

void FlacEncoder::WriteSubframe(const Subframe& s, const int32_t* x, int n, int bps)
{
    const int32_t* y = x;
    if (s.wasted > 0 && s.kind != Subframe::kConstant) {
        for (int i = 0; i < n; ++i)
            shifted_[size_t(i)] = x[i] >> s.wasted;
        y = shifted_.data();
    }
    const int ebps = bps - (s.kind == Subframe::kConstant ? 0 : s.wasted);
    auto header = [&](int type) {
        PutBits(uint64_t(type), 7);  // zero pad bit + 6-bit type
        if (s.wasted > 0 && s.kind != Subframe::kConstant) {
            PutBits(1, 1);
            PutUnary(uint64_t(s.wasted - 1));
        } else {
            PutBits(0, 1);
        }
    };
    switch (s.kind) {
    case Subframe::kConstant:
        header(0);
        PutSigned(x[0], bps);
        break;
    case Subframe::kVerbatim:
        header(1);
        for (int i = 0; i < n; ++i)
            PutSigned(y[i], ebps);
        break;
    case Subframe::kFixed:
        header(8 | s.order);
        for (int i = 0; i < s.order; ++i)
            PutSigned(y[i], ebps);
        FixedResidual(y, n, s.order, residual_.data());
        PutResidual(residual_.data(), n, s.order, s.partitionOrder, s.params, s.fiveBitParams);
        break;
    case Subframe::kLpc:
        header(32 | (s.order - 1));
        for (int i = 0; i < s.order; ++i)
            PutSigned(y[i], ebps);
        PutBits(uint64_t(s.precision - 1), 4);
        PutSigned(s.shift, 5);
        for (int j = 0; j < s.order; ++j)
            PutSigned(s.coefs[j], s.precision);
        LpcResidual(y, n, s.order, s.coefs, s.shift, residual_.data());
        PutResidual(residual_.data(), n, s.order, s.partitionOrder, s.params, s.fiveBitParams);
        break;
    }
}

void FlacEncoder::EncodeFrame(const int32_t* in, int n, std::vector<uint8_t>* out)
{
    out->clear();
    pendingFrames_ = 0;
    if (n < 1 || n > config_.blockSize)
        return;
    const int chans = config_.channels;
    const int bps = config_.bitsPerSample;
    out->reserve(size_t(n) * size_t(chans) * size_t((bps + 7) / 8) + 64);
    out_ = out;
    bitBuffer_ = 0;
    bitCount_ = 0;

    // Split the channels; keep the audio for the MD5 once committed.
    const int bytesPerSample = (bps + 7) / 8;
    pendingAudio_.resize(size_t(n) * size_t(chans) * size_t(bytesPerSample));
    uint8_t* audio = pendingAudio_.data();
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < chans; ++c) {
            int32_t v = in[size_t(i) * size_t(chans) + size_t(c)];
            int32_t* dst = c < 2 ? channel_[c].data() : extra_.data() + size_t(c - 2) * size_t(config_.blockSize);
            dst[i] = v;
            for (int b = 0; b < bytesPerSample; ++b)
                *audio++ = uint8_t(uint32_t(v) >> (8 * b));
        }
    }

    Subframe chosen[2];
    int assignment = chans - 1;
    if (chans == 2) {
        int32_t* l = channel_[0].data();
        int32_t* r = channel_[1].data();
        int32_t* mid = channel_[2].data();
        int32_t* side = channel_[3].data();
        for (int i = 0; i < n; ++i) {
            mid[i] = int32_t((int64_t(l[i]) + r[i]) >> 1);
            side[i] = l[i] - r[i];
        }
        Subframe* local = candidates_;
        ChooseSubframe(l, n, bps, &local[0]);
        ChooseSubframe(r, n, bps, &local[1]);
        ChooseSubframe(mid, n, bps, &local[2]);
        ChooseSubframe(side, n, bps + 1, &local[3]);
        const uint64_t lr = local[0].bits + local[1].bits;
        const uint64_t ls = local[0].bits + local[3].bits;
        const uint64_t rs = local[3].bits + local[1].bits;
        const uint64_t ms = local[2].bits + local[3].bits;
        const uint64_t least = std::min({lr, ls, rs, ms});
        if (least == lr) {
            assignment = 1;
            chosen[0] = local[0];
            chosen[1] = local[1];
        } else if (least == ms) {
            assignment = 10;
            chosen[0] = local[2];
            chosen[1] = local[3];
        } else if (least == ls) {
            assignment = 8;
            chosen[0] = local[0];
            chosen[1] = local[3];
        } else {
            assignment = 9;
            chosen[0] = local[3];
            chosen[1] = local[1];
        }
    }

    // Frame header.
    const int bsCode = BlockSizeCode(n);
    const int srCode = SampleRateCode(config_.sampleRate);
    PutBits(0xFFF8, 16);
    PutBits(uint64_t(bsCode), 4);
    PutBits(uint64_t(srCode), 4);
    PutBits(uint64_t(assignment), 4);
    PutBits(uint64_t(SampleSizeCode(bps)), 3);
    PutBits(0, 1);
    // The frame number, UTF-8 style.
    uint64_t number = frameNumber_;
    if (number < 0x80) {
        PutBits(number, 8);
    } else {
        int bytes = 2;
        while (bytes < 7 && number >= (uint64_t(1) << (5 * bytes + 1)))
            ++bytes;
        PutBits((uint64_t(0xFF00 >> bytes) & 0xFF) | (number >> (6 * (bytes - 1))), 8);
        for (int b = bytes - 2; b >= 0; --b)
            PutBits(0x80 | ((number >> (6 * b)) & 0x3F), 8);
    }
    if (bsCode == 6)
        PutBits(uint64_t(n - 1), 8);
    if (bsCode == 7)
        PutBits(uint64_t(n - 1), 16);
    if (srCode == 13)
        PutBits(uint64_t(config_.sampleRate), 16);
    if (srCode == 14)
        PutBits(uint64_t(config_.sampleRate / 10), 16);
    PutBits(Crc8(out->data(), out->size()), 8);

    if (chans == 2) {
        const int32_t* sources[2];
        int widths[2] = {bps, bps};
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
            WriteSubframe(chosen[c], sources[c], n, widths[c]);
    } else {
        Subframe& single = candidates_[0];
        for (int c = 0; c < chans; ++c) {
            const int32_t* x = c < 2 ? channel_[c].data() : extra_.data() + size_t(c - 2) * size_t(config_.blockSize);
            ChooseSubframe(x, n, bps, &single);
            WriteSubframe(single, x, n, bps);
        }
    }
    ByteAlign();
    uint16_t crc = Crc16(out->data(), out->size());
    out->push_back(uint8_t(crc >> 8));
    out->push_back(uint8_t(crc));
    out_ = nullptr;
    pendingFrames_ = n;
    pendingBytes_ = out->size();
}

void FlacEncoder::CommitFrame()
{
    if (pendingFrames_ <= 0)
        return;
    md5_.Update(pendingAudio_.data(), pendingAudio_.size());
    totalSamples_ += uint64_t(pendingFrames_);
    uint32_t bytes = uint32_t(pendingBytes_);
    minFrameBytes_ = minFrameBytes_ == 0 ? bytes : std::min(minFrameBytes_, bytes);
    maxFrameBytes_ = std::max(maxFrameBytes_, bytes);
    pendingFrames_ = 0;
    ++frameNumber_;
}

}  // namespace velmora::dsp
