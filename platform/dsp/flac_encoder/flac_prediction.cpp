// How each subframe is coded: constant, verbatim, a fixed predictor or
// linear prediction, with the residual's Rice partitions; the cheapest wins.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "flac_encoder.h"
#include "flac_kernels.h"

namespace velmora::dsp {

namespace {

constexpr int kMaxPartitionOrder = FlacEncoder::kMaxPartitionOrder;
constexpr int kMaxFixedOrder = 4;
constexpr int kMaxLpcOrder = FlacEncoder::kMaxLpcOrder;
constexpr int kMaxPrecision = 15;  // bits of a quantised coefficient
constexpr double kPi = 3.14159265358979323846;
constexpr int64_t kResidualLimit = std::numeric_limits<int32_t>::max();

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

void FlacEncoder::SizeAnalysis(size_t n)
{
    for (auto& r : residuals_)
        r.assign(n, 0);
    window_.resize(n);
    TukeyWindow(int(n), window_.data());
    windowed_.assign(n, 0.0);
    shifted_.assign(n, 0);
    partitionSums_.assign(size_t(1) << kMaxPartitionOrder, 0);
}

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

    // The fixed and LPC candidates compete on a quick estimate; the one
    // that wins gets the whole search for its partitions.
    Subframe& lead = leading_;
    uint64_t leadBits = FixedCandidate(y, n, ebps, wasted, headerBits, slot, &lead);  // bits besides its residual
    LpcCandidates(y, n, ebps, wasted, headerBits, maxAbs, slot, &lead, &leadBits);
    lead.bits = leadBits + ResidualBits(lead.residual, n, lead.order, partitionSums_, &lead.partitionOrder, lead.params,
                                        &lead.fiveBitParams);
    if (lead.bits < best->bits)
        *best = lead;
}

// The fixed predictor with the smallest absolute residual, its bits
// estimated quickly; returns its bits besides the residual.
uint64_t FlacEncoder::FixedCandidate(const int32_t* y, int n, int ebps, int wasted, uint64_t headerBits, int slot,
                                     Subframe* lead)
{
    int fixedOrder = 0;
    if (n > kMaxFixedOrder) {
        uint64_t absSum[kMaxFixedOrder + 1];
        flac_kernels::Get().fixedSums(y, n, ebps, absSum);
        for (int o = 1; o <= kMaxFixedOrder; ++o)
            if (absSum[o] < absSum[fixedOrder])
                fixedOrder = o;
    }
    int32_t* r = residuals_[2 * slot].data();
    FixedResidual(y, n, fixedOrder, r);
    *lead = Subframe();
    lead->kind = Subframe::kFixed;
    lead->order = fixedOrder;
    lead->wasted = wasted;
    lead->residual = r;
    const uint64_t leadBits = headerBits + uint64_t(fixedOrder) * uint64_t(ebps);
    lead->bits = leadBits + ResidualBits(r, n, fixedOrder, partitionSums_, &lead->partitionOrder, lead->params,
                                         &lead->fiveBitParams, true);
    return leadBits;
}

// Tukey(0.5) window, autocorrelation, Levinson-Durbin: the predictors of
// each order up to maxOrder while the error stays above 0, with their
// errors; returns the highest order reached (0: none).
int FlacEncoder::LinearPredictors(const int32_t* y, int n, int maxOrder, double (*coefs)[kMaxLpcOrder], double* err)
{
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
    flac_kernels::Get().autocorrelation(windowed_.data(), n, maxOrder + 1, autoc);
    if (!(autoc[0] > 0))
        return 0;
    double a[kMaxLpcOrder + 1] = {1.0};
    err[0] = autoc[0];
    int reached = 0;
    double e = autoc[0];
    for (int i = 1; i <= maxOrder; ++i) {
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
    return reached;
}

// Linear prediction at the order whose estimate is smallest, its
// coefficients quantised at two precisions; each that beats *lead on the
// quick estimate takes its place.
void FlacEncoder::LpcCandidates(const int32_t* y, int n, int ebps, int wasted, uint64_t headerBits, uint32_t maxAbs,
                                int slot, Subframe* lead, uint64_t* leadBits)
{
    const int maxLpc = std::min(config_.maxLpcOrder, n / 2);
    if (maxLpc < 1)
        return;
    double coefs[kMaxLpcOrder + 1][kMaxLpcOrder] = {};
    double err[kMaxLpcOrder + 1] = {};
    const int reached = LinearPredictors(y, n, maxLpc, coefs, err);
    if (reached < 1)
        return;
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
        return;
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
        if (lead->residual == r)
            r = residuals_[2 * slot + 1].data();
        if (!LpcResidual(y, n, order, s.coefs, shift, maxAbs, r))
            continue;
        s.residual = r;
        const uint64_t sBits = headerBits + uint64_t(order) * uint64_t(ebps) + 4 + 5 + uint64_t(order) * uint64_t(p);
        s.bits = sBits + ResidualBits(r, n, order, partitionSums_, &s.partitionOrder, s.params, &s.fiveBitParams, true);
        if (s.bits < lead->bits) {
            *lead = s;
            *leadBits = sBits;
        }
    }
}

}  // namespace velmora::dsp
