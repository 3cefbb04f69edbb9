// File decoding through Media Foundation's source reader: float frames at
// the file's own rate and channel count, streamed from disk, with exact
// seeking (seek to the preceding point, then decode and discard).
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <propvarutil.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/audio/engine_internal.h"

namespace velmora::audio {

namespace {

constexpr DWORD kAudio = DWORD(MF_SOURCE_READER_FIRST_AUDIO_STREAM);

// Wine's source reader keeps about 20 KiB for every second it decodes, about
// half of it until the reader is let go: a file source replaces its reader
// after this many seconds of decoding (0 never). Set by tests and benchmarks
// before a file is opened, read by the opening thread.
std::atomic<double> gRenewalSeconds{120.0};
std::atomic<uint64_t> gRenewals{0};  // readers replaced since the start

// Asks the reader for float frames, at `rate` and `chans` when not 0, and
// reads back what it agreed to. BASS_OK or the error for the opener.
int SetFloatOutput(IMFSourceReader* reader, UINT32 rate, UINT32 chans, UINT32* gotRate, UINT32* gotChans)
{
    IMFMediaType* want = nullptr;
    if (FAILED(MFCreateMediaType(&want)))
        return BASS_ERROR_MEM;
    want->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    want->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_Float);
    if (rate)
        want->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate);
    if (chans)
        want->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, chans);
    want->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 32);
    HRESULT hr = reader->SetCurrentMediaType(kAudio, nullptr, want);
    want->Release();
    if (FAILED(hr))
        return hr == MF_E_TOPO_CODEC_NOT_FOUND || hr == MF_E_INVALIDMEDIATYPE ? BASS_ERROR_CODEC : BASS_ERROR_FORMAT;

    IMFMediaType* cur = nullptr;
    if (FAILED(reader->GetCurrentMediaType(kAudio, &cur)))
        return BASS_ERROR_FORMAT;
    GUID curSub{};
    cur->GetGUID(MF_MT_SUBTYPE, &curSub);
    cur->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, gotRate);
    cur->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, gotChans);
    cur->Release();
    if (!IsEqualGUID(curSub, MFAudioFormat_Float) || *gotRate < 1000 || *gotRate > 384000 || *gotChans < 1 ||
        *gotChans > 8) {
        return BASS_ERROR_FORMAT;
    }
    return BASS_OK;
}

class MfFileSource final : public StreamSource {
public:
    ~MfFileSource() override { ReleaseSourceReader(reader_); }

    // Opens and decodes the first block, so that a file the decoder cannot
    // read fails here and not later on the mixing thread.
    int Open(const std::wstring& path)
    {
        path_ = path;
        HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE)
            return BASS_ERROR_FILEOPEN;
        LARGE_INTEGER size{};
        bool sized = GetFileSizeEx(f, &size) != 0;
        // Some decoders (Wine's among them) present a compressed file as PCM;
        // only the container tells whether its samples really are uncompressed.
        char head[12] = {};
        DWORD got = 0;
        ReadFile(f, head, sizeof head, &got, nullptr);
        bool wave = (memcmp(head, "RIFF", 4) == 0 || memcmp(head, "RF64", 4) == 0) && memcmp(head + 8, "WAVE", 4) == 0;
        uncompressedContainer_ = got == sizeof head && (wave || memcmp(head, "FORM", 4) == 0);
        CloseHandle(f);
        if (!sized)
            return BASS_ERROR_FILEOPEN;
        if (size.QuadPart == 0)
            return BASS_ERROR_FILEFORM;
        fileBytes_ = size.QuadPart;
        if (!StartMediaFoundation())
            return BASS_ERROR_DRIVER;

        HRESULT hr = S_OK;
        reader_ = CreateReader(&hr);
        if (!reader_) {
            if (hr == E_OUTOFMEMORY)
                return BASS_ERROR_MEM;
            return BASS_ERROR_FILEFORM;
        }
        IMFMediaType* native = nullptr;
        if (FAILED(reader_->GetNativeMediaType(kAudio, 0, &native)))
            return BASS_ERROR_FILEFORM;
        UINT32 rate = 0, chans = 0, bits = 0, avgBytes = 0;
        native->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate);
        native->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &chans);
        native->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits);
        native->GetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, &avgBytes);
        GUID sub{};
        native->GetGUID(MF_MT_SUBTYPE, &sub);
        native->Release();
        bool pcm = (IsEqualGUID(sub, MFAudioFormat_PCM) || IsEqualGUID(sub, MFAudioFormat_Float)) &&
                   uncompressedContainer_;
        if (!pcm)
            avgBytes = IsEqualGUID(sub, MFAudioFormat_PCM) || IsEqualGUID(sub, MFAudioFormat_Float) ? 0 : avgBytes;

        UINT32 curRate = 0, curChans = 0;
        int err = SetFloatOutput(reader_, rate, chans, &curRate, &curChans);
        if (err != BASS_OK)
            return err;
        format_.sampleRate = int(curRate);
        renewalFrames_ = int64_t(gRenewalSeconds.load() * double(curRate));
        format_.channels = int(curChans);
        format_.ctype = BASS_CTYPE_STREAM_FILE;
        format_.originalBits = pcm ? int(bits) : 0;
        if (!pcm && avgBytes > 0)
            bitrate_ = float(avgBytes) * 8.0f / 1000.0f;

        PROPVARIANT var;
        PropVariantInit(&var);
        if (SUCCEEDED(reader_->GetPresentationAttribute(DWORD(MF_SOURCE_READER_MEDIASOURCE), MF_PD_DURATION, &var)) &&
            var.vt == VT_UI8) {
            length_ = int64_t(std::llround(double(var.uhVal.QuadPart) * double(curRate) / 1e7));
        }
        PropVariantClear(&var);
        if (bitrate_ == 0 && length_ > 0 && !pcm) {
            bitrate_ = float(double(fileBytes_) * 8.0 / (double(length_) / double(curRate)) / 1000.0);
        }

        // The first block proves the file decodes.
        int64_t ts = 0;
        if (!Fetch(&ts))
            return BASS_ERROR_FILEFORM;
        if (pendingCount_ == 0 && eos_)
            return BASS_ERROR_FILEFORM;
        return BASS_OK;
    }

    SourceFormat Format() const override { return format_; }

    int64_t Read(float* out, int64_t maxFrames) override
    {
        int64_t done = 0;
        const size_t ch = size_t(format_.channels);
        while (done < maxFrames) {
            if (pendingCount_ == 0) {
                if (eos_)
                    break;
                // A reader pulled faster than the decoder goes never lets the
                // read-ahead buffer fill: renew it here once long overdue.
                if (renewalFrames_ > 0 && decodedByReader_ >= 2 * renewalFrames_) {
                    Renew();
                    continue;
                }
                int64_t ts = 0;
                if (!Fetch(&ts)) {
                    eos_ = true;  // a decoding error ends the file where it broke
                    break;
                }
                continue;
            }
            int64_t n = std::min<int64_t>(maxFrames - done, int64_t(pendingCount_));
            std::memcpy(out + size_t(done) * ch, pending_.data() + pendingOff_ * ch, size_t(n) * ch * sizeof(float));
            pendingOff_ += size_t(n);
            pendingCount_ -= size_t(n);
            done += n;
            pos_ += n;
        }
        if (done == 0 && eos_) {
            // Trust the decoded end over a duration estimate.
            if (length_ < 0 || pos_ != length_)
                length_ = pos_;
            return kSourceEnded;
        }
        return done;
    }

    bool Seek(int64_t frame) override
    {
        const double rate = format_.sampleRate;
        // Land at or before the frame, then decode forward to it.
        double backoff = 0.0;
        for (int attempt = 0; attempt < 6; ++attempt) {
            const int64_t at = std::max<int64_t>(0, frame - int64_t(std::ceil(backoff * rate)));
            const double t = double(at) / rate;
            // The first 100 ns tick inside frame `at`: a decoder that cuts its
            // output at the asked time starts with that very frame then, where a
            // time rounded down would fall in the frame before and repeat it.
            const int64_t ticks = (at * 10000000 + format_.sampleRate - 1) / format_.sampleRate;
            PROPVARIANT var;
            InitPropVariantFromInt64(ticks, &var);
            HRESULT hr = reader_->SetCurrentPosition(GUID_NULL, var);
            PropVariantClear(&var);
            if (FAILED(hr))
                return false;
            pendingCount_ = pendingOff_ = 0;
            eos_ = false;
            int64_t ts = 0;
            // A seek to the very end finds no sample: the position is the frame
            // asked for, never the 0 of a timestamp that was not read (the end
            // of a read takes its position as the file's true length).
            if (!Fetch(&ts) || (eos_ && pendingCount_ == 0)) {
                eos_ = true;
                pos_ = frame;
                return true;
            }
            int64_t first = int64_t(std::llround(double(ts) * rate / 1e7));
            if (first > frame && t > 0.0) {
                backoff = backoff == 0.0 ? 0.25 : backoff * 2;
                continue;
            }
            if (first > frame)
                first = frame;  // nothing decodes earlier: start here
            pos_ = first;
            return Discard(frame - first);
        }
        return false;
    }

    // The read-ahead thread, its buffer full: a reader that has decoded its
    // share is replaced by a fresh one.
    void Upkeep() override
    {
        if (renewalFrames_ > 0 && decodedByReader_ >= renewalFrames_)
            Renew();
    }

    int64_t Position() const override { return pos_; }
    int64_t Length() const override { return length_; }
    float Bitrate() const override { return bitrate_; }
    const char* FileName() const override { return reinterpret_cast<const char*>(path_.c_str()); }

private:
    // A reader of the file with its audio stream alone selected; null with
    // *hr set when the file cannot be read.
    IMFSourceReader* CreateReader(HRESULT* hr)
    {
        IMFSourceReader* reader = nullptr;
        *hr = MFCreateSourceReaderFromURL(path_.c_str(), nullptr, &reader);
        if (FAILED(*hr)) {
            IMFByteStream* bs = nullptr;
            if (SUCCEEDED(MFCreateFile(MF_ACCESSMODE_READ, MF_OPENMODE_FAIL_IF_NOT_EXIST, MF_FILEFLAGS_NONE,
                                       path_.c_str(), &bs))) {
                *hr = MFCreateSourceReaderFromByteStream(bs, nullptr, &reader);
                bs->Release();
            }
        }
        if (FAILED(*hr) || !reader)
            return nullptr;
        reader->SetStreamSelection(DWORD(MF_SOURCE_READER_ALL_STREAMS), FALSE);
        if (FAILED(reader->SetStreamSelection(kAudio, TRUE))) {
            ReleaseSourceReader(reader);
            *hr = E_FAIL;
            return nullptr;
        }
        return reader;
    }

    // Replaces the reader by a fresh one at the very frame the old one was
    // to deliver next, so that what is heard runs on sample for sample. When
    // the fresh reader cannot get there the old one goes on as it was.
    void Renew()
    {
        decodedByReader_ = 0;  // a failed attempt waits a whole period too
        if (eos_)
            return;
        HRESULT hr = S_OK;
        IMFSourceReader* fresh = CreateReader(&hr);
        if (!fresh)
            return;
        UINT32 rate = 0, chans = 0;
        if (SetFloatOutput(fresh, UINT32(format_.sampleRate), UINT32(format_.channels), &rate, &chans) != BASS_OK ||
            int(rate) != format_.sampleRate || int(chans) != format_.channels) {
            ReleaseSourceReader(fresh);
            return;
        }
        const int64_t at = pos_;
        const size_t off = pendingOff_, count = pendingCount_;
        IMFSourceReader* old = reader_;
        reader_ = fresh;
        pending_.swap(spare_);
        if (Seek(at) && pos_ == at && !(eos_ && pendingCount_ == 0)) {
            ReleaseSourceReader(old);
            decodedByReader_ = 0;
            gRenewals.fetch_add(1);
            return;
        }
        reader_ = old;
        ReleaseSourceReader(fresh);
        decodedByReader_ = 0;
        pending_.swap(spare_);
        pendingOff_ = off;
        pendingCount_ = count;
        pos_ = at;
        eos_ = false;
    }

    bool Discard(int64_t frames)
    {
        while (frames > 0) {
            if (pendingCount_ == 0) {
                if (eos_)
                    return true;
                int64_t ts = 0;
                if (!Fetch(&ts)) {
                    eos_ = true;
                    return true;
                }
                continue;
            }
            int64_t n = std::min<int64_t>(frames, int64_t(pendingCount_));
            pendingOff_ += size_t(n);
            pendingCount_ -= size_t(n);
            pos_ += n;
            frames -= n;
        }
        return true;
    }

    // Reads the next decoded sample into pending_. False on a decoder error;
    // at the end of the file sets eos_ and returns true.
    bool Fetch(int64_t* timestamp)
    {
        for (int spins = 0; spins < 64; ++spins) {
            DWORD stream = 0, flags = 0;
            LONGLONG ts = 0;
            IMFSample* sample = nullptr;
            HRESULT hr = reader_->ReadSample(kAudio, 0, &stream, &flags, &ts, &sample);
            if (FAILED(hr))
                return false;
            if (flags & MF_SOURCE_READERF_ERROR) {
                if (sample)
                    sample->Release();
                return false;
            }
            if (!sample) {
                if (flags & MF_SOURCE_READERF_ENDOFSTREAM) {
                    eos_ = true;
                    return true;
                }
                continue;  // a gap or a format note without data
            }
            IMFMediaBuffer* buf = nullptr;
            hr = sample->ConvertToContiguousBuffer(&buf);
            sample->Release();
            if (FAILED(hr))
                return false;
            BYTE* data = nullptr;
            DWORD bytes = 0;
            if (FAILED(buf->Lock(&data, nullptr, &bytes))) {
                buf->Release();
                return false;
            }
            size_t frameBytes = size_t(format_.channels) * sizeof(float);
            size_t frames = bytes / frameBytes;
            if (pending_.size() < frames * size_t(format_.channels))
                pending_.resize(frames * size_t(format_.channels));
            std::memcpy(pending_.data(), data, frames * frameBytes);
            buf->Unlock();
            buf->Release();
            pendingOff_ = 0;
            pendingCount_ = frames;
            decodedByReader_ += int64_t(frames);
            *timestamp = ts;
            if (flags & MF_SOURCE_READERF_ENDOFSTREAM)
                eos_ = true;
            if (frames > 0)
                return true;
        }
        return false;
    }

    std::wstring path_;
    IMFSourceReader* reader_ = nullptr;
    SourceFormat format_;
    int64_t length_ = -1;
    int64_t fileBytes_ = 0;
    bool uncompressedContainer_ = false;
    float bitrate_ = 0.0f;
    std::vector<float> pending_;
    std::vector<float> spare_;     // the old reader's block while a renewal is tried
    int64_t decodedByReader_ = 0;  // frames the current reader has decoded
    int64_t renewalFrames_ = 0;    // 0: the reader is never replaced
    size_t pendingOff_ = 0;
    size_t pendingCount_ = 0;
    int64_t pos_ = 0;
    bool eos_ = false;
};

}  // namespace

void SetReaderRenewalSeconds(double seconds) { gRenewalSeconds.store(seconds > 0 ? seconds : 0.0); }
uint64_t ReaderRenewalCount() { return gRenewals.load(); }

std::unique_ptr<StreamSource> OpenFileSource(const std::wstring& path, int* error)
{
    auto src = std::make_unique<MfFileSource>();
    int err = src->Open(path);
    *error = err;
    if (err != BASS_OK)
        return nullptr;
    const int64_t second = src->Format().sampleRate;
    return CreateReadAheadSource(std::move(src), second);
}

}  // namespace velmora::audio
