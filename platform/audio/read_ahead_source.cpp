// Decoding ahead: a file source's frames are decoded on a thread of their
// own into a buffer of a second or more, and the mixing thread takes them from
// there. A decoder that stops for a moment (a busy disk, or Wine's server
// kept busy by other processes) then no longer holds up the mixing thread,
// which keeps only a few tens of milliseconds queued in the device.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/engine_internal.h"

namespace velmora::audio {

namespace {

// The decoder's block. Each hand-over between the two threads is a few calls
// into Wine's server: a reader faster than the decoder (a stretch at high
// tempo, a conversion) waits once per block, so small blocks cost a good part
// of the decoding speed. The first block after the start or a seek is small,
// since the reader waits for it before anything is heard.
constexpr int64_t kChunkFrames = 32768;
constexpr int64_t kFirstChunkFrames = 8192;

class ReadAheadSource final : public StreamSource {
public:
    ReadAheadSource(std::unique_ptr<StreamSource> inner, int64_t capacityFrames)
        : inner_(std::move(inner)), format_(inner_->Format())
    {
        chans_ = size_t(format_.channels);
        capacity_ = std::max<int64_t>(capacityFrames, kChunkFrames * 2);
        ring_.assign(size_t(capacity_) * chans_, 0.0f);
        chunk_.assign(size_t(kChunkFrames) * chans_, 0.0f);
        pos_.store(inner_->Position());
        worker_ = std::thread([this] { Work(); });
    }

    ~ReadAheadSource() override
    {
        {
            std::lock_guard<std::mutex> lock(lock_);
            quit_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }

    SourceFormat Format() const override { return format_; }
    void Attach(SourceHost* host) override { inner_->Attach(host); }

    // Waits only while nothing is decoded yet (after an open or a seek, or
    // when the decoder has fallen a whole buffer behind): a file source never
    // reports "nothing now", which the readers of decoding streams take for
    // its end.
    int64_t Read(float* out, int64_t maxFrames) override
    {
        std::unique_lock<std::mutex> lock(lock_);
        while (count_ == 0 && !ended_ && !quit_) {
            readerWaiting_ = true;
            filled_.wait(lock);
            readerWaiting_ = false;
        }
        if (count_ == 0)
            return kSourceEnded;
        int64_t n = std::min(maxFrames, count_);
        for (int64_t done = 0; done < n;) {
            int64_t at = head_ % capacity_;
            int64_t run = std::min(n - done, capacity_ - at);
            std::memcpy(out + size_t(done) * chans_, ring_.data() + size_t(at) * chans_,
                        size_t(run) * chans_ * sizeof(float));
            head_ += run;
            done += run;
        }
        count_ -= n;
        pos_.fetch_add(n);
        // Wake the decoder once half the buffer is free, not for every read:
        // each wake-up is a call into Wine's server.
        bool wake = workerWaiting_ && capacity_ - count_ >= capacity_ / 2;
        lock.unlock();
        if (wake)
            wake_.notify_one();
        return n;
    }

    bool Seek(int64_t frame) override
    {
        std::unique_lock<std::mutex> lock(lock_);
        holdWorker_ = true;
        while (workerBusy_)
            idle_.wait(lock);
        lock.unlock();
        // The decoder is ours alone now.
        bool ok = inner_->Seek(frame);
        lock.lock();
        if (ok) {
            head_ = 0;
            count_ = 0;
            ended_ = false;
            nextChunk_ = kFirstChunkFrames;
            pos_.store(inner_->Position());
        }
        holdWorker_ = false;
        lock.unlock();
        wake_.notify_one();
        return ok;
    }

    bool CanSeek() const override { return inner_->CanSeek(); }
    int64_t Position() const override { return pos_.load(); }
    int64_t Length() const override { return inner_->Length(); }
    const char* Tags(DWORD type) override { return inner_->Tags(type); }
    float Bitrate() const override { return inner_->Bitrate(); }
    bool IsVbr() const override { return inner_->IsVbr(); }
    float BufferLevel() const override { return inner_->BufferLevel(); }
    bool SetAttribute(DWORD attrib, float value) override { return inner_->SetAttribute(attrib, value); }
    bool GetAttribute(DWORD attrib, float* value) const override { return inner_->GetAttribute(attrib, value); }
    const char* FileName() const override { return inner_->FileName(); }

private:
    void Work()
    {
        std::unique_lock<std::mutex> lock(lock_);
        bool keptUp = false;  // the decoder's upkeep ran since the buffer last filled
        for (;;) {
            while (!quit_ && (holdWorker_ || ended_ || capacity_ - count_ < nextChunk_)) {
                if (!keptUp && !holdWorker_ && !ended_) {
                    // A full buffer lies ahead of the mixing thread: the time for the
                    // decoder's slow upkeep. A seek waits for it like for a read.
                    keptUp = true;
                    workerBusy_ = true;
                    lock.unlock();
                    inner_->Upkeep();
                    lock.lock();
                    workerBusy_ = false;
                    if (holdWorker_)
                        idle_.notify_all();
                    continue;
                }
                workerWaiting_ = true;
                wake_.wait(lock);
                workerWaiting_ = false;
            }
            if (quit_)
                return;
            keptUp = false;
            workerBusy_ = true;
            const int64_t want = nextChunk_;
            lock.unlock();
            int64_t n = inner_->Read(chunk_.data(), want);
            lock.lock();
            workerBusy_ = false;
            if (holdWorker_) {
                // A seek waits for this read and then discards everything.
                idle_.notify_all();
                continue;
            }
            if (n == kSourceEnded) {
                ended_ = true;
            } else if (n > 0) {
                nextChunk_ = kChunkFrames;
                for (int64_t done = 0; done < n;) {
                    int64_t at = (head_ + count_) % capacity_;
                    int64_t run = std::min(n - done, capacity_ - at);
                    std::memcpy(ring_.data() + size_t(at) * chans_, chunk_.data() + size_t(done) * chans_,
                                size_t(run) * chans_ * sizeof(float));
                    count_ += run;
                    done += run;
                }
            } else {
                // Nothing now (not a file decoder's habit): look again shortly.
                lock.unlock();
                Sleep(5);
                lock.lock();
                continue;
            }
            if (readerWaiting_)
                filled_.notify_one();
        }
    }

    std::unique_ptr<StreamSource> inner_;
    const SourceFormat format_;
    size_t chans_ = 2;
    int64_t capacity_ = 0;
    std::vector<float> chunk_;     // the decoder's own block (worker, or Seek while held)
    std::atomic<int64_t> pos_{0};  // frame of the next Read (any thread)
    std::thread worker_;

    // --- guarded by lock_ ---
    std::mutex lock_;
    std::condition_variable wake_;    // decoder: room, a seek done, quit
    std::condition_variable filled_;  // reader: frames or the end arrived
    std::condition_variable idle_;    // seek: the decoder left its read
    std::vector<float> ring_;
    int64_t head_ = 0;                       // absolute index of the first buffered frame
    int64_t count_ = 0;                      // frames buffered
    int64_t nextChunk_ = kFirstChunkFrames;  // frames the decoder reads next
    bool ended_ = false;
    bool quit_ = false;
    bool holdWorker_ = false;
    bool workerBusy_ = false;
    bool workerWaiting_ = false;
    bool readerWaiting_ = false;
};

}  // namespace

std::unique_ptr<StreamSource> CreateReadAheadSource(std::unique_ptr<StreamSource> inner, int64_t capacityFrames)
{
    return std::make_unique<ReadAheadSource>(std::move(inner), capacityFrames);
}

}  // namespace velmora::audio
