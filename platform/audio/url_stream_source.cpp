// URL streams as engine sources: a download thread fills the network buffer,
// a decoder thread turns it into float frames through Media Foundation, and
// the engine's reader takes frames without ever waiting.
#include <windows.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <propvarutil.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/audio/engine_internal.h"
#include "platform/audio/stream_source.h"
#include "platform/audio/url_byte_stream.h"
#include "platform/audio/url_stream.h"
#include "platform/audio/url_stream_internal.h"

namespace velmora::audio {

namespace {

using url::AudioKind;
using url::HttpResponse;
using url::NetBuffer;

constexpr size_t kSniffBytes = 4096;
constexpr size_t kReadChunk = 16384;
constexpr uint64_t kKeepBehindBytes = 512 * 1024;
constexpr uint64_t kOpenProbeBytes = 256 * 1024;  // what a live stream's open may read
constexpr uint64_t kTailProbeBytes = 64 * 1024;   // a file's end where its open looks for tags
constexpr double kPcmAheadSeconds = 2.0;          // decoded audio kept ready
constexpr double kFallbackKbps = 128.0;           // until the stream tells its bitrate
constexpr DWORD kAttemptMemoryMs = 3000;          // one open tries up to four times

// One address's download: the connection, the bytes received and what they
// carry (the tag in front of a file, a station's titles). Its stream owns
// it; kept for a reopen (KeepUrlDownloadForReopen), it goes on into the
// stream that takes it over, so that nothing is fetched twice.
class UrlDownload {
public:
    // offset: the byte of the file the stream is to start at. A server that
    // ignored the Range request sends the whole file: the bytes before the
    // offset are dropped here (a stream without a length has no offsets).
    UrlDownload(std::string url, HttpResponse response, const NetConfig& config, uint64_t offset)
        : url_(std::move(url)), response_(std::move(response)), config_(config), offset_(offset)
    {
        if (offset > 0 && response_.status != 206 && response_.contentLength >= 0) {
            skipBytes_ = std::min<int64_t>(static_cast<int64_t>(offset), response_.contentLength);
            response_.contentLength -= skipBytes_;
        }
        live_ = response_.contentLength < 0;
        // A file's own tag is in front of it; a live stream has ICY and HTTP
        // headers instead, and a stream started further in has no front.
        gatherTag_ = !live_ && offset == 0;
        httpTags_ = url::HeaderTagList(response_.headerLines, false);
        bool hasIcy = !url::HeaderValue(response_.headerLines, "icy-name").empty() ||
                      !url::HeaderValue(response_.headerLines, "icy-br").empty() || response_.metaInterval > 0;
        if (hasIcy)
            icyTags_ = url::HeaderTagList(response_.headerLines, true);
        std::string br = url::HeaderValue(response_.headerLines, "icy-br");
        if (!br.empty() && isdigit(static_cast<unsigned char>(br[0])))
            bitrate_ = static_cast<float>(atoi(br.c_str()));
    }

    ~UrlDownload() { Stop(); }

    void Start()
    {
        thread_ = std::thread([this] { DownloadLoop(); });
    }

    void Stop()
    {
        stop_ = true;
        buffer_.Abort();
        // Closing the request makes a blocked read return.
        HINTERNET request = response_.request;
        if (request)
            InternetCloseHandle(request);
        if (thread_.joinable())
            thread_.join();
        response_.request = nullptr;
        url::CloseHttp(&response_);
    }

    const std::string& Url() const { return url_; }
    NetBuffer& Buffer() { return buffer_; }
    const NetBuffer& Buffer() const { return buffer_; }
    bool Live() const { return live_; }
    // The stream's bytes, from the offset on; -1 unknown.
    int64_t ContentLength() const { return response_.contentLength; }
    const std::string& ContentType() const { return response_.contentType; }
    void SetBlockMode(bool block) { block_ = block; }
    bool BlockMode() const { return block_; }
    float Bitrate() const { return bitrate_.load(); }
    void SetBitrate(float kbps) { bitrate_ = kbps; }

    // A reopen from the start can take it over: a file with a length, read
    // from its first byte, every byte of it still held.
    bool Reusable() const
    {
        return !live_ && !block_ && offset_ == 0 && skipBytes_ == 0 && buffer_.Start() == 0 && !buffer_.Aborted();
    }

    double BufferBytes() const
    {
        double kbps = bitrate_.load() > 0 ? bitrate_.load() : kFallbackKbps;
        return std::max(1.0, kbps * 125.0 * config_.bufferMs / 1000.0);
    }
    DWORD PrebufPercent() const { return config_.prebufPercent; }

    const char* HttpTags() const { return httpTags_.data(); }
    const char* IcyTags() const { return icyTags_.empty() ? nullptr : icyTags_.data(); }
    const char* LeadingTag() const { return leadingTag_.Block(); }
    std::string Title() const
    {
        std::lock_guard<std::mutex> guard(metaLock_);
        return meta_;
    }

    // The channel that hears of new titles and of the download's end.
    void SetHost(SourceHost* host)
    {
        std::lock_guard<std::mutex> guard(hostLock_);
        host_ = host;
        doneTold_ = false;
        // The download may have finished before the channel existed.
        if (host_ && done_ && response_.contentLength >= 0) {
            host_->FireSync(BASS_SYNC_DOWNLOAD, 0);
            doneTold_ = true;
        }
    }
    void ClearHost(SourceHost* host)
    {
        std::lock_guard<std::mutex> guard(hostLock_);
        if (host_ == host)
            host_ = nullptr;
    }

private:
    void Tell(DWORD type)
    {
        std::lock_guard<std::mutex> guard(hostLock_);
        if (type == BASS_SYNC_DOWNLOAD) {
            done_ = true;
            if (doneTold_)
                return;
            doneTold_ = host_ != nullptr;
        }
        if (host_)
            host_->FireSync(type, 0);
    }

    void DownloadLoop()
    {
        url::IcyDemuxer demuxer(response_.metaInterval);
        std::vector<uint8_t> chunk(kReadChunk);
        std::string audio;
        std::vector<std::string> metas;
        int64_t received = 0;
        bool complete = false;
        while (!stop_) {
            // Live and block streams keep only the network buffer ahead, from
            // the start: a station sending faster than it plays would
            // otherwise fill memory while the decoder opens.
            size_t limit = live_ || block_ ? static_cast<size_t>(BufferBytes()) : 0;
            if (!buffer_.WaitForRoom(limit))
                break;
            DWORD available = 0;
            if (!InternetQueryDataAvailable(response_.request, &available, 0, 0))
                break;
            if (available == 0) {
                complete = response_.contentLength < 0 || received >= response_.contentLength + skipBytes_;
                break;
            }
            DWORD got = 0;
            DWORD want = std::min<DWORD>(available, static_cast<DWORD>(chunk.size()));
            if (!InternetReadFile(response_.request, chunk.data(), want, &got))
                break;
            if (got == 0) {
                complete = response_.contentLength < 0 || received >= response_.contentLength + skipBytes_;
                break;
            }
            received += got;
            const uint8_t* body = chunk.data();
            DWORD skip = static_cast<DWORD>(std::clamp<int64_t>(skipBytes_ - (received - got), 0, got));
            audio.clear();
            metas.clear();
            demuxer.Feed(body + skip, got - skip, audio, metas);
            // The tag is taken before the decoder can read past it, so it is
            // there once the open is done.
            if (gatherTag_)
                leadingTag_.Feed(audio.data(), audio.size());
            if (!audio.empty())
                buffer_.Append(audio.data(), audio.size());
            // The last block of a read is the one that counts: a station
            // changing its title every few bytes fires one sync per read.
            if (!metas.empty()) {
                bool changed = false;
                {
                    std::lock_guard<std::mutex> guard(metaLock_);
                    changed = metas.back() != meta_;
                    if (changed)
                        meta_ = metas.back();
                }
                if (changed)
                    Tell(BASS_SYNC_META);
            }
        }
        if (gatherTag_)
            leadingTag_.Finish(complete && !stop_);
        buffer_.Finish(complete && !stop_);
        if (complete && !stop_ && response_.contentLength >= 0)
            Tell(BASS_SYNC_DOWNLOAD);
    }

    std::string url_;
    HttpResponse response_;  // contentLength: the stream's bytes, from the offset on
    int64_t skipBytes_ = 0;  // body bytes before the offset (server ignored the Range)
    NetConfig config_;
    uint64_t offset_ = 0;
    NetBuffer buffer_;
    bool live_ = false;
    std::atomic<bool> block_{false};
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<float> bitrate_{0.0f};

    std::string httpTags_;
    std::string icyTags_;
    bool gatherTag_ = false;
    url::LeadingTag leadingTag_;  // the download thread fills it
    mutable std::mutex metaLock_;
    std::string meta_;  // latest metadata; download thread writes

    std::mutex hostLock_;  // guards the three below; held while a sync is fired
    SourceHost* host_ = nullptr;
    bool done_ = false;      // the whole file arrived
    bool doneTold_ = false;  // host_ heard of it
};

class UrlStreamSource final : public StreamSource {
public:
    explicit UrlStreamSource(std::shared_ptr<UrlDownload> download) : download_(std::move(download)) {}

    ~UrlStreamSource() override
    {
        StopDecoder();
        download_->ClearHost(host_);
    }

    const std::shared_ptr<UrlDownload>& Download() const { return download_; }

    // The first bytes, waited for until the open's deadline.
    AudioKind Sniff(const url::OpenDeadline& deadline)
    {
        NetBuffer& buffer = download_->Buffer();
        buffer.WaitFor(kSniffBytes, deadline);
        uint8_t head[kSniffBytes];
        uint64_t have = std::min<uint64_t>(buffer.End(), kSniffBytes);
        if (have == 0 || buffer.ReadAt(0, head, static_cast<size_t>(have)) <= 0)
            return AudioKind::Unknown;
        return url::SniffAudio(head, static_cast<size_t>(have), download_->ContentType());
    }

    void SetBlockMode(bool block) { download_->SetBlockMode(block); }

    // Starts the decoder and waits for its output format. False with *error.
    bool StartDecoder(AudioKind kind, const url::OpenDeadline& deadline, int* error)
    {
        kind_ = kind;
        decoder_ = std::thread([this] { DecodeLoop(); });
        std::unique_lock<std::mutex> guard(pcmLock_);
        bool ready = url::WaitUntil(guard, pcmChanged_, deadline,
                                    [&] { return decoderState_ != DecoderState::Starting; });
        if (!ready) {
            *error = BASS_ERROR_TIMEOUT;
            return false;
        }
        if (decoderState_ == DecoderState::Failed) {
            *error = decoderError_;
            return false;
        }
        return true;
    }

    // Stops the decoder only: the download may go on for another stream.
    void StopDecoder()
    {
        stop_ = true;
        cancel_->store(true);
        download_->Buffer().WakeReaders();
        {
            std::lock_guard<std::mutex> guard(pcmLock_);
            pcmChanged_.notify_all();
        }
        if (decoder_.joinable())
            decoder_.join();
    }

    // ---- StreamSource ----
    SourceFormat Format() const override { return format_; }
    void Attach(SourceHost* host) override
    {
        host_ = host;
        download_->SetHost(host);
    }

    int64_t Read(float* out, int64_t maxFrames) override
    {
        std::lock_guard<std::mutex> guard(pcmLock_);
        if (seekPending_)
            return 0;
        int channels = format_.channels;
        int64_t available = static_cast<int64_t>(pcm_.size()) / channels;
        if (available == 0) {
            if (decoderState_ == DecoderState::Ended || decoderState_ == DecoderState::Failed)
                return kSourceEnded;
            refilling_ = true;  // ran dry: stalled until the buffer has refilled
            return 0;
        }
        if (refilling_) {
            if (!Refilled(available))
                return 0;
            refilling_ = false;
        }
        int64_t n = std::min(available, maxFrames);
        std::copy_n(pcm_.begin(), static_cast<size_t>(n * channels), out);
        pcm_.erase(pcm_.begin(), pcm_.begin() + static_cast<ptrdiff_t>(n * channels));
        pcmFrame_ += n;
        position_ = pcmFrame_;
        pcmChanged_.notify_all();
        return n;
    }

    bool Seek(int64_t frame) override
    {
        if (download_->Live() || frame < 0 || (length_ >= 0 && frame > length_))
            return false;
        std::lock_guard<std::mutex> guard(pcmLock_);
        int channels = format_.channels;
        int64_t queued = static_cast<int64_t>(pcm_.size()) / channels;
        if (!seekPending_ && frame >= pcmFrame_ && frame <= pcmFrame_ + queued) {
            pcm_.erase(pcm_.begin(), pcm_.begin() + static_cast<ptrdiff_t>((frame - pcmFrame_) * channels));
        } else {
            pcm_.clear();
            seekPending_ = true;
            seekTarget_ = frame;
            ++seekRequest_;
        }
        pcmFrame_ = frame;
        position_ = frame;
        if (decoderState_ == DecoderState::Ended)
            decoderState_ = DecoderState::Running;
        pcmChanged_.notify_all();
        return true;
    }
    bool CanSeek() const override { return !download_->Live(); }
    int64_t Position() const override { return position_.load(); }
    int64_t Length() const override { return length_; }

    const char* Tags(DWORD type) override
    {
        switch (type) {
        case BASS_TAG_HTTP: return download_->HttpTags();
        case BASS_TAG_ICY: return download_->IcyTags();
        case BASS_TAG_ID3V2: return download_->LeadingTag();
        case BASS_TAG_META: {
            std::string title = download_->Title();
            if (title.empty())
                return nullptr;
            std::lock_guard<std::mutex> guard(metaLock_);
            metaSnapshot_ = std::move(title);
            return metaSnapshot_.c_str();
        }
        default: return nullptr;
        }
    }
    float Bitrate() const override { return download_->Bitrate(); }
    float BufferLevel() const override
    {
        const NetBuffer& buffer = download_->Buffer();
        if (buffer.Complete())
            return 1.0f;
        double ahead = static_cast<double>(buffer.End() - std::min(buffer.End(), buffer.ReadPosition()));
        return static_cast<float>(std::clamp(ahead / download_->BufferBytes(), 0.0, 1.0));
    }

    bool DownloadBytes(uint64_t* downloaded, uint64_t* size) const override
    {
        if (download_->Live())
            return false;
        const NetBuffer& buffer = download_->Buffer();
        *size = static_cast<uint64_t>(download_->ContentLength());
        // A file's size counts the ICY blocks a server may put in it, which
        // never reach the buffer: a whole download is the whole size.
        *downloaded = buffer.Complete() ? *size : std::min(buffer.End(), *size);
        return true;
    }

private:
    enum class DecoderState { Starting, Running, Ended, Failed };

    // After running dry, play again once the network buffer is back at the
    // pre-buffer share (or nothing more will come).
    bool Refilled(int64_t framesQueued) const
    {
        if (download_->Buffer().Ended())
            return true;
        double wanted = download_->PrebufPercent() / 100.0;
        return BufferLevel() >= wanted || framesQueued >= static_cast<int64_t>(kPcmAheadSeconds * format_.sampleRate);
    }

    void SetDecoderState(DecoderState state, int error)
    {
        std::lock_guard<std::mutex> guard(pcmLock_);
        decoderState_ = state;
        decoderError_ = error;
        pcmChanged_.notify_all();
    }

    bool Cancelled() const { return cancel_->load() || download_->Buffer().Aborted(); }

    bool OpenReader(IMFSourceReader** reader, int* error)
    {
        const bool live = download_->Live();
        IMFByteStream* stream = url::CreateNetByteStream(&download_->Buffer(), live ? -1 : download_->ContentLength(),
                                                         live || download_->BlockMode() ? kKeepBehindBytes : 0,
                                                         cancel_);
        IMFSourceResolver* resolver = nullptr;
        IUnknown* object = nullptr;
        MF_OBJECT_TYPE objectType = MF_OBJECT_INVALID;
        // The hint tells the resolver which byte-stream handler to try first.
        const wchar_t* hint = kind_ == AudioKind::Aac ? L"stream.aac" : L"stream.mp3";
        HRESULT hr = MFCreateSourceResolver(&resolver);
        if (SUCCEEDED(hr))
            hr = resolver->CreateObjectFromByteStream(
                stream, hint,
                MF_RESOLUTION_MEDIASOURCE | MF_RESOLUTION_CONTENT_DOES_NOT_HAVE_TO_MATCH_EXTENSION_OR_MIME_TYPE,
                nullptr, &objectType, &object);
        if (resolver)
            resolver->Release();
        stream->Release();
        if (FAILED(hr) || !object) {
            *error = Cancelled() ? BASS_ERROR_FILEOPEN : BASS_ERROR_FILEFORM;
            return false;
        }
        IMFMediaSource* source = nullptr;
        hr = object->QueryInterface(IID_PPV_ARGS(&source));
        object->Release();
        if (FAILED(hr)) {
            *error = BASS_ERROR_FILEFORM;
            return false;
        }
        hr = MFCreateSourceReaderFromMediaSource(source, nullptr, reader);
        source->Release();
        if (FAILED(hr)) {
            *error = BASS_ERROR_FILEFORM;
            return false;
        }
        return true;
    }

    bool ConfigureReader(IMFSourceReader* reader, int* error)
    {
        reader->SetStreamSelection(MF_SOURCE_READER_ALL_STREAMS, FALSE);
        reader->SetStreamSelection(MF_SOURCE_READER_FIRST_AUDIO_STREAM, TRUE);
        IMFMediaType* wanted = nullptr;
        MFCreateMediaType(&wanted);
        wanted->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
        wanted->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_Float);
        HRESULT hr = reader->SetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, nullptr, wanted);
        wanted->Release();
        if (FAILED(hr)) {
            *error = BASS_ERROR_CODEC;
            return false;
        }
        IMFMediaType* actual = nullptr;
        if (FAILED(reader->GetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, &actual))) {
            *error = BASS_ERROR_CODEC;
            return false;
        }
        UINT32 rate = 0, channels = 0;
        actual->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate);
        actual->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels);
        actual->Release();
        if (rate == 0 || channels == 0 || channels > 8) {
            *error = BASS_ERROR_FORMAT;
            return false;
        }
        format_.sampleRate = static_cast<int>(rate);
        format_.channels = static_cast<int>(channels);
        format_.ctype = BASS_CTYPE_STREAM_URL;

        const bool live = download_->Live();
        const int64_t contentLength = download_->ContentLength();
        PROPVARIANT value;
        PropVariantInit(&value);
        if (!live &&
            SUCCEEDED(reader->GetPresentationAttribute(MF_SOURCE_READER_MEDIASOURCE, MF_PD_DURATION, &value)) &&
            value.vt == VT_UI8 && value.uhVal.QuadPart > 0)
            length_ = static_cast<int64_t>(value.uhVal.QuadPart * rate / 10000000ULL);
        PropVariantClear(&value);
        // Without a header saying so, the bitrate of a download follows from
        // its size and duration.
        if (download_->Bitrate() <= 0 && !live && length_ > 0)
            download_->SetBitrate(static_cast<float>(
                static_cast<int>(contentLength * 8.0 / 1000.0 / (static_cast<double>(length_) / rate) + 0.5)));
        if (!live && length_ < 0 && download_->Bitrate() > 0)
            length_ = static_cast<int64_t>(contentLength * 8.0 / (download_->Bitrate() * 1000.0) * rate);
        if (!live && length_ < 0)
            length_ = 0;
        return true;
    }

    void DecodeLoop()
    {
        HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        IMFSourceReader* reader = nullptr;
        int error = BASS_OK;
        NetBuffer& buffer = download_->Buffer();
        // Opening, the media source reads on until a read comes back short;
        // a station sending faster than it plays never gives one, so until
        // the reader is set up a live stream ends where the probe does.
        // Of a file, the parser also looks at the end for trailing tags: not
        // there yet, they count as absent, so the open never waits for the
        // whole download.
        const int64_t contentLength = download_->ContentLength();
        if (download_->Live())
            buffer.SetReadHorizon(kOpenProbeBytes);
        else if (contentLength > static_cast<int64_t>(2 * kTailProbeBytes))
            buffer.SetTailProbe(static_cast<uint64_t>(contentLength) - kTailProbeBytes);
        bool opened = StartMediaFoundation() && OpenReader(&reader, &error) && ConfigureReader(reader, &error);
        buffer.SetReadHorizon(0);
        buffer.SetTailProbe(0);
        if (!opened) {
            ReleaseSourceReader(reader);
            SetDecoderState(DecoderState::Failed, error == BASS_OK ? BASS_ERROR_DRIVER : error);
            if (SUCCEEDED(com))
                CoUninitialize();
            return;
        }
        SetDecoderState(DecoderState::Running, BASS_OK);

        int channels = format_.channels;
        size_t aheadLimit = static_cast<size_t>(kPcmAheadSeconds * format_.sampleRate) * channels;
        uint64_t seenRequest = 0;
        int64_t discardUntil = -1;  // after a seek: frames before the target are dropped
        while (!stop_) {
            {
                std::unique_lock<std::mutex> guard(pcmLock_);
                pcmChanged_.wait(guard, [&] {
                    return stop_ || seekRequest_ != seenRequest ||
                           (decoderState_ == DecoderState::Running && pcm_.size() < aheadLimit);
                });
                if (stop_)
                    break;
                if (seekRequest_ != seenRequest) {
                    seenRequest = seekRequest_;
                    discardUntil = seekTarget_;
                    PROPVARIANT where;
                    InitPropVariantFromInt64(seekTarget_ * 10000000LL / format_.sampleRate, &where);
                    guard.unlock();
                    reader->SetCurrentPosition(GUID_NULL, where);
                    PropVariantClear(&where);
                    continue;
                }
            }
            DWORD flags = 0;
            LONGLONG timestamp = 0;
            IMFSample* sample = nullptr;
            HRESULT hr = reader->ReadSample(MF_SOURCE_READER_FIRST_AUDIO_STREAM, 0, nullptr, &flags, &timestamp,
                                            &sample);
            if (FAILED(hr) || (flags & (MF_SOURCE_READERF_ENDOFSTREAM | MF_SOURCE_READERF_ERROR))) {
                if (sample)
                    sample->Release();
                std::lock_guard<std::mutex> guard(pcmLock_);
                if (seekRequest_ == seenRequest) {
                    decoderState_ = DecoderState::Ended;
                    seekPending_ = false;
                }
                pcmChanged_.notify_all();
                if (FAILED(hr) && Cancelled())
                    break;
                continue;
            }
            if (!sample)
                continue;
            IMFMediaBuffer* media = nullptr;
            if (SUCCEEDED(sample->ConvertToContiguousBuffer(&media))) {
                BYTE* bytes = nullptr;
                DWORD size = 0;
                if (SUCCEEDED(media->Lock(&bytes, nullptr, &size))) {
                    const float* frames = reinterpret_cast<const float*>(bytes);
                    size_t count = size / sizeof(float) / channels;
                    size_t skip = 0;
                    std::lock_guard<std::mutex> guard(pcmLock_);
                    if (seekRequest_ == seenRequest) {
                        if (discardUntil >= 0) {
                            int64_t first = timestamp * format_.sampleRate / 10000000LL;
                            if (first < discardUntil)
                                skip = static_cast<size_t>(std::min<int64_t>(discardUntil - first, count));
                            if (skip < count) {
                                discardUntil = -1;
                                seekPending_ = false;
                            }
                        }
                        pcm_.insert(pcm_.end(), frames + skip * channels, frames + count * channels);
                        pcmChanged_.notify_all();
                    }
                    media->Unlock();
                }
                media->Release();
            }
            sample->Release();
        }
        ReleaseSourceReader(reader);
        if (SUCCEEDED(com))
            CoUninitialize();
    }

    std::shared_ptr<UrlDownload> download_;
    SourceHost* host_ = nullptr;
    AudioKind kind_ = AudioKind::Unknown;
    std::thread decoder_;
    std::atomic<bool> stop_{false};
    // The decoder's own stop, seen by its reads of the shared buffer.
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);

    SourceFormat format_;
    int64_t length_ = -1;

    std::mutex metaLock_;
    std::string metaSnapshot_;  // what the last Tags(META) returned

    // Decoded frames; guarded by pcmLock_.
    std::mutex pcmLock_;
    std::condition_variable pcmChanged_;
    std::deque<float> pcm_;
    int64_t pcmFrame_ = 0;  // frame index of pcm_.front()
    std::atomic<int64_t> position_{0};
    bool seekPending_ = false;
    int64_t seekTarget_ = 0;
    uint64_t seekRequest_ = 0;
    bool refilling_ = true;  // starts pre-buffering
    DecoderState decoderState_ = DecoderState::Starting;
    int decoderError_ = BASS_OK;
};

// A download kept for the reopen of its address (a device switch): taken by
// the next open of that address from its start, else let go.
std::mutex gKeptLock;
std::shared_ptr<UrlDownload> gKept;  // under gKeptLock

std::shared_ptr<UrlDownload> TakeKeptDownload(const std::string& url, DWORD offset)
{
    std::lock_guard<std::mutex> guard(gKeptLock);
    if (!gKept || offset != 0 || gKept->Url() != url)
        return nullptr;
    return std::move(gKept);
}

// One open tries up to four create calls on the same URL. A connection
// that turned out to be of the other kind is handed to the next call, and a
// failed connection is reported again at once, so a dead server costs one
// time-out, not four.
struct AttemptMemory {
    std::mutex lock;
    std::string url;
    DWORD offset = 0;
    DWORD tick = 0;
    std::unique_ptr<UrlStreamSource> connected;
    int failure = BASS_OK;
};
AttemptMemory gAttempts;  // any thread that opens URLs; guarded by its lock

std::unique_ptr<StreamSource> OpenUrl(const char* urlText, DWORD offset, DWORD flags, bool aac, int* error)
{
    *error = BASS_OK;
    if (!urlText || !*urlText) {
        *error = BASS_ERROR_FILEOPEN;
        return nullptr;
    }
    std::string target = urlText;
    std::string lower = target;
    for (char& c : lower)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) {
        *error = BASS_ERROR_FILEOPEN;
        return nullptr;
    }
    NetConfig config = GetNetConfig();
    // One deadline for every wait of this open: connecting, redirects, the
    // first bytes and the decoder's start together.
    url::OpenDeadline deadline = url::StartOpenDeadline(config.timeoutMs);

    std::unique_ptr<UrlStreamSource> source;
    {
        std::lock_guard<std::mutex> guard(gAttempts.lock);
        bool recent = gAttempts.url == target && gAttempts.offset == offset &&
                      GetTickCount() - gAttempts.tick < kAttemptMemoryMs;
        if (recent && gAttempts.failure != BASS_OK) {
            *error = gAttempts.failure;
            return nullptr;
        }
        if (recent && gAttempts.connected)
            source = std::move(gAttempts.connected);
        gAttempts.connected.reset();
        gAttempts.failure = BASS_OK;
        gAttempts.url.clear();
    }
    if (!source) {
        if (std::shared_ptr<UrlDownload> kept = TakeKeptDownload(target, offset))
            source = std::make_unique<UrlStreamSource>(std::move(kept));
    }
    if (!source) {
        HttpResponse response;
        int failure = BASS_OK;
        if (!url::OpenHttp(target, config.agent, deadline, &response, &failure, offset)) {
            std::lock_guard<std::mutex> guard(gAttempts.lock);
            gAttempts.url = target;
            gAttempts.offset = offset;
            gAttempts.tick = GetTickCount();
            gAttempts.failure = failure;
            *error = failure;
            return nullptr;
        }
        auto download = std::make_shared<UrlDownload>(target, std::move(response), config, offset);
        download->Start();
        source = std::make_unique<UrlStreamSource>(std::move(download));
    }
    source->SetBlockMode((flags & BASS_STREAM_BLOCK) != 0);
    AudioKind kind = source->Sniff(deadline);
    if (deadline.Aborted() || (kind == AudioKind::Unknown && deadline.Remaining() == 0)) {
        *error = BASS_ERROR_TIMEOUT;
        return nullptr;
    }
    bool fits = aac ? kind == AudioKind::Aac : kind == AudioKind::Mp3;
    if (!fits) {
        std::lock_guard<std::mutex> guard(gAttempts.lock);
        gAttempts.url = target;
        gAttempts.offset = offset;
        gAttempts.tick = GetTickCount();
        gAttempts.connected = std::move(source);
        *error = BASS_ERROR_FILEFORM;
        return nullptr;
    }
    if (!source->StartDecoder(kind, deadline, error))
        return nullptr;
    return source;
}

std::unique_ptr<StreamSource> OpenPlainUrl(const char* url, DWORD offset, DWORD flags, DOWNLOADPROC*, void*, int* error)
{
    return OpenUrl(url, offset, flags, false, error);
}

std::unique_ptr<StreamSource> OpenAacUrl(const char* url, DWORD offset, DWORD flags, DOWNLOADPROC*, void*, int* error)
{
    return OpenUrl(url, offset, flags, true, error);
}

}  // namespace

bool KeepUrlDownloadForReopen(DWORD handle)
{
    std::shared_ptr<Channel> channel = FindChannel(handle);
    auto* source = channel ? dynamic_cast<UrlStreamSource*>(channel->Source()) : nullptr;
    if (!source || !source->Download()->Reusable())
        return false;
    std::shared_ptr<UrlDownload> replaced;
    {
        std::lock_guard<std::mutex> guard(gKeptLock);
        replaced = std::move(gKept);
        gKept = source->Download();
    }
    return true;
}

void DropKeptUrlDownload()
{
    std::shared_ptr<UrlDownload> dropped;
    {
        std::lock_guard<std::mutex> guard(gKeptLock);
        dropped = std::move(gKept);
    }
    // Its end (the connection closed, the thread joined) outside the lock.
}

void RegisterUrlStreams()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterUrlStreamOpener(OpenPlainUrl, false);
        RegisterUrlStreamOpener(OpenAacUrl, true);
    });
}

}  // namespace velmora::audio
