// The network side of URL streams: the HTTP request, the ICY splitter and
// the buffer the decoder reads from.
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/audio/audio_library.h"
#include "platform/audio/url_stream.h"
#include "platform/audio/url_stream_internal.h"

namespace velmora::audio::url {

// ---- ICY metadata ----

void IcyDemuxer::Feed(const uint8_t* data, size_t size, std::string& audio, std::vector<std::string>& metas)
{
    // A state machine kept across calls: untilMeta_ audio bytes, then one length byte (atLength_),
    // then metaLeft_ metadata bytes, so a block split over chunks is joined. Example, interval
    // 8000: 8000 audio bytes, a length byte 2, 32 metadata bytes, then the next 8000 audio bytes.
    while (size > 0) {
        if (interval_ == 0) {
            audio.append(reinterpret_cast<const char*>(data), size);
            return;
        }
        if (metaLeft_ > 0) {
            size_t n = std::min(metaLeft_, size);
            meta_.append(reinterpret_cast<const char*>(data), n);
            data += n;
            size -= n;
            metaLeft_ -= n;
            if (metaLeft_ == 0) {
                // Padding after the first NUL is dropped, and an all-padding block is not
                // reported.
                std::string text = meta_.substr(0, meta_.find('\0'));
                if (!text.empty())
                    metas.push_back(text);
                meta_.clear();
                untilMeta_ = interval_;
            }
            continue;
        }
        if (atLength_) {
            metaLeft_ = static_cast<size_t>(*data) * 16;
            ++data;
            --size;
            atLength_ = false;
            // A length byte of 0 means no metadata; the next audio run starts at once.
            if (metaLeft_ == 0)
                untilMeta_ = interval_;
            continue;
        }
        size_t n = std::min(untilMeta_, size);
        audio.append(reinterpret_cast<const char*>(data), n);
        data += n;
        size -= n;
        untilMeta_ -= n;
        // The next byte, even one arriving in a later call, is read as the length byte.
        if (untilMeta_ == 0)
            atLength_ = true;
    }
}

// ---- The network buffer ----

void NetBuffer::Append(const char* data, size_t size)
{
    // Bytes go after the last held one, so byte i of data_ sits at offset start_ + i. The notify
    // wakes readers waiting in ReadAt or WaitFor.
    std::lock_guard<std::mutex> guard(lock_);
    data_.insert(data_.end(), data, data + size);
    changed_.notify_all();
}

// ended_ means no more bytes will come; complete_ tells a natural end from a broken or stopped
// download.
void NetBuffer::Finish(bool complete)
{
    std::lock_guard<std::mutex> guard(lock_);
    ended_ = true;
    complete_ = complete;
    changed_.notify_all();
}

bool NetBuffer::WaitForRoom(size_t limit)
{
    std::unique_lock<std::mutex> guard(lock_);
    // A parser probing ahead of where it has read would otherwise wait on
    // bytes the limit holds back.
    changed_.wait(guard, [&] {
        // The download may go on when aborted, unlimited, within limit bytes of the read position,
        // or when a waiting reader needs bytes past what is held. Example: limit 1 MB, read
        // position 0, 1.5 MB held: it waits unless a reader wants more than 1.5 MB.
        uint64_t end = start_ + data_.size();
        return aborted_ || limit == 0 || end <= readPos_ + limit || end < readerWants_;
    });
    return !aborted_;
}

// Publishing readerWants_ and notifying makes a download blocked in WaitForRoom re-check and go
// past its limit; the mark is cleared once the reader is satisfied.
template <typename Ready>
void NetBuffer::WaitAsReader(std::unique_lock<std::mutex>& guard, uint64_t wanted, Ready ready)
{
    if (ready())
        return;
    readerWants_ = wanted;
    changed_.notify_all();
    changed_.wait(guard, ready);
    readerWants_ = 0;
}

int64_t NetBuffer::ReadAt(uint64_t offset, void* out, size_t size, size_t enough, const std::atomic<bool>* cancel)
{
    auto cancelled = [cancel] { return cancel && cancel->load(); };
    std::unique_lock<std::mutex> guard(lock_);
    // A horizon clips the read at it: offset 900, horizon 1000, size 4096 gives 100 bytes; an
    // offset at or past the horizon gives size 0, read as the end. Offsets already dropped are not
    // clipped, so they still fail below.
    if (horizon_ && !aborted_ && offset >= start_)
        size = static_cast<size_t>(std::min<uint64_t>(size, offset < horizon_ ? horizon_ - offset : 0));
    if (size == 0)
        return 0;
    // While a live stream's open probes (a horizon set), its media source
    // reads on until a read comes back short: waiting for `enough` there
    // would hold the open until the whole horizon had arrived, seconds of a
    // station.
    if (horizon_ && enough > 0)
        enough = 1;
    // wanted is the offset the wait must reach. Example: offset 1000, size 4096 gives 5096 with
    // enough 0 or 4096, and 1001 with enough 1.
    uint64_t wanted = offset + (enough > 0 ? std::min(enough, size) : size);
    // wanted 0 is already met, so a tail probe copies what has arrived without waiting, and reads
    // 0 past the end.
    if (tailFrom_ && offset >= tailFrom_)
        wanted = 0;
    WaitAsReader(guard, wanted, [&] { return aborted_ || ended_ || cancelled() || start_ + data_.size() >= wanted; });
    // Checked after the wait: an abort, the reader's cancel flag, or an offset dropped while
    // waiting all give -1.
    if (aborted_ || cancelled() || offset < start_)
        return -1;
    uint64_t end = start_ + data_.size();
    // Only reached past the held bytes once the download has ended, so 0 here is the end of the
    // stream.
    if (offset >= end)
        return 0;
    // The copy may be shorter than size when enough was smaller or the download ended first.
    size_t n = static_cast<size_t>(std::min<uint64_t>(size, end - offset));
    memcpy(out, data_.data() + (offset - start_), n);
    return static_cast<int64_t>(n);
}

// Like a read, it marks the bytes it needs so the download goes past its limit, but it waits in
// slices that check the open's deadline and abort generation. True when the bytes are there, or
// the download completed short of them; false on abort, timeout or a broken download.
bool NetBuffer::WaitFor(uint64_t bytes, const OpenDeadline& deadline)
{
    std::unique_lock<std::mutex> guard(lock_);
    readerWants_ = bytes;
    changed_.notify_all();
    WaitUntil(guard, changed_, deadline, [&] { return aborted_ || ended_ || start_ + data_.size() >= bytes; });
    readerWants_ = 0;
    return !aborted_ && (start_ + data_.size() >= bytes || complete_);
}

void NetBuffer::DropBefore(uint64_t offset)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (offset <= start_)
        return;
    // Capped at what is held, so start_ never passes End: start 0, 300 bytes held, DropBefore(500)
    // erases 300 and start_ becomes 300.
    size_t n = static_cast<size_t>(std::min<uint64_t>(offset - start_, data_.size()));
    data_.erase(data_.begin(), data_.begin() + n);
    start_ += n;
}

// Only wakes waiters; a reader's wait predicate then sees its cancel flag.
void NetBuffer::WakeReaders()
{
    std::lock_guard<std::mutex> guard(lock_);
    changed_.notify_all();
}

// Sticky: every later read returns -1 and WaitForRoom returns false.
void NetBuffer::Abort()
{
    std::lock_guard<std::mutex> guard(lock_);
    aborted_ = true;
    changed_.notify_all();
}

uint64_t NetBuffer::End() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return start_ + data_.size();
}

uint64_t NetBuffer::Start() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return start_;
}

bool NetBuffer::Ended() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return ended_;
}

bool NetBuffer::Complete() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return complete_;
}

bool NetBuffer::Aborted() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return aborted_;
}

// The notify lets a download waiting in WaitForRoom see the new position.
void NetBuffer::SetReadPosition(uint64_t offset)
{
    std::lock_guard<std::mutex> guard(lock_);
    readPos_ = offset;
    changed_.notify_all();
}

// Takes effect on reads started afterwards; a reader already waiting is not woken.
void NetBuffer::SetReadHorizon(uint64_t end)
{
    std::lock_guard<std::mutex> guard(lock_);
    horizon_ = end;
}

void NetBuffer::SetTailProbe(uint64_t from)
{
    std::lock_guard<std::mutex> guard(lock_);
    tailFrom_ = from;
}

uint64_t NetBuffer::ReadPosition() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return readPos_;
}

// ---- Headers ----

namespace {

// Through unsigned char, so bytes above 0x7F are valid arguments to tolower.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Leading spaces and tabs, and trailing spaces, tabs, CR and LF, are cut; a blank text gives "".
std::string Trim(const std::string& text)
{
    size_t a = text.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    size_t b = text.find_last_not_of(" \t\r\n");
    return text.substr(a, b - a + 1);
}

}  // namespace

std::string HeaderValue(const std::vector<std::string>& lines, const char* name)
{
    std::string wanted = Lower(name);
    for (size_t i = 1; i < lines.size(); ++i) {
        size_t colon = lines[i].find(':');
        if (colon != std::string::npos && Lower(Trim(lines[i].substr(0, colon))) == wanted)
            return Trim(lines[i].substr(colon + 1));
    }
    return {};
}

// The status line is always kept; with icyOnly the others only when they start with "icy-" in any
// case. Example: status "ICY 200 OK", "icy-name: X", "Server: Y" give "ICY 200 OK\0icy-name:
// X\0\0".
std::string HeaderTagList(const std::vector<std::string>& lines, bool icyOnly)
{
    std::string list;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (icyOnly && i > 0 && Lower(lines[i]).rfind("icy-", 0) != 0)
            continue;
        list += lines[i];
        list += '\0';
    }
    list += '\0';
    return list;
}

AudioKind SniffAudio(const uint8_t* data, size_t size, const std::string& contentType)
{
    // An AAC content type wins over the bytes; an ID3 tag at the start means MP3.
    if (contentType == "audio/aac" || contentType == "audio/aacp" || contentType == "audio/x-aac")
        return AudioKind::Aac;
    if (size >= 3 && memcmp(data, "ID3", 3) == 0)
        return AudioKind::Mp3;
    // The first frame sync within the first bytes decides; servers may start
    // a live stream in the middle of a frame.
    for (size_t i = 0; i + 1 < size && i < 8192; ++i) {
        // A candidate is 0xFF followed by a byte whose top three bits are set.
        if (data[i] != 0xFF || (data[i + 1] & 0xE0) != 0xE0)
            continue;
        int layer = (data[i + 1] >> 1) & 3;
        // Example: 0xFF 0xF1 masks to 0xF0 and counts as ADTS. 0xFF 0xFB masks to 0xF2, and its
        // layer bits give 1, so it goes to the MP3 test.
        if ((data[i + 1] & 0xF6) == 0xF0)
            return AudioKind::Aac;  // ADTS: MPEG-4/2 sync with layer 0
        // Acceptance depends only on the content type; with any other type the scan goes on and
        // may end in Unknown.
        if (layer != 0) {
            // A second header one frame further on makes it certain; a lone
            // match inside text is rare enough to accept for audio types.
            if (contentType.rfind("audio/", 0) == 0 || contentType.empty() || contentType == "application/octet-stream")
                return AudioKind::Mp3;
        }
    }
    return AudioKind::Unknown;
}

// ---- deadlines ----

namespace {
// Moved on by AbortUrlOpens; every open remembers the value it started with.
std::atomic<uint32_t> gAbortGeneration{0};
}  // namespace

// The deadline is absolute in tick milliseconds and remembers the abort generation current now.
OpenDeadline StartOpenDeadline(DWORD timeoutMs)
{
    OpenDeadline deadline;
    deadline.endTick = GetTickCount64() + timeoutMs;
    deadline.generation = gAbortGeneration.load();
    return deadline;
}

// True once AbortUrlOpens has run at least once since this deadline started.
bool OpenDeadline::Aborted() const { return gAbortGeneration.load() != generation; }

DWORD OpenDeadline::Remaining() const
{
    ULONGLONG now = GetTickCount64();
    if (Aborted() || now >= endTick)
        return 0;
    // Capped at 0x7FFFFFFF so the value fits the wait and timeout APIs it is passed to.
    return static_cast<DWORD>(std::min<ULONGLONG>(endTick - now, 0x7FFFFFFF));
}

}  // namespace velmora::audio::url

namespace velmora::audio {
// Opens started afterwards take the new generation, so only opens already running see themselves
// aborted.
void AbortUrlOpens() { url::gAbortGeneration.fetch_add(1); }
}  // namespace velmora::audio

namespace velmora::audio::url {

// ---- HTTP ----

namespace {

int MapInternetError(DWORD code)
{
    switch (code) {
    case ERROR_INTERNET_TIMEOUT: return BASS_ERROR_TIMEOUT;
    case ERROR_INTERNET_DISCONNECTED: return BASS_ERROR_NONET;
    case ERROR_HTTP_REDIRECT_FAILED: return BASS_ERROR_FILEOPEN;
    default: return BASS_ERROR_FILEOPEN;  // refused, unresolved, bad certificate...
    }
}

// The length reported includes the terminating NUL, so the result is cut by one; an empty text
// gives "" and a failed conversion gives "".
std::wstring Widen(const std::string& text)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    size_t n = wcslen(prefix);
    return text.size() >= n && _wcsnicmp(text.c_str(), prefix, n) == 0;
}

// The absolute URL a redirect points to, "" when it names none.
std::wstring RedirectTarget(HINTERNET request, const std::wstring& from)
{
    // The first query, without a buffer, only reports the byte size; one extra character leaves
    // room for the terminator.
    DWORD bytes = 0;
    HttpQueryInfoW(request, HTTP_QUERY_LOCATION, nullptr, &bytes, nullptr);
    if (bytes == 0)
        return std::wstring();
    std::wstring location(bytes / sizeof(wchar_t) + 1, L'\0');
    if (!HttpQueryInfoW(request, HTTP_QUERY_LOCATION, location.data(), &bytes, nullptr))
        return std::wstring();
    location.resize(bytes / sizeof(wchar_t));
    // Room for the current URL, the location and 64 more characters; a relative location is
    // resolved against the URL being redirected from.
    DWORD chars = static_cast<DWORD>(from.size() + location.size() + 64);
    std::wstring combined(chars, L'\0');
    if (!InternetCombineUrlW(from.c_str(), location.c_str(), combined.data(), &chars, ICU_NO_ENCODE))
        return std::wstring();
    combined.resize(chars);
    return combined;
}

// Shared between the caller and the thread doing the blocking calls, so
// either may go first.
struct ConnectJob {
    // Shared by the caller and the connect thread through a shared_ptr; lock guards
    // response.session, error, done and abandoned.
    std::string url;
    std::string agent;
    DWORD timeoutMs = 0;  // the whole connection, redirects included
    uint64_t offset = 0;
    HttpResponse response;
    int error = BASS_OK;
    bool done = false;
    bool abandoned = false;
    std::mutex lock;
    std::condition_variable finished;
};

// Runs on its own detached thread. The session is published under the lock at once, so a caller
// that times out can close it to unblock the thread; a job already abandoned closes the session
// itself and stops.
void RunConnect(const std::shared_ptr<ConnectJob>& job)
{
    HttpResponse& r = job->response;
    int error = BASS_OK;
    std::wstring agent = Widen(job->agent);
    HINTERNET session = InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    {
        std::lock_guard<std::mutex> guard(job->lock);
        r.session = session;
        if (job->abandoned && session) {
            InternetCloseHandle(session);
            r.session = nullptr;
            return;
        }
    }
    if (!session) {
        error = MapInternetError(GetLastError());
    } else {
        // Each WinINet timeout gets the whole time remaining when the open started.
        DWORD timeout = job->timeoutMs;
        InternetSetOptionW(session, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout);
        InternetSetOptionW(session, INTERNET_OPTION_SEND_TIMEOUT, &timeout, sizeof timeout);
        InternetSetOptionW(session, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
        // Icy-MetaData asks the server for interleaved metadata; Range asks for the file from the
        // offset on.
        std::wstring headers = L"Icy-MetaData: 1\r\n";
        if (job->offset > 0)
            headers += L"Range: bytes=" + std::to_wstring(job->offset) + L"-\r\n";
        // No flag weakens certificate checks. Redirects are followed here,
        // counted, and never from https to http.
        DWORD flags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_UI |
                      INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_AUTO_REDIRECT;
        std::wstring target = Widen(job->url);
        HINTERNET request = nullptr;
        // Each hop opens the target and reads its status; on a redirect the Location is resolved,
        // the request closed and the target checked. Up to kMaxRedirects redirects are followed; a
        // redirect at hop kMaxRedirects fails.
        for (int hop = 0;; ++hop) {
            request = InternetOpenUrlW(session, target.c_str(), headers.c_str(), static_cast<DWORD>(headers.size()),
                                       flags, 0);
            if (!request)
                break;
            DWORD status = 0, size = sizeof status;
            HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr);
            if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
                break;
            std::wstring next = RedirectTarget(request, target);
            InternetCloseHandle(request);
            request = nullptr;
            bool downgrade = StartsWithNoCase(target, L"https://") && !StartsWithNoCase(next, L"https://");
            // Schemes other than http and https are refused too.
            if (hop >= kMaxRedirects || next.empty() || downgrade ||
                (!StartsWithNoCase(next, L"http://") && !StartsWithNoCase(next, L"https://"))) {
                // Reported as BASS_ERROR_FILEOPEN by MapInternetError.
                SetLastError(ERROR_HTTP_REDIRECT_FAILED);
                break;
            }
            target = next;
        }
        if (!request) {
            error = MapInternetError(GetLastError());
        } else {
            // Kept even for an error status; OpenHttp closes it through CloseHttp.
            r.request = request;
            DWORD status = 0, size = sizeof status;
            if (HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
                r.status = status;
            DWORD bytes = 0;
            // Headers are split on CRLF, blank lines skipped, and characters outside ASCII become
            // '?'.
            HttpQueryInfoW(request, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &bytes, nullptr);
            std::wstring raw(bytes / sizeof(wchar_t) + 1, L'\0');
            if (bytes && HttpQueryInfoW(request, HTTP_QUERY_RAW_HEADERS_CRLF, raw.data(), &bytes, nullptr)) {
                raw.resize(bytes / sizeof(wchar_t));
                size_t pos = 0;
                while (pos < raw.size()) {
                    size_t eol = raw.find(L"\r\n", pos);
                    std::wstring line = raw.substr(pos, eol == std::wstring::npos ? std::wstring::npos : eol - pos);
                    if (!line.empty()) {
                        std::string narrow;
                        for (wchar_t c : line)
                            narrow += c < 0x80 ? static_cast<char>(c) : '?';
                        r.headerLines.push_back(narrow);
                    }
                    if (eol == std::wstring::npos)
                        break;
                    pos = eol + 2;
                }
            }
            // Status 0 means the status could not be read.
            if (r.status >= 400 || r.status == 0)
                error = BASS_ERROR_FILEOPEN;
            std::string length = HeaderValue(r.headerLines, "Content-Length");
            // contentLength stays -1 when the header is absent or does not start with a digit.
            if (!length.empty() && std::isdigit(static_cast<unsigned char>(length[0])))
                r.contentLength = std::stoll(length);
            std::string metaint = HeaderValue(r.headerLines, "icy-metaint");
            if (!metaint.empty() && std::isdigit(static_cast<unsigned char>(metaint[0])))
                r.metaInterval = static_cast<size_t>(std::stoul(metaint));
            std::string type = Lower(HeaderValue(r.headerLines, "Content-Type"));
            // Parameters after ';' are cut, e.g. "Audio/MPEG; charset=x" becomes "audio/mpeg".
            r.contentType = Trim(type.substr(0, type.find(';')));
        }
    }
    // The result is published under the lock; a job the caller abandoned is closed here, since the
    // caller no longer owns it.
    std::lock_guard<std::mutex> guard(job->lock);
    job->error = error;
    job->done = true;
    if (job->abandoned)
        CloseHttp(&r);
    job->finished.notify_all();
}

}  // namespace

// No time left fails with BASS_ERROR_TIMEOUT before any thread starts. Otherwise the thread
// connects while this call waits in slices until it finishes, the deadline passes or the open is
// aborted.
bool OpenHttp(const std::string& url, const std::string& agent, const OpenDeadline& deadline, HttpResponse* response,
              int* error, uint64_t offset)
{
    auto job = std::make_shared<ConnectJob>();
    job->url = url;
    job->agent = agent;
    job->timeoutMs = deadline.Remaining();
    job->offset = offset;
    if (job->timeoutMs == 0) {
        *error = BASS_ERROR_TIMEOUT;
        return false;
    }
    std::thread([job] { RunConnect(job); }).detach();

    std::unique_lock<std::mutex> guard(job->lock);
    bool done = WaitUntil(guard, job->finished, deadline, [&] { return job->done; });
    // abandoned is set under the lock the thread publishes its session with, so either the session
    // is closed here or the thread sees abandoned and closes it.
    if (!done) {
        // Closing the session makes the blocked call return; the thread then
        // closes what it opened.
        job->abandoned = true;
        if (job->response.session)
            InternetCloseHandle(job->response.session);
        job->response.session = nullptr;
        *error = BASS_ERROR_TIMEOUT;
        return false;
    }
    if (job->error != BASS_OK) {
        CloseHttp(&job->response);
        *error = job->error;
        return false;
    }
    *response = std::move(job->response);
    // The job is reset so its copy no longer names handles that now belong to the caller.
    job->response = HttpResponse{};
    return true;
}

// Closes the request before its session and nulls both, so a second call does nothing.
void CloseHttp(HttpResponse* response)
{
    if (response->request)
        InternetCloseHandle(response->request);
    if (response->session)
        InternetCloseHandle(response->session);
    response->request = nullptr;
    response->session = nullptr;
}

}  // namespace velmora::audio::url
