// The pieces of a URL stream, shared by its files and its unit tests.
//
// Threads of one URL stream: the download thread (WinINet reads, ICY
// demultiplexing, filling the NetBuffer), the decoder thread (Media
// Foundation source reader over the NetBuffer, filling the PCM queue) and
// the engine's reader (Read/Seek under the channel lock; never blocks).
#pragma once

#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace velmora::audio::url {

struct OpenDeadline;

// Splits an ICY stream into audio bytes and metadata blocks: after every
// `interval` audio bytes comes one length byte L and L x 16 bytes of
// metadata. Interval 0: everything is audio. Download thread only.
class IcyDemuxer {
public:
    explicit IcyDemuxer(size_t interval) : interval_(interval), untilMeta_(interval) {}
    // Audio is appended to audio; each non-empty metadata block (cut at its
    // first NUL) is appended to metas.
    void Feed(const uint8_t* data, size_t size, std::string& audio, std::vector<std::string>& metas);

private:
    size_t interval_;
    size_t untilMeta_;
    size_t metaLeft_ = 0;
    bool atLength_ = false;
    std::string meta_;
};

// The ID3v2 tag a downloaded file begins with, gathered from the bytes as
// they arrive (a blocking stream lets them go once read) and offered once
// whole, in the layout of a file's tag block. Feed and Finish: the download
// thread; Block: any thread, never waits.
class LeadingTag {
public:
    // The file's next bytes, from its first one on.
    void Feed(const char* data, size_t size);
    // The download ended; complete: at the file's natural end, which keeps a
    // tag the file ends inside as far as it goes (as for a local file).
    void Finish(bool complete);
    // The whole tag, null until it has arrived or when there is none.
    const char* Block() const { return ready_.load(std::memory_order_acquire) ? block_.data() : nullptr; }

private:
    void Publish();

    enum class State { Looking, Gathering, Done };
    State state_ = State::Looking;
    std::string head_;     // the bytes so far, while looking or gathering
    uint64_t length_ = 0;  // the tag's declared length, once known
    std::string block_;    // written once, before ready_
    std::atomic<bool> ready_{false};
};

// The downloaded audio bytes of one stream, by absolute offset. Bytes far
// behind the reader are dropped for live streams. Thread-safe.
class NetBuffer {
public:
    // Download thread.
    void Append(const char* data, size_t size);
    void Finish(bool complete);
    // Blocks the download thread while more than `limit` bytes lie ahead of
    // the reader (0 = no limit), unless a reader is waiting for bytes beyond
    // them; false once aborted.
    bool WaitForRoom(size_t limit);

    // Reader: copies up to `size` bytes at `offset`, waiting until that many
    // are there or the download has ended. Returns the bytes copied (0 at the
    // end), -1 when aborted, cancelled or the offset has been dropped.
    // enough: return as soon as that many are there (0: all of `size`;
    // while a read horizon is set, as soon as one is).
    // cancel: the reader's own flag (a download may outlive the decoder
    // reading it); once it is true, WakeReaders ends the wait.
    int64_t ReadAt(uint64_t offset, void* out, size_t size, size_t enough = 0,
                   const std::atomic<bool>* cancel = nullptr);
    void WakeReaders();
    // Waits until `bytes` are buffered, the download ended, or the deadline
    // passed; true when the bytes are there or the download is complete.
    bool WaitFor(uint64_t bytes, const OpenDeadline& deadline);
    // Drops bytes before offset (keeps memory bounded for live streams).
    void DropBefore(uint64_t offset);
    void Abort();

    uint64_t End() const;    // offset just past the last byte received
    uint64_t Start() const;  // first offset still held
    bool Ended() const;      // the download has stopped (complete or not)
    bool Complete() const;   // the download reached its natural end
    bool Aborted() const;
    void SetReadPosition(uint64_t offset);  // for WaitForRoom and BufferLevel
    // Reads end at `end` (0 = nowhere): bytes beyond it read as the end.
    void SetReadHorizon(uint64_t end);
    // Reads from `from` on (0 = none) take what has arrived without waiting
    // for more: a parser probing the end of a file for trailing tags while
    // the download is still at its start would otherwise wait for all of it.
    void SetTailProbe(uint64_t from);
    uint64_t ReadPosition() const;

private:
    // Waits until ready(), letting the download past its limit up to `wanted`.
    template <typename Ready>
    void WaitAsReader(std::unique_lock<std::mutex>& guard, uint64_t wanted, Ready ready);

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<char> data_;
    uint64_t start_ = 0;
    uint64_t readPos_ = 0;
    uint64_t readerWants_ = 0;  // end of the bytes a waiting reader needs, 0 none
    uint64_t horizon_ = 0;
    uint64_t tailFrom_ = 0;
    bool ended_ = false;
    bool complete_ = false;
    bool aborted_ = false;
};

// An HTTP response: status line, headers and the open WinINet handles.
struct HttpResponse {
    HINTERNET session = nullptr;
    HINTERNET request = nullptr;
    DWORD status = 0;
    std::vector<std::string> headerLines;  // status line first
    int64_t contentLength = -1;            // -1 unknown
    size_t metaInterval = 0;               // icy-metaint, 0 none
    std::string contentType;               // lower case, without parameters
};

// The end of one URL open: a deadline for all of its waits together and the
// abort generation it started in (AbortUrlOpens moves the generation on).
struct OpenDeadline {
    ULONGLONG endTick = 0;
    uint32_t generation = 0;
    // Milliseconds left, 0 once passed or aborted.
    DWORD Remaining() const;
    bool Aborted() const;
};
OpenDeadline StartOpenDeadline(DWORD timeoutMs);

// Waits on `ready` (under `guard`) in short slices until it holds, the
// deadline passes or the open is aborted; true when it holds.
template <typename Lock, typename Condition, typename Ready>
bool WaitUntil(Lock& guard, Condition& changed, const OpenDeadline& deadline, Ready ready)
{
    while (!ready()) {
        DWORD left = deadline.Remaining();
        if (left == 0)
            return ready();
        changed.wait_for(guard, std::chrono::milliseconds(left < 50 ? left : 50));
    }
    return true;
}

// Most redirects one open follows.
constexpr int kMaxRedirects = 10;

// Connects and reads the response headers before the deadline. On failure
// returns false with *error set (BASS_ERROR_FILEOPEN, TIMEOUT, SSL...).
// Redirects are followed up to kMaxRedirects (more: BASS_ERROR_FILEOPEN),
// never from https to http; certificates are always verified. offset > 0
// asks for the file from that byte on (a Range request); a server that
// honours it answers 206 and its Content-Length counts from the offset.
bool OpenHttp(const std::string& url, const std::string& agent, const OpenDeadline& deadline, HttpResponse* response,
              int* error, uint64_t offset = 0);
void CloseHttp(HttpResponse* response);

// The value of a header (name without colon, ignoring case), "" when absent.
std::string HeaderValue(const std::vector<std::string>& lines, const char* name);
// Headers as a tag list in the engine's layout ("a\0b\0\0").
std::string HeaderTagList(const std::vector<std::string>& lines, bool icyOnly);

// What the first bytes of a stream are.
enum class AudioKind { Unknown, Mp3, Aac };
AudioKind SniffAudio(const uint8_t* data, size_t size, const std::string& contentType);

}  // namespace velmora::audio::url
