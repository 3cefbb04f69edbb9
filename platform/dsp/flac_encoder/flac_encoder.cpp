#include "flac_encoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "flac_kernels.h"

namespace velmora::dsp {

namespace {

constexpr int kMaxPartitionOrder = FlacEncoder::kMaxPartitionOrder;
constexpr int kMaxFixedOrder = 4;
constexpr int kMaxLpcOrder = FlacEncoder::kMaxLpcOrder;
constexpr int kMaxPrecision = 15;  // bits of a quantised coefficient
constexpr double kPi = 3.14159265358979323846;
constexpr int64_t kResidualLimit = std::numeric_limits<int32_t>::max();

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
    for (; i < n; ++i)
        c = uint16_t((c << 8) ^ t[0][(c >> 8) ^ p[i]]);
    return c;
}

inline uint32_t Fold(int32_t r) { return flac_kernels::Fold(r); }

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

// Rice parameter and estimated bits of a partition of `count` (at least
// one) residuals whose folded values add up to `sum`. Without branches:
// half of them would be guessed wrong, and this runs for every partition of
// every partitioning tried.
inline void BestRice(uint64_t sum, uint64_t count, int* param, uint64_t* bits)
{
    // floor(log2(sum / count)) from the two bit lengths, 0 when sum <= count,
    // at most 30.
    int k = std::max(0, int(std::bit_width(sum)) - int(std::bit_width(count)));
    k -= (count << k) > sum ? 1 : 0;
    k = std::clamp(k, 0, 30);
    const uint64_t best = count * uint64_t(k + 1) + (sum >> k);
    const uint64_t up = count * uint64_t(k + 2) + (sum >> (k + 1));
    const bool higher = k < 30 && up < best;
    *param = k + (higher ? 1 : 0);
    *bits = higher ? up : best;
}

// Tukey(0.5): a raised cosine over the first and last quarter.
void TukeyWindow(int n, double* w)
{
    const int taper = std::max(1, n / 4);
    for (int i = 0; i < n; ++i) {
        w[i] = 1.0;
        if (i < taper)
            w[i] = 0.5 - 0.5 * std::cos(kPi * i / taper);
        else if (i >= n - taper)
            w[i] = 0.5 - 0.5 * std::cos(kPi * (n - 1 - i) / taper);
    }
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
    for (auto& r : residuals_)
        r.assign(n, 0);
    window_.resize(n);
    TukeyWindow(int(n), window_.data());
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
            const uint32_t u = Fold(r[i]);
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

namespace {

// The partition order a quick estimate tries alone.
constexpr int kQuickPartitionOrder = 4;

// Residual bits of r[order..n) over the best partitioning, filling params;
// quick: over one partitioning only, to compare candidates by.
uint64_t ResidualBits(const int32_t* r, int n, int order, std::vector<uint64_t>& sums, int* bestOrder, int* params,
                      bool* fiveBit, bool quick = false)
{
    const int maxOrder = MaxPartitionOrder(n, order);
    const int finest = quick ? std::min(maxOrder, kQuickPartitionOrder) : maxOrder;
    flac_kernels::Get().foldedSums(r, order, n >> finest, 1 << finest, sums.data());
    uint64_t best = std::numeric_limits<uint64_t>::max();
    int level = finest;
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
            five = five || tryParams[p] > 14;
            total += bits;
        }
        total += uint64_t(partitions) * (five ? 5 : 4);
        if (total < best) {
            best = total;
            *bestOrder = level;
            *fiveBit = five;
            std::copy(tryParams, tryParams + partitions, params);
        }
        if (level == 0 || quick)
            break;
        // Merge pairs for the next coarser level.
        for (int p = 0; p < partitions / 2; ++p)
            sums[size_t(p)] = sums[size_t(2 * p)] + sums[size_t(2 * p + 1)];
        --level;
    }
    return best + 6;  // method and partition order
}

// One loop per order, each free to vectorise.
void FixedResidual(const int32_t* x, int n, int order, int32_t* r)
{
    switch (order) {
    case 0: std::copy(x, x + n, r); break;
    case 1:
        for (int i = 1; i < n; ++i)
            r[i] = x[i] - x[i - 1];
        break;
    case 2:
        for (int i = 2; i < n; ++i)
            r[i] = x[i] - 2 * x[i - 1] + x[i - 2];
        break;
    case 3:
        for (int i = 3; i < n; ++i)
            r[i] = x[i] - 3 * x[i - 1] + 3 * x[i - 2] - x[i - 3];
        break;
    default:
        for (int i = 4; i < n; ++i)
            r[i] = x[i] - 4 * x[i - 1] + 6 * x[i - 2] - 4 * x[i - 3] + x[i - 4];
        break;
    }
}

// False when a residual leaves the 32-bit range decoders work in. The
// prediction is made in 32 bits when no sum can reach 2^30 (maxAbs: the
// largest |x|), else in 64.
bool LpcResidual(const int32_t* x, int n, int order, const int32_t* q, int shift, uint32_t maxAbs, int32_t* r)
{
    uint64_t bound = 0;
    for (int j = 0; j < order; ++j)
        bound += uint64_t(q[j] < 0 ? -int64_t(q[j]) : q[j]) * maxAbs;
    if (bound < (uint64_t(1) << 30) && maxAbs < (uint32_t(1) << 30)) {
        flac_kernels::Get().lpcResidual(x, n, order, q, shift, r);
        return true;
    }
    for (int i = order; i < n; ++i) {
        int64_t sum = 0;
        for (int j = 0; j < order; ++j)
            sum += int64_t(q[j]) * x[i - j - 1];
        int64_t v = x[i] - (sum >> shift);
        if (v > kResidualLimit || v < -kResidualLimit)
            return false;
        r[i] = int32_t(v);
    }
    return true;
}

}  // namespace

void FlacEncoder::ChooseSubframe(const int32_t* x, int n, int bps, int slot, Subframe* best)
{
    *best = Subframe();
    // Samples fit 25 bits: their magnitudes fit 32.
    uint32_t ored = 0, differ = 0, maxAbs = 0;
    for (int i = 0; i < n; ++i) {
        ored |= uint32_t(x[i]);
        differ |= uint32_t(x[i] ^ x[0]);
        maxAbs = std::max(maxAbs, uint32_t(x[i] < 0 ? -x[i] : x[i]));
    }
    if (differ == 0) {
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
        maxAbs >>= wasted;
    }
    const int ebps = bps - wasted;
    const uint64_t headerBits = 8 + uint64_t(wasted);
    if (wasted > 0) {
        best->bits = headerBits + uint64_t(n) * uint64_t(ebps);
        best->wasted = wasted;
    }

    // Fixed predictors: pick the order with the smallest absolute residual.
    int fixedOrder = 0;
    if (n > kMaxFixedOrder) {
        uint64_t absSum[kMaxFixedOrder + 1];
        flac_kernels::Get().fixedSums(y, n, ebps, absSum);
        for (int o = 1; o <= kMaxFixedOrder; ++o)
            if (absSum[o] < absSum[fixedOrder])
                fixedOrder = o;
    }
    // The fixed and LPC candidates compete on a quick estimate; the one
    // that wins gets the whole search for its partitions.
    Subframe& lead = leading_;
    uint64_t leadBits = 0;  // bits besides its residual
    auto finish = [&] {
        lead.bits = leadBits + ResidualBits(lead.residual, n, lead.order, partitionSums_, &lead.partitionOrder,
                                            lead.params, &lead.fiveBitParams);
        if (lead.bits < best->bits)
            *best = lead;
    };
    {
        int32_t* r = residuals_[2 * slot].data();
        FixedResidual(y, n, fixedOrder, r);
        lead = Subframe();
        lead.kind = Subframe::kFixed;
        lead.order = fixedOrder;
        lead.wasted = wasted;
        lead.residual = r;
        leadBits = headerBits + uint64_t(fixedOrder) * uint64_t(ebps);
        lead.bits = leadBits + ResidualBits(r, n, fixedOrder, partitionSums_, &lead.partitionOrder, lead.params,
                                            &lead.fiveBitParams, true);
    }

    const int maxLpc = std::min(config_.maxLpcOrder, n / 2);
    if (maxLpc < 1)
        return finish();

    // Tukey(0.5) window, autocorrelation, Levinson-Durbin.
    if (n == config_.blockSize) {
        for (int i = 0; i < n; ++i)
            windowed_[size_t(i)] = window_[size_t(i)] * y[i];
    } else {
        // The stream's short last frame: a window of its own length.
        TukeyWindow(n, windowed_.data());
        for (int i = 0; i < n; ++i)
            windowed_[size_t(i)] *= y[i];
    }
    double autoc[kMaxLpcOrder + 1];
    flac_kernels::Get().autocorrelation(windowed_.data(), n, maxLpc + 1, autoc);
    if (!(autoc[0] > 0))
        return finish();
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
        return finish();
    // Coefficient bits grow with the block they are spent on (12 for 4096).
    const int precision = std::clamp(int(std::bit_width(unsigned(n))) - 1, 7, kMaxPrecision);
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

    double cmax = 0;
    for (int j = 0; j < order; ++j)
        cmax = std::max(cmax, std::fabs(coefs[order][j]));
    if (!(cmax > 0))
        return finish();
    int exponent;
    std::frexp(cmax, &exponent);  // cmax < 2^exponent
    // The coefficients at that precision and at the most the format allows
    // (which near-pure tones repay); the smaller subframe stays.
    for (int p : {precision, kMaxPrecision}) {
        if (p == kMaxPrecision && precision == kMaxPrecision)
            break;
        Subframe s;
        s.kind = Subframe::kLpc;
        s.order = order;
        s.wasted = wasted;
        s.precision = p;
        int shift = p - 1 - exponent;
        if (shift < 0)
            continue;
        shift = std::min(shift, 15);
        s.shift = shift;
        const int32_t qmax = (1 << (p - 1)) - 1;
        double carry = 0;
        for (int j = 0; j < order; ++j) {
            carry += coefs[order][j] * double(1 << shift);
            int32_t q = int32_t(std::lround(carry));
            q = std::clamp(q, -qmax - 1, qmax);
            carry -= q;
            s.coefs[j] = q;
        }
        // The buffer the leading candidate does not hold.
        int32_t* r = residuals_[2 * slot].data();
        if (lead.residual == r)
            r = residuals_[2 * slot + 1].data();
        if (!LpcResidual(y, n, order, s.coefs, shift, maxAbs, r))
            continue;
        s.residual = r;
        const uint64_t sBits = headerBits + uint64_t(order) * uint64_t(ebps) + 4 + 5 + uint64_t(order) * uint64_t(p);
        s.bits = sBits + ResidualBits(r, n, order, partitionSums_, &s.partitionOrder, s.params, &s.fiveBitParams, true);
        if (s.bits < lead.bits) {
            lead = s;
            leadBits = sBits;
        }
    }
    finish();
}

void FlacEncoder::WriteSubframe(BitWriter& w, const Subframe& s, const int32_t* x, int n, int bps)
{
    const bool shifted = s.wasted > 0 && s.kind != Subframe::kConstant;
    const int ebps = bps - (shifted ? s.wasted : 0);
    const int drop = shifted ? s.wasted : 0;
    w.Put(0, 1);  // zero pad bit
    switch (s.kind) {
    case Subframe::kConstant: w.Put(0, 6); break;
    case Subframe::kVerbatim: w.Put(1, 6); break;
    case Subframe::kFixed: w.Put(uint32_t(8 | s.order), 6); break;
    case Subframe::kLpc: w.Put(uint32_t(32 | (s.order - 1)), 6); break;
    }
    if (shifted) {
        w.Put(1, 1);
        w.PutUnary(uint32_t(s.wasted - 1));
    } else {
        w.Put(0, 1);
    }
    if (s.kind == Subframe::kConstant) {
        w.PutSigned(x[0], bps);
        return;
    }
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
    const int perPartition = n >> s.partitionOrder;
    for (int p = 0; p < partitions; ++p) {
        w.Put(uint32_t(s.params[p]), s.fiveBitParams ? 5 : 4);
        w.PutRice(s.residual, p == 0 ? s.order : p * perPartition, (p + 1) * perPartition, s.params[p]);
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

    // Split the channels; keep the audio for the MD5 once committed.
    const int bytesPerSample = (bps + 7) / 8;
    pendingAudio_.resize(size_t(n) * size_t(chans) * size_t(bytesPerSample));
    uint8_t* audio = pendingAudio_.data();
    for (int c = 0; c < chans; ++c) {
        int32_t* dst = c < 2 ? channel_[c].data() : extra_.data() + size_t(c - 2) * size_t(config_.blockSize);
        for (int i = 0; i < n; ++i)
            dst[i] = in[size_t(i) * size_t(chans) + size_t(c)];
    }
    const size_t samples = size_t(n) * size_t(chans);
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

    Subframe chosen[2];
    int assignment = chans - 1;
    if (chans == 2) {
        int32_t* l = channel_[0].data();
        int32_t* r = channel_[1].data();
        int32_t* mid = channel_[2].data();
        int32_t* side = channel_[3].data();
        for (int i = 0; i < n; ++i) {
            mid[i] = (l[i] + r[i]) >> 1;
            side[i] = l[i] - r[i];
        }
        Subframe* local = candidates_;
        ChooseSubframe(l, n, bps, 0, &local[0]);
        ChooseSubframe(r, n, bps, 1, &local[1]);
        ChooseSubframe(mid, n, bps, 2, &local[2]);
        ChooseSubframe(side, n, bps + 1, 3, &local[3]);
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

    // Room for the largest frame: every channel verbatim with a bit to
    // spare, headers and the CRC.
    out->resize(size_t(n) * size_t(chans) * size_t(bps + 1) / 8 + size_t(chans) * 8 + 32);
    BitWriter w(out->data());

    // Frame header.
    const int bsCode = BlockSizeCode(n);
    const int srCode = SampleRateCode(config_.sampleRate);
    w.Put(0xFFF8, 16);
    w.Put(uint32_t(bsCode), 4);
    w.Put(uint32_t(srCode), 4);
    w.Put(uint32_t(assignment), 4);
    w.Put(uint32_t(SampleSizeCode(bps)), 3);
    w.Put(0, 1);
    // The frame number, UTF-8 style.
    uint64_t number = frameNumber_;
    if (number < 0x80) {
        w.Put(uint32_t(number), 8);
    } else {
        int bytes = 2;
        while (bytes < 7 && number >= (uint64_t(1) << (5 * bytes + 1)))
            ++bytes;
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
    w.Put(Crc8(w.Start(), w.Flush()), 8);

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
            WriteSubframe(w, chosen[c], sources[c], n, widths[c]);
    } else {
        Subframe& single = candidates_[0];
        for (int c = 0; c < chans; ++c) {
            const int32_t* x = c < 2 ? channel_[c].data() : extra_.data() + size_t(c - 2) * size_t(config_.blockSize);
            ChooseSubframe(x, n, bps, 0, &single);
            WriteSubframe(w, single, x, n, bps);
        }
    }
    w.ByteAlign();
    const size_t bytes = w.Flush();
    const uint16_t crc = Crc16(out->data(), bytes);
    out->resize(bytes + 2);
    (*out)[bytes] = uint8_t(crc >> 8);
    (*out)[bytes + 1] = uint8_t(crc);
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
