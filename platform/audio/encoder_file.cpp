// An encoder's output file: appends, in-place header updates, and the cut
// back to the last whole frame after a refused write.
#include <atomic>

#include "platform/audio/encoder.h"

namespace velmora::audio {

namespace {
std::atomic<uint64_t> gFileLimit{0};  // test seams; any thread
std::atomic<bool> gWritesStalled{false};
}  // namespace

void SetEncoderFileLimitForTests(uint64_t bytes) { gFileLimit.store(bytes); }

void SetEncoderWritesStalledForTests(bool stalled) { gWritesStalled.store(stalled); }

namespace {
// Every write waits while the test seam stalls the drive.
void WaitWhileStalled()
{
    while (gWritesStalled.load())
        Sleep(5);
}
}  // namespace

EncodedFile::~EncodedFile() { Close(); }

bool EncodedFile::Open(const std::wstring& path, int* error)
{
    Close();
    file_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
        *error = BASS_ERROR_CREATE;
        return false;
    }
    size_ = committed_ = 0;
    limit_ = gFileLimit.load();
    return true;
}

bool EncodedFile::Write(const void* data, size_t bytes)
{
    if (file_ == INVALID_HANDLE_VALUE)
        return false;
    WaitWhileStalled();
    const auto* p = static_cast<const uint8_t*>(data);
    size_t want = bytes;
    if (limit_ && size_ + want > limit_)
        want = size_t(limit_ > size_ ? limit_ - size_ : 0);
    while (want > 0) {
        DWORD chunk = DWORD(std::min<size_t>(want, 1 << 20));
        DWORD written = 0;
        BOOL ok = WriteFile(file_, p, chunk, &written, nullptr);
        size_ += written;
        p += written;
        want -= written;
        bytes -= written;
        if (!ok || written == 0)
            return false;
    }
    return bytes == 0;
}

bool EncodedFile::WriteAt(uint64_t offset, const void* data, size_t bytes)
{
    if (file_ == INVALID_HANDLE_VALUE || offset + bytes > size_)
        return false;
    WaitWhileStalled();
    OVERLAPPED at{};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD written = 0;
    BOOL ok = WriteFile(file_, data, DWORD(bytes), &written, &at);
    // A positioned write moves the file pointer: put it back at the end.
    LARGE_INTEGER end;
    end.QuadPart = LONGLONG(size_);
    SetFilePointerEx(file_, end, nullptr, FILE_BEGIN);
    return ok && written == bytes;
}

void EncodedFile::TruncateToCommitted()
{
    if (file_ == INVALID_HANDLE_VALUE || size_ == committed_)
        return;
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(committed_);
    if (SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) && SetEndOfFile(file_))
        size_ = committed_;
}

void EncodedFile::Close()
{
    if (file_ == INVALID_HANDLE_VALUE)
        return;
    FlushFileBuffers(file_);
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
}

}  // namespace velmora::audio
