// Tempo streams: a decoding channel read through the WSOLA stretcher, with
// tempo, pitch and source-rate attributes and the stretcher's options.
// Positions and lengths stay in source frames whatever the tempo.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/audio/engine_internal.h"
#include "tempo_stretcher.h"

namespace velmora::audio {

const char* ChannelTags(Channel& ch, DWORD type);

namespace {

constexpr int kSourceChunkFrames = 1024;

class TempoSource final : public StreamSource {
public:
    // Copies the source channel's format and marks it as a tempo stream. tempoFreq_ starts at the
    // source rate, so the rate ratio begins at 1. base_ takes the source's current position, so
    // Position starts where the source already is. changed_ starts true, so this Apply hands the
    // stretcher its first options, tempo, pitch and rate.
    explicit TempoSource(std::shared_ptr<Channel> src) : src_(std::move(src))
    {
        format_ = src_->format;
        format_.ctype = BASS_CTYPE_STREAM_TEMPO;
        tempoFreq_.store(float(format_.sampleRate));
        stretcher_.configure(double(format_.sampleRate), format_.channels);
        buf_.resize(size_t(kBlockFrames) * size_t(format_.channels));
        base_ = src_->position.load();
        Apply();
    }

    SourceFormat Format() const override { return format_; }

    // Applies pending attribute changes, then under the source's processing lock feeds it chunks
    // until it holds maxFrames output frames or the source has ended. Returns the frames received,
    // 0 when none are ready yet, or kSourceEnded once the source has ended and nothing is left.
    int64_t Read(float* out, int64_t maxFrames) override
    {
        if (src_->freed.load())
            return kSourceEnded;
        Apply();
        std::lock_guard<std::recursive_mutex> lock(src_->proc);
        size_t want = size_t(maxFrames);
        while (stretcher_.available() < want && !srcEnded_) {
            bool fireEnd = false;
            // Small reads: what the stretcher has made from a read but not yet
            // handed out keeps the old pitch and rate.
            int64_t n = src_->ReadDecoded(buf_.data(), kSourceChunkFrames, &fireEnd);
            // The source reached its end during this read, so its END syncs fire here.
            if (fireEnd)
                src_->DispatchSyncs(BASS_SYNC_END, 0, false);
            // flush lets the stretcher finish the input it still holds, and srcEnded_ stops any
            // further source reads until a Seek.
            if (n == kSourceEnded) {
                stretcher_.flush();
                srcEnded_ = true;
                break;
            }
            // Zero or a negative count other than kSourceEnded means no data yet; what the
            // stretcher already holds is still returned.
            if (n <= 0)
                break;  // the source waits for data
            stretcher_.put(buf_.data(), size_t(n));
            // put_ counts source frames fed since the last seek; Position derives the output
            // position from it.
            put_ += n;
        }
        size_t got = stretcher_.receive(out, want);
        if (got == 0)
            return srcEnded_ ? kSourceEnded : 0;
        return int64_t(got);
    }

    // The source seeks first, so on failure the stretcher and counters are left untouched. On
    // success the stretcher is cleared so no audio from before the seek is output, counting
    // restarts at the new frame, and srcEnded_ is reset so Read feeds again.
    bool Seek(int64_t frame) override
    {
        std::lock_guard<std::recursive_mutex> lock(src_->proc);
        if (!src_->SeekLocked(frame))
            return false;
        stretcher_.clear();
        base_ = frame;
        put_ = 0;
        srcEnded_ = false;
        return true;
    }

    bool CanSeek() const override { return src_->Source()->CanSeek(); }

    // Source frames fed minus the stretcher's latency gives the source frame now being output.
    // Example: base_ 1000, put_ 4096, latency 1500.4 gives 3595.6, rounded to 3596. While the
    // latency exceeds what was fed, the result is clamped to base_.
    int64_t Position() const override
    {
        double p = double(base_ + put_) - stretcher_.latencyFrames();
        return p < double(base_) ? base_ : int64_t(std::llround(p));
    }
    int64_t Length() const override { return src_->Source()->Length(); }
    const char* Tags(DWORD type) override { return ChannelTags(*src_, type); }
    float Bitrate() const override { return src_->Source()->Bitrate(); }
    bool IsVbr() const override { return src_->Source()->IsVbr(); }
    float BufferLevel() const override { return src_->Source()->BufferLevel(); }
    const char* FileName() const override { return src_->Source()->FileName(); }

    // Rejects NaN and infinity, clamps and stores the value, and marks it for the next Read.
    // Examples: tempo 6000 becomes 5000; at 44100 Hz a frequency must lie in 441 to 4,410,000 and
    // 0 or below resets it to 44100; a filter length of 7.6 rounds to 8 and 200 becomes 128.
    bool SetAttribute(DWORD attrib, float v) override
    {
        if (!std::isfinite(v))
            return false;
        switch (attrib) {
        case BASS_ATTRIB_TEMPO: tempo_.store(std::clamp(v, -95.0f, 5000.0f)); break;
        case BASS_ATTRIB_TEMPO_PITCH: pitch_.store(std::clamp(v, -60.0f, 60.0f)); break;
        case BASS_ATTRIB_TEMPO_FREQ:
            tempoFreq_.store(
                v <= 0.0f ? float(format_.sampleRate)
                          : std::clamp(v, float(format_.sampleRate) * 0.01f, float(format_.sampleRate) * 100.0f));
            break;
        case BASS_ATTRIB_TEMPO_OPTION_USE_AA_FILTER: aa_.store(v != 0.0f); break;
        case BASS_ATTRIB_TEMPO_OPTION_AA_FILTER_LENGTH: aaLength_.store(std::clamp(int(std::lround(v)), 8, 128)); break;
        case BASS_ATTRIB_TEMPO_OPTION_USE_QUICKALGO: quick_.store(v != 0.0f); break;
        case BASS_ATTRIB_TEMPO_OPTION_SEQUENCE_MS: sequenceMs_.store(std::clamp(v, 0.0f, 500.0f)); break;
        case BASS_ATTRIB_TEMPO_OPTION_SEEKWINDOW_MS: seekWindowMs_.store(std::clamp(v, 0.0f, 200.0f)); break;
        case BASS_ATTRIB_TEMPO_OPTION_OVERLAP_MS: overlapMs_.store(std::clamp(v, 0.0f, 100.0f)); break;
        case BASS_ATTRIB_TEMPO_OPTION_PREVENT_CLICK: preventClick_.store(v != 0.0f); break;
        default: return false;
        }
        // Only a known attribute marks a change; unknown ones return false above.
        changed_.store(true);
        return true;
    }

    // Reports the stored, already clamped values, with flags as 1 or 0. v is written without a
    // null check, so the caller must pass a valid pointer.
    bool GetAttribute(DWORD attrib, float* v) const override
    {
        switch (attrib) {
        case BASS_ATTRIB_TEMPO: *v = tempo_.load(); break;
        case BASS_ATTRIB_TEMPO_PITCH: *v = pitch_.load(); break;
        case BASS_ATTRIB_TEMPO_FREQ: *v = tempoFreq_.load(); break;
        case BASS_ATTRIB_TEMPO_OPTION_USE_AA_FILTER: *v = aa_.load() ? 1.0f : 0.0f; break;
        case BASS_ATTRIB_TEMPO_OPTION_AA_FILTER_LENGTH: *v = float(aaLength_.load()); break;
        case BASS_ATTRIB_TEMPO_OPTION_USE_QUICKALGO: *v = quick_.load() ? 1.0f : 0.0f; break;
        case BASS_ATTRIB_TEMPO_OPTION_SEQUENCE_MS: *v = sequenceMs_.load(); break;
        case BASS_ATTRIB_TEMPO_OPTION_SEEKWINDOW_MS: *v = seekWindowMs_.load(); break;
        case BASS_ATTRIB_TEMPO_OPTION_OVERLAP_MS: *v = overlapMs_.load(); break;
        case BASS_ATTRIB_TEMPO_OPTION_PREVENT_CLICK: *v = preventClick_.load() ? 1.0f : 0.0f; break;
        default: return false;
        }
        return true;
    }

    std::shared_ptr<Channel> SourceChannel() const { return src_; }

private:
    // Picks up attribute changes at a block boundary (processing lock held).
    void Apply()
    {
        // exchange clears the flag in one step, so a change stored while Apply runs sets it again
        // and is taken by the next Read.
        if (!changed_.exchange(false))
            return;
        velmora::dsp::TempoOptions o;
        o.sequenceMs = sequenceMs_.load();
        o.seekWindowMs = seekWindowMs_.load();
        o.overlapMs = overlapMs_.load();
        o.quickSeek = quick_.load();
        o.antiAliasFilter = aa_.load();
        o.antiAliasLength = aaLength_.load();
        o.preventClick = preventClick_.load();
        // setOptions is called only when some option differs from the stretcher's current ones;
        // tempo, pitch and rate are set on every apply.
        const auto& cur = stretcher_.options();
        if (cur.sequenceMs != o.sequenceMs || cur.seekWindowMs != o.seekWindowMs || cur.overlapMs != o.overlapMs ||
            cur.quickSeek != o.quickSeek || cur.antiAliasFilter != o.antiAliasFilter ||
            cur.antiAliasLength != o.antiAliasLength || cur.preventClick != o.preventClick) {
            stretcher_.setOptions(o);
        }
        stretcher_.setTempoPercent(tempo_.load());
        stretcher_.setPitchSemitones(pitch_.load());
        // The rate is the chosen frequency over the source rate, e.g. 48000 at 44100 Hz gives
        // about 1.088.
        stretcher_.setRate(double(tempoFreq_.load()) / double(format_.sampleRate));
    }

    std::shared_ptr<Channel> src_;
    SourceFormat format_;
    velmora::dsp::TempoStretcher stretcher_;
    std::vector<float> buf_;
    // The source frame where feeding last started: the construction or the last successful Seek.
    int64_t base_ = 0;
    int64_t put_ = 0;
    // Set when the source returned kSourceEnded; cleared only by Seek.
    bool srcEnded_ = false;

    // Attributes: any thread; applied by Read.
    std::atomic<bool> changed_{true};
    std::atomic<float> tempo_{0.0f};
    std::atomic<float> pitch_{0.0f};
    // Replaced by the source rate in the constructor.
    std::atomic<float> tempoFreq_{44100.0f};
    std::atomic<bool> aa_{true};
    std::atomic<int> aaLength_{32};
    std::atomic<bool> quick_{false};
    std::atomic<float> sequenceMs_{0.0f};
    std::atomic<float> seekWindowMs_{0.0f};
    std::atomic<float> overlapMs_{8.0f};
    std::atomic<bool> preventClick_{false};
};

}  // namespace

// The tempo source shares ownership of the source channel.
std::unique_ptr<StreamSource> CreateTempoSource(std::shared_ptr<Channel> sourceChannel)
{
    return std::make_unique<TempoSource>(std::move(sourceChannel));
}

}  // namespace velmora::audio
