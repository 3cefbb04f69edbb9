#include "platform/audio/url_byte_stream.h"

#include <mfapi.h>

#include <atomic>
#include <mutex>

namespace velmora::audio::url {

namespace {

constexpr uint64_t kFarAheadBytes = 1024 * 1024;
// A live stream's reads take what has arrived rather than wait for all they
// ask (a parser asking for 64 KB would wait seconds of a station), but never
// a sliver: the media source takes a read too short for a frame as the end
// of the stream, and a decoder that catches up with a slow network would end
// the station instead of waiting for it. A few largest frames, MP3 or AAC.
// (The open, which reads until a read comes back short, still takes any.)
constexpr size_t kLiveReadEnough = 4096;

// Carries the byte count of an asynchronous read to EndRead.
class ReadCount final : public IUnknown {
public:
    explicit ReadCount(ULONG bytes) : bytes(bytes) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override
    {
        if (riid == IID_IUnknown) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override
    {
        ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    ULONG bytes;

private:
    std::atomic<ULONG> refs_{1};
};

class NetByteStream final : public IMFByteStream {
public:
    NetByteStream(NetBuffer* buffer, int64_t length, uint64_t dropBehind,
                  std::shared_ptr<const std::atomic<bool>> cancel)
        : buffer_(buffer), length_(length), dropBehind_(dropBehind), cancel_(std::move(cancel))
    {}

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override
    {
        if (riid == IID_IUnknown || riid == IID_IMFByteStream) {
            *out = static_cast<IMFByteStream*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override
    {
        ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    STDMETHODIMP GetCapabilities(DWORD* caps) override
    {
        *caps = MFBYTESTREAM_IS_READABLE | MFBYTESTREAM_IS_SEEKABLE;
        return S_OK;
    }
    STDMETHODIMP GetLength(QWORD* length) override
    {
        *length = length_ >= 0 ? static_cast<QWORD>(length_) : static_cast<QWORD>(-1);
        return S_OK;
    }
    STDMETHODIMP SetLength(QWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentPosition(QWORD* position) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        *position = position_;
        return S_OK;
    }
    STDMETHODIMP SetCurrentPosition(QWORD position) override
    {
        // A live stream can go back only within what is still held.
        if (length_ < 0 && position < buffer_->Start())
            return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(lock_);
        position_ = position;
        return S_OK;
    }
    STDMETHODIMP IsEndOfStream(BOOL* end) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        *end = buffer_->Ended() && position_ >= buffer_->End();
        return S_OK;
    }
    STDMETHODIMP Read(BYTE* out, ULONG size, ULONG* read) override
    {
        uint64_t at;
        {
            std::lock_guard<std::mutex> guard(lock_);
            at = position_;
        }
        // A parser probing the far end of a live stream would wait forever.
        if (length_ < 0 && at > buffer_->End() + kFarAheadBytes) {
            *read = 0;
            return S_OK;
        }
        int64_t n = buffer_->ReadAt(at, out, size, length_ < 0 ? kLiveReadEnough : 0, cancel_.get());
        if (n < 0) {
            *read = 0;
            return E_ABORT;
        }
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (position_ == at)
                position_ = at + static_cast<uint64_t>(n);
            at = position_;
        }
        buffer_->SetReadPosition(at);
        if (dropBehind_ && at > dropBehind_)
            buffer_->DropBefore(at - dropBehind_);
        *read = static_cast<ULONG>(n);
        return S_OK;
    }
    STDMETHODIMP BeginRead(BYTE* out, ULONG size, IMFAsyncCallback* callback, IUnknown* state) override
    {
        ULONG bytes = 0;
        HRESULT status = Read(out, size, &bytes);
        ReadCount* count = new ReadCount(bytes);
        IMFAsyncResult* result = nullptr;
        HRESULT hr = MFCreateAsyncResult(count, callback, state, &result);
        count->Release();
        if (FAILED(hr))
            return hr;
        result->SetStatus(status);
        hr = MFInvokeCallback(result);
        result->Release();
        return hr;
    }
    STDMETHODIMP EndRead(IMFAsyncResult* result, ULONG* read) override
    {
        *read = 0;
        IUnknown* object = nullptr;
        if (SUCCEEDED(result->GetObject(&object)) && object) {
            *read = static_cast<ReadCount*>(object)->bytes;
            object->Release();
        }
        return result->GetStatus();
    }
    STDMETHODIMP Write(const BYTE*, ULONG, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP BeginWrite(const BYTE*, ULONG, IMFAsyncCallback*, IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP EndWrite(IMFAsyncResult*, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP Seek(MFBYTESTREAM_SEEK_ORIGIN origin, LONGLONG offset, DWORD, QWORD* position) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        int64_t base = origin == msoCurrent ? static_cast<int64_t>(position_) : 0;
        int64_t target = base + offset;
        if (target < 0)
            return E_INVALIDARG;
        position_ = static_cast<uint64_t>(target);
        if (position)
            *position = position_;
        return S_OK;
    }
    STDMETHODIMP Flush() override { return S_OK; }
    STDMETHODIMP Close() override { return S_OK; }

private:
    std::atomic<ULONG> refs_{1};
    NetBuffer* buffer_;
    int64_t length_;
    uint64_t dropBehind_;
    std::shared_ptr<const std::atomic<bool>> cancel_;
    std::mutex lock_;
    uint64_t position_ = 0;
};

}  // namespace

IMFByteStream* CreateNetByteStream(NetBuffer* buffer, int64_t length, uint64_t dropBehind,
                                   std::shared_ptr<const std::atomic<bool>> cancel)
{
    return new NetByteStream(buffer, length, dropBehind, std::move(cancel));
}

}  // namespace velmora::audio::url
