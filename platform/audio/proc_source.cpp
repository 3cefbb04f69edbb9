// Streams fed by a stream procedure of the program.
#include <algorithm>
#include <cstring>

#include "platform/audio/engine_internal.h"

namespace velmora::audio {

namespace {

// Pulls each block straight from the program's stream procedure: float data lands in the caller's
// buffer, while 16-bit data goes through pcm_ and is scaled to float.
class ProcSource final : public StreamSource {
public:
    ProcSource(DWORD freq, DWORD chans, bool isFloat, STREAMPROC* proc, void* user)
        : proc_(proc), user_(user), isFloat_(isFloat)
    {
        format_.sampleRate = int(freq);
        format_.channels = int(chans);
        format_.ctype = BASS_CTYPE_STREAM;
        format_.originalBits = isFloat ? 32 : 16;
        // One block of 16-bit scratch; Read caps maxFrames at kBlockFrames, so the procedure is
        // never asked for more than this holds.
        pcm_.resize(size_t(kBlockFrames) * chans);
    }

    SourceFormat Format() const override { return format_; }
    void Attach(SourceHost* host) override { channel_ = static_cast<Channel*>(host); }

    int64_t Read(float* out, int64_t maxFrames) override
    {
        if (ended_)
            return kSourceEnded;
        if (!channel_)
            return kSourceEnded;
        const int chans = format_.channels;
        maxFrames = std::min<int64_t>(maxFrames, kBlockFrames);
        // Stereo gives 4 bytes per frame at 16 bits and 8 as float.
        const DWORD frameBytes = DWORD(chans) * (isFloat_ ? 4 : 2);
        DWORD want = DWORD(maxFrames) * frameBytes;
        void* target = isFloat_ ? static_cast<void*>(out) : static_cast<void*>(pcm_.data());
        // Count first, then look: BASS_StreamFree sets freed before it counts.
        channel_->callbacksRunning.fetch_add(1);
        if (channel_->freed.load()) {
            channel_->callbacksRunning.fetch_sub(1);
            return kSourceEnded;
        }
        DWORD r = proc_(channel_->handle, target, want, user_);
        channel_->callbacksRunning.fetch_sub(1);
        bool end = (r & BASS_STREAMPROC_END) != 0;
        // The end flag is masked off, and the count is clamped to what was asked, so the
        // conversion never reads past the buffer.
        DWORD bytes = std::min(r & ~DWORD(BASS_STREAMPROC_END), want);
        // A partial frame is dropped: 10 bytes of 16-bit stereo make 2 frames.
        int64_t frames = bytes / frameBytes;
        if (!isFloat_) {
            for (int64_t i = 0; i < frames * chans; ++i)
                out[i] = float(pcm_[size_t(i)]) / 32768.0f;
        }
        pos_ += frames;
        if (end)
            ended_ = true;
        // With no end flag, a procedure that gave nothing returns 0, so the channel asks again
        // later.
        if (frames == 0)
            return end ? kSourceEnded : 0;
        return frames;
    }

    bool Seek(int64_t) override { return false; }
    bool CanSeek() const override { return false; }
    // The procedure and its user pointer stay; only the end and the frame count reset.
    bool Restart() override
    {
        ended_ = false;
        pos_ = 0;
        return true;
    }
    int64_t Position() const override { return pos_; }
    int64_t Length() const override { return -1; }

private:
    STREAMPROC* proc_;
    void* user_;
    bool isFloat_;
    SourceFormat format_;
    Channel* channel_ = nullptr;
    std::vector<short> pcm_;
    int64_t pos_ = 0;
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<StreamSource> CreateProcSource(DWORD freq, DWORD chans, bool isFloat, STREAMPROC* proc, void* user)
{
    return std::make_unique<ProcSource>(freq, chans, isFloat, proc, user);
}

}  // namespace velmora::audio
