/*
 * Wraps a Windows file for positioned reads: the constructor opens it for shared reading and
 * records its size once, and Read clamps each request to that size and calls ReadFile at explicit
 * offsets until the bytes arrive or a read fails.
 */
#include "platform/audio/file_byte_reader.h"

#include <algorithm>

namespace velmora::audio {

FileByteReader::FileByteReader(const std::wstring& path)
    : file_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
{
    LARGE_INTEGER size{};
    if (file_ == INVALID_HANDLE_VALUE)
        return;
    // If the size cannot be read, the handle is closed and marked invalid, so IsOpen reports
    // false.
    if (!GetFileSizeEx(file_, &size) || size.QuadPart < 0) {
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
        return;
    }
    size_ = uint64_t(size.QuadPart);
}

FileByteReader::~FileByteReader()
{
    if (file_ != INVALID_HANDLE_VALUE)
        CloseHandle(file_);
}

size_t FileByteReader::Read(uint64_t offset, void* buf, size_t n)
{
    if (file_ == INVALID_HANDLE_VALUE || offset >= size_)
        return 0;
    n = size_t(std::min<uint64_t>(n, size_ - offset));
    size_t done = 0;
    while (done < n) {
        OVERLAPPED at{};
        const uint64_t pos = offset + done;
        at.Offset = DWORD(pos & 0xFFFFFFFFu);
        at.OffsetHigh = DWORD(pos >> 32);
        // Each call asks for at most 1<<24 bytes so the count fits a DWORD; a 40 MiB read takes
        // three calls.
        const DWORD want = DWORD(std::min<size_t>(n - done, size_t(1) << 24));
        DWORD got = 0;
        if (!ReadFile(file_, static_cast<char*>(buf) + done, want, &got, &at) || got == 0)
            break;
        done += got;
    }
    return done;
}

}  // namespace velmora::audio
