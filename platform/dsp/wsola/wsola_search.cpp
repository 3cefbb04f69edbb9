// The offset search: where the input best continues the last output. The
// full search (every candidate of the seek window, with most ruled out by
// caps from block sums) and the quick one (coarse, then refined).
#include "tempo_stretcher.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "simd_vectors.h"

namespace velmora::dsp {
namespace {

int RoundUp8(int n) { return (n + 7) & ~7; }

std::atomic<bool> gBoundedSearch{true};

// The energy of n floats, summed term by term in order, a few terms at a
// time beside other work: one long chain of additions that the other work
// hides.
struct EnergyChain {
    const float* x;
    int n;
    int k = 0;
    double sum = 0.0;
    void step(int terms)
    {
        for (const int end = std::min(n, k + terms); k < end; ++k)
            sum += double(x[k]) * x[k];
    }
    double finish()
    {
        step(n);
        return sum;
    }
};

// out[i] = the sum, in order from the first, of the `group` floats from
// x + i group, i < count; groups of eight (two channels, blocks of four)
// four at a time in SSE2, each lane adding its own group in the same order.
// `beside` runs after every four groups.
template <class Beside>
void BoxSums(const float* x, int count, size_t group, float* out, Beside&& beside)
{
    int i = 0;
#ifdef VELMORA_SIMD_SSE2
    if (group == 8) {
        for (; i + 4 <= count; i += 4) {
            const float* p = x + size_t(i) * 8;
            __m128 a0 = _mm_loadu_ps(p), a1 = _mm_loadu_ps(p + 8), a2 = _mm_loadu_ps(p + 16), a3 = _mm_loadu_ps(p + 24);
            __m128 b0 = _mm_loadu_ps(p + 4), b1 = _mm_loadu_ps(p + 12), b2 = _mm_loadu_ps(p + 20),
                   b3 = _mm_loadu_ps(p + 28);
            _MM_TRANSPOSE4_PS(a0, a1, a2, a3);  // a0: the four groups' first floats, ...
            _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
            __m128 sum = _mm_add_ps(_mm_setzero_ps(), a0);
            for (const __m128 v : {a1, a2, a3, b0, b1, b2, b3})
                sum = _mm_add_ps(sum, v);
            _mm_storeu_ps(out + i, sum);
            beside();
        }
    }
#endif
    for (; i < count; ++i) {
        float sum = 0.0f;
        const float* p = x + size_t(i) * group;
        for (size_t j = 0; j < group; ++j)
            sum += p[j];
        out[i] = sum;
        if (i % 4 == 3)
            beside();
    }
}

// A candidate's score: its normalised correlation with the reference,
// lifted, and weighted down with the distance t (in half seek windows) from
// the nominal position.
inline double Score(float corr, double energy, double refNorm, double t)
{
    return (double(corr) / (std::sqrt(energy) * refNorm) + 0.1) * (1.0 - 0.25 * t * t);
}

}  // namespace

void UseBoundedSearch(bool on) { gBoundedSearch.store(on, std::memory_order_relaxed); }

// Room for every candidate of a window and the blocks of an overlap, off
// the mixing thread: the parameters change on the caller's.
void TempoStretcher::sizeSearch()
{
    const size_t coarse = size_t(RoundUp8(std::max(overlap_, midFrames_) / decim_ + 1));
    if (coarseRef_.size() < coarse)
        coarseRef_.resize(coarse, 0.0f);
    // The quick search's coarse input: a window and an overlap, decimated,
    // and what its correlation reads past them.
    const size_t coarseIn = size_t(((seek_ / decim_ + 1 + 3) & ~3)) + coarse + 12;
    if (coarseIn_.size() < coarseIn)
        coarseIn_.resize(coarseIn, 0.0f);
    // Every candidate of a window (the correlations come four at a time),
    // and the bounded search's block sums.
    const size_t candidates = size_t(seek_) + 8 * size_t(decim_) + 4;
    if (corr_.size() < candidates) {
        corr_.resize(candidates, 0.0f);
        energy_.resize(candidates, 0.0);
        score_.resize(candidates, 0.0);
        blockCorr_.resize(candidates, 0.0f);
        blockMeans_.resize(candidates, 0.0f);
        cap_.resize(candidates, 0.0f);
        coarse_.resize(candidates, 0.0f);
    }
    const int blockFrames = 2 * decim_;
    const int blocks = std::max(overlap_, midFrames_) / blockFrames;
    const size_t blockFloats = size_t(RoundUp8(blocks * channels_)) + 8;
    if (blockRef_.size() < blockFloats)
        blockRef_.resize(blockFloats, 0.0f);
    const size_t rows = size_t((seek_ + blockFrames - 1) / blockFrames + blocks + 8);
    const size_t boxes = rows * size_t(blockFrames) * size_t(channels_);
    if (boxFloats_ < boxes) {
        boxFloats_ = boxes;
        boxSums_.assign(boxes + size_t(blockFrames) * size_t(channels_), 0.0f);
        boxIn_.assign(size_t(blockFrames) * (rows + 4) * size_t(channels_) + 8, 0.0f);
        boxPrefix_.assign((rows + 1) * size_t(blockFrames), 0.0);
    }
}

int64_t TempoStretcher::searchFull(int64_t lo, int64_t hi, int64_t base)
{
    const size_t ch = size_t(channels_);
    const int n = midFrames_ * channels_;
    const float* m = mid_.data();
    const float* x0 = inputAt(lo);
    // The reference's energy and the first candidate's: two chains of
    // additions that run side by side.
    double refEnergy = 0.0, e = 0.0;
    for (int k = 0; k < n; ++k) {
        refEnergy += double(m[k]) * m[k];
        e += double(x0[k]) * x0[k];
    }
    if (refEnergy < 1e-18)
        return std::clamp(base, lo, hi);  // silence: stay nominal

    const int count = int(hi - lo + 1);
    // Energy of each candidate window, rolled forward one frame at a time.
    for (int j = 0; j < count; ++j) {
        energy_[size_t(j)] = e;
        const float* xj = x0 + size_t(j) * ch;
        double out = 0.0, in = 0.0;
        for (size_t q = 0; q < ch; ++q) {
            out += double(xj[q]) * xj[q];
            in += double(xj[size_t(n) + q]) * xj[size_t(n) + q];
        }
        e = std::max(0.0, e + in - out);
    }
    const double refNorm = std::sqrt(refEnergy);
    int64_t bounded;
    if (gBoundedSearch.load(std::memory_order_relaxed) && searchBounded(lo, count, base, refEnergy, &bounded))
        return bounded;
    for (int j = 0; j < count; j += 4)
        corr4_(x0 + size_t(j) * ch, ch, m, n, &corr_[size_t(j)]);
    scoreCandidates(count, int(lo - base), 1, refNorm);

    double best = -1e300;
    int64_t bestS = std::clamp(base, lo, hi);
    for (int j = 0; j < count; ++j) {
        if (energy_[size_t(j)] > 1e-18 && score_[size_t(j)] > best) {
            best = score_[size_t(j)];
            bestS = lo + j;
        }
    }
    return bestS;
}

// The full search's choice, to the bit, with most candidates ruled out
// unseen. Sums over blocks of D frames carry the mean of each block; the
// correlation of the reference's block sums with the input's costs a small
// part of the full one, and by Cauchy-Schwarz the rest of the signal adds
// at most the product of what the block means miss in the reference and in
// the candidate. That caps every candidate's score (with room for
// rounding); only candidates whose cap reaches the best score found so far
// are correlated in full. energy_ holds the candidates' energies. False
// when the caps could rule out little (a reference with much treble, or
// too short for blocks): then nothing is chosen.
bool TempoStretcher::searchBounded(int64_t lo, int count, int64_t base, double refEnergy, int64_t* choice)
{
    const int D = 2 * decim_;
    const int nb = midFrames_ / D;  // whole blocks; the frames after them count as missed
    const int rowsZ = (count + D - 1) / D + nb + 8;
    // The block sums read rowsZ + 1 blocks from lo; the input holds a
    // sequence past the last candidate.
    if (count < 8 * D || nb < 8 || (rowsZ + 1) * D > count - 1 + seq_ ||
        size_t(rowsZ) * size_t(D) * size_t(channels_) > boxFloats_)
        return false;
    const int nbPad = RoundUp8(nb * channels_);
    float missedRefNorm;
    double energyMax, meansMax;
    if (!blockReference(D, nb, nbPad, refEnergy, &missedRefNorm) ||
        !blockCandidates(inputAt(lo), count, D, nb, nbPad, rowsZ, &energyMax, &meansMax))
        return false;
    capScores(count, lo - base, refEnergy, missedRefNorm, energyMax + meansMax);
    const int bestJ = correlateCapped(inputAt(lo), count, lo - base, refEnergy);
    *choice = bestJ < 0 ? std::clamp(base, lo, lo + count - 1) : lo + bestJ;
    return true;
}

// The reference's block sums (blockRef_), and what its block means miss of
// its energy, as a norm with room for rounding. False when that is much.
bool TempoStretcher::blockReference(int D, int nb, int nbPad, double refEnergy, float* missedRefNorm)
{
    const size_t ch = size_t(channels_);
    const float* m = mid_.data();
    const int nbc = nb * channels_;
    float* M = blockRef_.data();
    double means = 0.0;
    for (int b = 0; b < nb; ++b) {
        for (size_t c = 0; c < ch; ++c) {
            float sum = 0.0f;
            for (int d = 0; d < D; ++d)
                sum += m[(size_t(b) * size_t(D) + size_t(d)) * ch + c];
            M[size_t(b) * ch + c] = sum;
            means += double(sum) * sum;
        }
    }
    std::fill(M + nbc, M + nbPad, 0.0f);
    means /= D;
    const double missedRef = refEnergy - means;
    if (!(missedRef <= 0.2 * refEnergy))
        return false;
    *missedRefNorm = float(std::sqrt(std::max(0.0, missedRef) + 1e-6 * refEnergy));
    return true;
}

// The input's block sums from every frame (power-of-two blocks by
// doubling), then for each phase r < D of the candidates (j = r + i D)
// those that start at r + i D (row i + b holds block b of candidate r + i D),
// their correlation with the reference's (blockCorr_) and the energy their
// means carry (blockMeans_). False for input the sums cannot take.
bool TempoStretcher::blockCandidates(const float* x, int count, int D, int nb, int nbPad, int rowsZ, double* energyMax,
                                     double* meansMax)
{
    const size_t ch = size_t(channels_);
    const float* M = blockRef_.data();
    const size_t boxes = size_t(rowsZ) * size_t(D) * ch;
    float* B = boxSums_.data();
    if ((D & (D - 1)) == 0) {
        std::copy(x, x + boxes + size_t(D - 1) * ch, B);
        for (int w = 1; w < D; w *= 2) {
            const size_t shift = size_t(w) * ch, end = boxes + size_t(D - 2 * w) * ch;
            for (size_t k = 0; k < end; ++k)
                B[k] += B[k + shift];
        }
    } else {
        std::copy(x, x + boxes, B);
        for (int d = 1; d < D; ++d) {
            const float* xd = x + size_t(d) * ch;
            for (size_t k = 0; k < boxes; ++k)
                B[k] += xd[k];
        }
    }
    const size_t zStride = size_t(rowsZ + 4) * ch;
    double* prefix = boxPrefix_.data();  // [i D + r]: the energy of phase r's rows before i
    for (int r = 0; r < D; ++r)
        prefix[r] = 0.0;
    const float* z = B;
    for (int i = 0; i < rowsZ; ++i) {
        // The phases' running sums side by side.
        for (int r = 0; r < D; ++r, z += ch) {
            float* row = boxIn_.data() + size_t(r) * zStride + size_t(i) * ch;
            double q = 0.0;
            for (size_t c = 0; c < ch; ++c) {
                row[c] = z[c];
                q += double(z[c]) * z[c];
            }
            prefix[size_t(i + 1) * size_t(D) + size_t(r)] = prefix[size_t(i) * size_t(D) + size_t(r)] + q;
        }
    }
    const float inverseD = 1.0f / float(D);
    *energyMax = 0.0;
    *meansMax = 0.0;
    for (int j = 0; j < count; ++j)
        *energyMax = std::max(*energyMax, energy_[size_t(j)]);
    // Input that is not a number, or too loud for floats, would spoil the
    // running sums and the caps: the plain search copes with it.
    bool finite = *energyMax < 1e30;
    for (int r = 0; r < D; ++r)
        finite = finite && std::isfinite(prefix[size_t(rowsZ) * size_t(D) + size_t(r)]);
    if (!finite)
        return false;
    for (int r = 0; r < D; ++r) {
        float* Z = boxIn_.data() + size_t(r) * zStride;
        std::fill(Z + size_t(rowsZ) * ch, Z + zStride, 0.0f);
        for (int i = 0; r + i * D < count; i += 4)
            corr4_(Z + size_t(i) * ch, ch, M, nbPad, &coarse_[size_t(i)]);
        for (int i = 0, j = r; j < count; ++i, j += D) {
            blockCorr_[size_t(j)] = coarse_[size_t(i)] * inverseD;
            const double pm = (prefix[size_t(i + nb) * size_t(D) + size_t(r)] -
                               prefix[size_t(i) * size_t(D) + size_t(r)]) /
                              D;
            blockMeans_[size_t(j)] = float(pm);
            *meansMax = std::max(*meansMax, pm);
        }
    }
    return true;
}

// The caps (cap_), a little above the scores: 1e-4 for the rounding of the
// correlations and 1e-6 of the energies for that of the subtractions.
// Candidates without energy never win: no cap.
void TempoStretcher::capScores(int count, int64_t offset, double refEnergy, float missedRefNorm, double energies)
{
    const double halfW = std::max(1.0, double(seek_) * 0.5);
    const float slack = float(1e-12 * energies);
    const float refNorm = float(std::sqrt(refEnergy)), invHalfW = float(1.0 / halfW);
    const float first = float(offset);
    const double* energy = energy_.data();
    const float* blockCorr = blockCorr_.data();
    const float* blockMeans = blockMeans_.data();
    float* cap = cap_.data();
    for (int j = 0; j < count; ++j) {
        const float e = float(energy[j]), pm = blockMeans[j];
        const float missed = std::sqrt(std::max(0.0f, e - pm) + 1e-6f * pm + slack);
        const float t = (first + float(j)) * invHalfW;
        cap[j] = ((blockCorr[j] + missedRefNorm * missed) / (std::sqrt(e) * refNorm) + 0.1001f) *
                 (1.0f - 0.25f * t * t);
    }
    for (int j = 0; j < count; ++j)
        if (!(energy[j] > 1e-18))
            cap[j] = -std::numeric_limits<float>::infinity();
}

// Correlates in full the group of four with the highest cap, then every
// group with a cap that reaches the best score found; the best candidate
// (-1: none). Ties go to the earliest candidate, as in the plain search.
int TempoStretcher::correlateCapped(const float* x, int count, int64_t offset, double refEnergy)
{
    const size_t ch = size_t(channels_);
    const float* m = mid_.data();
    const int n = midFrames_ * channels_;
    const double halfW = std::max(1.0, double(seek_) * 0.5);
    const double exactNorm = std::sqrt(refEnergy);
    const float* cap = cap_.data();
    double best = -1e300;
    int bestJ = -1;
    auto evaluate = [&](int g) {
        corr4_(x + size_t(g) * ch, ch, m, n, &corr_[size_t(g)]);
        for (int j = g; j < std::min(g + 4, count); ++j) {
            const double e = energy_[size_t(j)];
            if (!(e > 1e-18))
                continue;
            const double sc = Score(corr_[size_t(j)], e, exactNorm, double(offset + j) / halfW);
            if (sc > best || (sc == best && j < bestJ)) {
                best = sc;
                bestJ = j;
            }
        }
    };
    int top = 0;
    float topCap = -std::numeric_limits<float>::infinity();
    for (int j = 0; j < count; ++j) {
        if (cap[j] > topCap) {
            topCap = cap[j];
            top = j;
        }
    }
    const int seed = top & ~3;
    evaluate(seed);
    for (int g = 0; g < count; g += 4) {
        float c = cap[g];
        for (int j = g + 1; j < std::min(g + 4, count); ++j)
            c = std::max(c, cap[j]);
        if (g != seed && double(c) >= best)
            evaluate(g);
    }
    return bestJ;
}

// score_[j] of candidate j < count (correlation corr_[j], energy energy_[j])
// at first + j * step frames from the nominal position: the normalised
// correlation, lifted, and weighted down away from the nominal position. A
// loop of its own, so that the square roots and divisions run several at
// a time.
void TempoStretcher::scoreCandidates(int count, int first, int step, double refNorm)
{
    const double halfW = std::max(1.0, double(seek_) * 0.5);
    const float* corr = corr_.data();
    const double* energy = energy_.data();
    double* score = score_.data();
    for (int j = 0; j < count; ++j)
        score[j] = Score(corr[j], energy[j], refNorm, double(first + j * step) / halfW);
}

int64_t TempoStretcher::searchQuick(int64_t lo, int64_t hi, int64_t base)
{
    const int D = decim_;
    if (hi - lo + 1 < 4 * D)
        return searchFull(lo, hi, base);
    const size_t ch = size_t(channels_);
    const int n = midFrames_ * channels_;
    const float* m = mid_.data();
    const int od = midFrames_ / D;
    const int odPad = RoundUp8(od);
    const double halfW = std::max(1.0, double(seek_) * 0.5);

    // Coarse reference: channel sum of D-frame box averages. Beside the
    // coarse work, a few terms at a time, the reference's full energy.
    const size_t group = size_t(D) * ch;
    EnergyChain full{m, n};
    double refE = 0.0;
    BoxSums(m, od, group, coarseRef_.data(), [] {});
    for (int k = 0; k < od; ++k)
        refE += double(coarseRef_[size_t(k)]) * coarseRef_[size_t(k)];
    std::fill(coarseRef_.begin() + od, coarseRef_.begin() + odPad, 0.0f);

    // Coarse input over [lo, hi + overlap), same decimation.
    const int nc = int((hi - lo) / D) + 1;
    const int real = int((hi - lo + midFrames_) / D);
    const size_t len = size_t(((nc + 3) & ~3) + odPad + 12);  // the correlation reads past its floats
    std::fill(coarseIn_.begin(), coarseIn_.begin() + long(len), 0.0f);
    BoxSums(inputAt(lo), real, group, coarseIn_.data(), [&] { full.step(2); });

    for (int i = 0; i < nc; i += 4)
        corr4_(coarseIn_.data() + i, 1, coarseRef_.data(), odPad, &corr_[size_t(i)]);
    double e = 0.0;
    for (int k = 0; k < od; ++k)
        e += double(coarseIn_[size_t(k)]) * coarseIn_[size_t(k)];
    for (int idx = 0; idx < nc; ++idx) {
        energy_[size_t(idx)] = e;
        const double out = coarseIn_[size_t(idx)], in = coarseIn_[size_t(idx + od)];
        e = std::max(0.0, e + in * in - out * out);
        full.step(3);
    }
    const double fullE = full.finish();
    if (fullE < 1e-18)
        return std::clamp(base, lo, hi);  // silence: stay nominal
    const double fullNorm = std::sqrt(fullE);
    // Little left after summing (channels in opposite phase, or only treble
    // above the coarse band): the coarse search would be blind.
    if (refE < 0.05 * fullE)
        return searchFull(lo, hi, base);
    const double refNorm = std::sqrt(refE);
    scoreCandidates(nc, int(lo - base), D, refNorm);
    double best1 = -1e300, best2 = -1e300;
    int i1 = -1, i2 = -1;
    for (int idx = 0; idx < nc; ++idx) {
        if (!(energy_[size_t(idx)] > 1e-18))
            continue;
        const double score = score_[size_t(idx)];
        if (score > best1) {
            best2 = best1;
            i2 = i1;
            best1 = score;
            i1 = idx;
        } else if (score > best2) {
            best2 = score;
            i2 = idx;
        }
    }
    if (i1 < 0)
        return std::clamp(base, lo, hi);

    // Refine around the two best coarse matches at full resolution.
    double best = -1e300;
    int64_t bestS = lo + int64_t(i1) * D;
    for (int cand : {i1, i2}) {
        if (cand < 0)
            continue;
        const int64_t s0 = lo + int64_t(cand) * D;
        const int64_t a = std::max(lo, s0 - D + 1), b = std::min(hi, s0 + D - 1);
        for (int64_t s = a; s <= b; ++s) {
            float corr, en;
            corrEnergy_(inputAt(s), m, n, &corr, &en);
            if (en <= 1e-18f)
                continue;
            const double t = double(s - base) / halfW;
            const double cosv = double(corr) / (std::sqrt(double(en)) * fullNorm);
            const double sc = (cosv + 0.1) * (1.0 - 0.25 * t * t);
            if (sc > best) {
                best = sc;
                bestS = s;
            }
        }
    }
    return bestS;
}

}  // namespace velmora::dsp
