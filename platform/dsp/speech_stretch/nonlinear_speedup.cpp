#include "nonlinear_speedup.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora::dsp {

namespace {

constexpr int kBands = 20;
constexpr int kHistoryFrames = 512;
constexpr float kLowHz = 100.0f, kHighHz = 8000.0f;
// Below the loudest recent level by this much counts as a pause.
constexpr float kSilenceBelowPeak = 30.0f;
constexpr float kSilenceFloorDb = -70.0f;
constexpr float kSilenceMultiplier = 3.0f;

}  // namespace

bool NonlinearSpeedup::Init(int sampleRate)
{
    if (sampleRate < 1000)
        return false;
    hop_ = std::max(1, sampleRate / 100);     // 10 ms
    size_ = NextPowerOfTwo(sampleRate / 50);  // about 20 ms
    if (!fft_.Init(size_))
        return false;
    window_.resize(size_);
    for (int i = 0; i < size_; ++i)
        window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / size_));
    ring_.assign(size_, 0.0f);
    frame_.assign(size_, 0.0f);
    spectrum_.assign(fft_.Bins(), FftComplex());
    // Log-spaced bands, each at least one bin wide.
    const float high = std::min(kHighHz, 0.5f * sampleRate);
    bandEdges_.clear();
    for (int b = 0; b <= kBands; ++b) {
        float hz = kLowHz * std::pow(high / kLowHz, float(b) / kBands);
        int bin = std::clamp(static_cast<int>(hz * size_ / sampleRate), 1, fft_.Bins() - 1);
        if (!bandEdges_.empty() && bin <= bandEdges_.back())
            bin = bandEdges_.back() + 1;
        if (bin >= fft_.Bins())
            break;
        bandEdges_.push_back(bin);
    }
    bandLevel_.assign(kBands, 0.0f);
    previousLevel_.assign(kBands, 0.0f);
    multipliers_.assign(kHistoryFrames, 1.0f);
    Reset();
    return true;
}

void NonlinearSpeedup::Reset()
{
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    std::fill(multipliers_.begin(), multipliers_.end(), 1.0f);
    std::fill(previousLevel_.begin(), previousLevel_.end(), -100.0f);
    fed_ = 0;
    frames_ = 0;
    untilNext_ = size_;
    peakLevel_ = -100.0f;
    tension_ = 0.0f;
    inverseSum_ = 0.0f;
    weight_ = 0.0f;
}

void NonlinearSpeedup::Release()
{
    std::vector<float>().swap(ring_);
    std::vector<float>().swap(frame_);
    std::vector<float>().swap(window_);
    std::vector<FftComplex>().swap(spectrum_);
    std::vector<float>().swap(multipliers_);
    hop_ = size_ = 0;
}

void NonlinearSpeedup::Feed(const float* frames, int count, int channels)
{
    if (size_ == 0 || count <= 0)
        return;
    const int mask = size_ - 1;
    const float scale = 1.0f / channels;
    for (int i = 0; i < count; ++i) {
        float mono = 0.0f;
        for (int c = 0; c < channels; ++c)
            mono += frames[static_cast<size_t>(i) * channels + c];
        ring_[fed_ & mask] = mono * scale;
        ++fed_;
        if (--untilNext_ == 0) {
            AnalyseFrame();
            untilNext_ = hop_;
        }
    }
}

void NonlinearSpeedup::AnalyseFrame()
{
    const int mask = size_ - 1;
    double energy = 0;
    for (int i = 0; i < size_; ++i) {
        float x = ring_[(fed_ - size_ + i) & mask];
        energy += double(x) * x;
        frame_[i] = x * window_[i];
    }
    const float levelDb = static_cast<float>(10.0 * std::log10(energy / size_ + 1e-20));
    // The peak follows the voice up at once and sinks 10 dB a second.
    peakLevel_ = std::max(levelDb, peakLevel_ - 0.1f);

    fft_.Forward(frame_.data(), spectrum_.data());
    const int bands = static_cast<int>(bandEdges_.size()) - 1;
    const float floorDb = peakLevel_ - 50.0f;
    double change = 0;
    for (int b = 0; b < bands; ++b) {
        double e = 1e-20;
        for (int k = bandEdges_[b]; k < bandEdges_[b + 1]; ++k)
            e += std::norm(spectrum_[k]);
        // Per-bin level so wide and narrow bands weigh alike; level changes
        // under the floor are noise, not speech. The first frame has nothing
        // before it to change from.
        float db = std::max(static_cast<float>(10.0 * std::log10(e / (bandEdges_[b + 1] - bandEdges_[b]))), floorDb);
        float d = frames_ == 0 ? 0.0f : db - std::max(previousLevel_[b], floorDb);
        change += double(d) * d;
        previousLevel_[b] = db;
    }
    const float changeDb = bands > 0 ? static_cast<float>(std::sqrt(change / bands)) : 0.0f;

    float raw;
    if (levelDb < std::max(peakLevel_ - kSilenceBelowPeak, kSilenceFloorDb)) {
        tension_ = 0.0f;
        raw = kSilenceMultiplier;
    } else {
        // A few dB of change is a held sound; 12 dB and more is a transient,
        // and it holds the tension for a few frames after it.
        float t = std::clamp((changeDb - 2.0f) / 10.0f, 0.0f, 1.0f);
        tension_ = std::max(t, tension_ * 0.8f);
        raw = std::exp2(0.8f * (1.0f - 2.0f * tension_));
    }
    // Scale so the time spent (the mean of 1 / multiplier) stays that of the
    // plain speed over the last two seconds or so: a running mean divided by
    // the weight it has gathered, so it is right from the first frame.
    inverseSum_ += 0.005f * (1.0f / raw - inverseSum_);
    weight_ += 0.005f * (1.0f - weight_);
    const float meanInverse = inverseSum_ / weight_;
    multipliers_[frames_ % kHistoryFrames] = std::clamp(raw * meanInverse, 0.25f, 4.0f);
    ++frames_;
}

float NonlinearSpeedup::MultiplierAt(long long frame) const
{
    if (frames_ == 0)
        return 1.0f;
    // Frame i covers input [i hop, i hop + size); its centre stands for it.
    long long i = (frame - size_ / 2) / std::max(hop_, 1);
    i = std::clamp(i, std::max(0LL, frames_ - kHistoryFrames), frames_ - 1);
    return multipliers_[i % kHistoryFrames];
}

}  // namespace velmora::dsp
