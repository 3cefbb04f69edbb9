// The common shape of the effect kernels of the playing channel.
//
// Threads: SetParameters, Parameters, SetParameterBlock, GetParameterBlock and
// Reset belong to one control thread (the UI thread); Process belongs to the
// mixing thread. They may run at the same time: a new block or a reset is
// picked up at the start of the next Process call, without a lock.
// Process never allocates except on its first call and when the sample rate
// or the channel count changes; Prepare does that work beforehand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "effect_support.h"

namespace velmora::effects {

enum class EffectKind {
    Freeverb,     // FreeverbParams
    Dx8Reverb,    // Dx8ReverbParams
    I3dl2Reverb,  // I3dl2ReverbParams
    Echo,         // EchoParams
    Volume,       // VolumeParams
    PeakEq,       // PeakEqParams
    Compressor,   // CompressorParams
};

class Effect {
public:
    virtual ~Effect() = default;

    virtual EffectKind Kind() const = 0;
    // Size in bytes of the parameter block of this kind.
    virtual size_t BlockSize() const = 0;
    // Control thread. `block` points at the parameter struct of this kind; out
    // of range fields are clamped (NaN takes the default), never played.
    virtual void SetParameterBlock(const void* block) = 0;
    // Control thread. The block last set, after clamping.
    virtual void GetParameterBlock(void* block) const = 0;
    // Control thread or mixing thread: forget the signal history (tails, delay
    // lines, envelopes) at the start of the next block.
    virtual void Reset() = 0;
    // Not while Process may run: allocates for this format so that the first
    // Process call does not have to.
    virtual void Prepare(int sampleRate, int channels) = 0;
    // Mixing thread. `samples` holds `frames` interleaved frames of `channels`
    // floats and is processed in place. Sample rates outside 8000..192000 and
    // empty blocks are left unchanged.
    virtual void Process(float* samples, int frames, int channels, int sampleRate) = 0;
};

// Creates the kernel of one kind with the default parameters of its block.
std::unique_ptr<Effect> CreateEffect(EffectKind kind);

// The parameter bookkeeping every kernel shares. A kernel supplies:
//   static P Sanitize(const P&);                 clamps a block
//   void OnFormat(int sampleRate, int channels); allocates and clears
//   void OnReset();                              clears the signal history
//   void OnParameters(const P&, bool jump);      new targets (jump: no ramp)
//   void OnProcess(float*, int frames);          the signal work
template <class P, class Derived, EffectKind K>
class EffectBase : public Effect {
public:
    using Params = P;

    EffectBase() { SetParameters(P{}); }

    EffectKind Kind() const override { return K; }
    size_t BlockSize() const override { return sizeof(P); }

    void SetParameters(const P& p)
    {
        last_ = Derived::Sanitize(p);
        mailbox_.Publish(last_);
    }
    const P& Parameters() const { return last_; }

    void SetParameterBlock(const void* block) override
    {
        P p;
        std::memcpy(&p, block, sizeof p);
        SetParameters(p);
    }
    void GetParameterBlock(void* block) const override { std::memcpy(block, &last_, sizeof last_); }

    void Reset() override { resetRequested_.store(true, std::memory_order_release); }

    void Prepare(int sampleRate, int channels) override
    {
        if (sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate || channels <= 0)
            return;
        if (sampleRate == rate_ && channels == channels_)
            return;
        rate_ = sampleRate;
        channels_ = channels;
        self().OnFormat(sampleRate, channels);
        jump_ = true;
    }

    void Process(float* samples, int frames, int channels, int sampleRate) override
    {
        if (samples == nullptr || frames <= 0 || channels <= 0)
            return;
        if (sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate)
            return;
        DenormalGuard guard;
        Prepare(sampleRate, channels);
        if (resetRequested_.exchange(false, std::memory_order_acq_rel)) {
            self().OnReset();
            jump_ = true;
        }
        if (mailbox_.Fetch(&current_) || jump_) {
            self().OnParameters(current_, jump_);
            jump_ = false;
        }
        self().OnProcess(samples, frames);
    }

protected:
    int rate_ = 0;
    int channels_ = 0;
    P current_{};  // mixing thread: the block in force

private:
    Derived& self() { return static_cast<Derived&>(*this); }

    P last_{};  // control thread
    ParamMailbox<P> mailbox_;
    std::atomic<bool> resetRequested_{false};
    bool jump_ = true;
};

}  // namespace velmora::effects
