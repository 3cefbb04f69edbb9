/*
 * Performs one HTTP GET through WinINet with redirects, timeouts, cancellation and a size limit.
 * Each pass of the hop loop opens a fresh connection and request, sends, and reads the status. A
 * redirect resolves Location against the current address, replaces the URL parts and loops again.
 * Otherwise the body is read into the result or handed to the sink. Every failure goes through
 * Fail, which records the stage and error and returns what was gathered so far: status, final
 * address and bytes.
 */
#include "online/http_get.h"

#include <wininet.h>

#include <algorithm>
#include <vector>

#include "foundation/text.h"
#include "online/feeds/web_address.h"
#include "online/url_crack.h"

namespace {

// The user agent sent with every request.
constexpr wchar_t kAgent[] = L"Velmora/1.0";

// Closes a WinINet handle when it goes out of scope.
struct InternetHandle {
    HINTERNET handle = nullptr;
    // The handle is owned alone; copying is deleted so that no handle is closed twice.
    explicit InternetHandle(HINTERNET h = nullptr) : handle(h) {}
    ~InternetHandle()
    {
        if (handle)
            InternetCloseHandle(handle);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
};

struct UrlParts {
    bool secure = false;
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring object;  // path and query
};

// Only http and https addresses are accepted, and the scheme WinINet reports decides whether TLS
// is used.
bool SplitUrl(const std::wstring& url, UrlParts* parts)
{
    if (!feeds::IsWebAddress(url))
        return false;
    INTERNET_SCHEME scheme = INTERNET_SCHEME_UNKNOWN;
    if (!CrackWebUrl<URL_COMPONENTSW>(url, InternetCrackUrlW, &parts->host, &parts->port, &parts->object, &scheme))
        return false;
    parts->secure = scheme == INTERNET_SCHEME_HTTPS;
    return true;
}

bool IsRedirect(DWORD status)
{
    // 304 and the other 3xx codes are not followed and are read like any other answer.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::wstring QueryHeader(HINTERNET request, DWORD info)
{
    DWORD bytes = 0;
    // The first call has no buffer and only learns the size in bytes. Any failure other than a
    // short buffer means the header is absent.
    HttpQueryInfoW(request, info, nullptr, &bytes, nullptr);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0)
        return std::wstring();
    // One extra character leaves room for the terminator. The string is then cut to the byte count
    // the second call reports.
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (!HttpQueryInfoW(request, info, text.data(), &bytes, nullptr))
        return std::wstring();
    text.resize(bytes / sizeof(wchar_t));
    return text;
}

std::wstring ResolveLocation(const std::wstring& base, const std::wstring& location)
{
    // The buffer has room for both strings plus some slack. chars goes in as the capacity and
    // comes back as the length. On failure "" is returned, which stops the redirect.
    DWORD chars = static_cast<DWORD>(base.size() + location.size() + 64);
    std::wstring combined(chars, L'\0');
    if (!InternetCombineUrlW(base.c_str(), location.c_str(), combined.data(), &chars, ICU_NO_ENCODE))
        return std::wstring();
    combined.resize(chars);
    return combined;
}

// The result is taken by value, so the fields filled so far travel with the failure.
HttpGetResult Fail(HttpGetResult result, HttpStage stage, DWORD error)
{
    result.failedStage = stage;
    result.networkError = error;
    return result;
}

}  // namespace

bool HttpGetResult::ReadTimedOut() const
{
    // WinINet says ERROR_INTERNET_TIMEOUT; some versions pass the socket's
    // own error on.
    return failedStage == HTTP_STAGE_READ && (networkError == ERROR_INTERNET_TIMEOUT || networkError == WSAETIMEDOUT);
}

HttpGetResult HttpGet(const std::wstring& url, const HttpGetOptions& options)
{
    HttpGetResult result;
    result.finalUrl = url;
    // Every later wait is measured against this one deadline.
    const ULONGLONG deadline = GetTickCount64() + options.totalTimeoutMs;
    auto remaining = [&]() -> DWORD {
        ULONGLONG now = GetTickCount64();
        // At least 1 and at most 0x7FFFFFFF milliseconds, so a timeout is never 0 and never
        // overflows a signed value.
        return now >= deadline ? 1 : static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 0x7FFFFFFF));
    };
    auto cancelled = [&] { return options.cancel && options.cancel->load(); };

    UrlParts parts;
    if (!SplitUrl(url, &parts))
        return Fail(result, HTTP_STAGE_URL, 0);
    InternetHandle root(InternetOpenW(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!root.handle)
        return Fail(result, HTTP_STAGE_OPEN, GetLastError());

    // Each request gets a connection of its own: a server that closes after
    // its answer (a redirect, above all) must never meet a reused socket.
    std::wstring headers = L"Accept: */*\r\n" + options.extraHeaders + L"Connection: close\r\n";
    bool credentials = !options.userName.empty() || !options.password.empty();
    // hop counts the redirects followed so far.
    for (int hop = 0;; ++hop) {
        if (cancelled())
            return Fail(result, HTTP_STAGE_CANCELLED, 0);
        // No single wait may outlast what is left of the whole request.
        DWORD left = remaining();
        DWORD connect = std::min(options.connectTimeoutMs, left);
        DWORD send = std::min(options.sendTimeoutMs, left);
        DWORD receive = std::min(options.receiveTimeoutMs, left);
        auto setTimeouts = [&](HINTERNET handle) {
            InternetSetOptionW(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
            InternetSetOptionW(handle, INTERNET_OPTION_SEND_TIMEOUT, &send, sizeof send);
            InternetSetOptionW(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &receive, sizeof receive);
            InternetSetOptionW(handle, INTERNET_OPTION_DATA_SEND_TIMEOUT, &send, sizeof send);
            InternetSetOptionW(handle, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, &receive, sizeof receive);
        };
        // The limits are recomputed on each hop, so later hops get shorter waits.
        setTimeouts(root.handle);

        InternetHandle connection(InternetConnectW(
            root.handle, parts.host.c_str(), parts.port, credentials ? options.userName.c_str() : nullptr,
            credentials ? options.password.c_str() : nullptr, INTERNET_SERVICE_HTTP, 0, 0));
        if (!connection.handle)
            return Fail(result, HTTP_STAGE_CONNECT, GetLastError());
        // Automatic redirects are turned off so that this loop counts them, drops credentials and
        // resolves each target. The cache and cookies are bypassed.
        DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_AUTO_REDIRECT |
                      INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_COOKIES;
        if (parts.secure)
            flags |= INTERNET_FLAG_SECURE;
        InternetHandle request(
            HttpOpenRequestW(connection.handle, L"GET", parts.object.c_str(), nullptr, nullptr, nullptr, flags, 0));
        if (!request.handle)
            return Fail(result, HTTP_STAGE_REQUEST, GetLastError());
        // Every handle carries the limits: some WinINet versions read them
        // from the request rather than from the session.
        setTimeouts(connection.handle);
        setTimeouts(request.handle);
        if (!HttpSendRequestW(request.handle, headers.c_str(), static_cast<DWORD>(headers.size()), nullptr, 0)) {
            DWORD error = GetLastError();
            // A kept-alive connection the server had already closed: a GET
            // may be sent once more on a fresh one, as browsers do.
            bool stale = error == ERROR_INTERNET_CONNECTION_ABORTED || error == ERROR_INTERNET_CONNECTION_RESET;
            // The send is retried once, and only after a connection reset or abort. The error
            // reported is that of the last attempt.
            if (!stale ||
                !HttpSendRequestW(request.handle, headers.c_str(), static_cast<DWORD>(headers.size()), nullptr, 0))
                return Fail(result, HTTP_STAGE_SEND, stale ? GetLastError() : error);
        }
        // A send that finished past the deadline fails before the status is read.
        if (GetTickCount64() >= deadline)
            return Fail(result, HTTP_STAGE_DEADLINE, ERROR_INTERNET_TIMEOUT);

        DWORD status = 0, size = sizeof status;
        if (HttpQueryInfoW(request.handle, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
            result.status = status;
        // A negative maxRedirects turns redirects off: the redirect answer and its body are
        // returned as they are.
        if (IsRedirect(status) && options.maxRedirects >= 0) {
            std::wstring location = QueryHeader(request.handle, HTTP_QUERY_LOCATION);
            // Resolving against finalUrl, the address of the current hop, keeps a chain of
            // relative Locations correct.
            std::wstring target = location.empty() ? std::wstring() : ResolveLocation(result.finalUrl, location);
            // With maxRedirects 3, hops 0 to 2 follow and a fourth redirect fails. With 0, the
            // first redirect fails.
            if (hop >= options.maxRedirects || target.empty() || !SplitUrl(target, &parts))
                return Fail(result, HTTP_STAGE_REDIRECTS, 0);
            // Credentials never follow a redirect to another place.
            credentials = false;
            result.finalUrl = target;
            continue;
        }

        std::wstring length = QueryHeader(request.handle, HTTP_QUERY_CONTENT_LENGTH);
        // This is set only when the header is present. The completeness check below runs only for
        // a non-negative value.
        if (!length.empty())
            result.contentLength = _wcstoi64(length.c_str(), nullptr, 10);
        // Each read piece is at least 512 bytes.
        std::vector<char> piece(std::max<DWORD>(options.readPieceBytes, 512));
        for (;;) {
            if (cancelled())
                return Fail(result, HTTP_STAGE_CANCELLED, 0);
            if (GetTickCount64() >= deadline)
                return Fail(result, HTTP_STAGE_DEADLINE, ERROR_INTERNET_TIMEOUT);
            // Ask what has arrived first: a read of a whole piece would wait
            // for the piece to fill, and a server dripping a byte at a time
            // would hold it far beyond the deadline.
            DWORD available = 0;
            if (!InternetQueryDataAvailable(request.handle, &available, 0, 0))
                return Fail(result, HTTP_STAGE_READ, GetLastError());
            // With nothing reported as available, one byte is asked for. That read waits for data
            // or returns 0 at the end of the body.
            DWORD want = available == 0 ? 1 : std::min<DWORD>(available, static_cast<DWORD>(piece.size()));
            DWORD got = 0;
            if (!InternetReadFile(request.handle, piece.data(), want, &got))
                return Fail(result, HTTP_STAGE_READ, GetLastError());
            if (got == 0)
                break;
            // The limit is checked before the bytes are counted or delivered, so no piece that
            // would pass it is kept.
            if (result.bytesReceived + got > options.maxBodyBytes)
                return Fail(result, HTTP_STAGE_LIMIT, 0);
            result.bytesReceived += got;
            // With a sink the body is never stored in the result. A false return from the sink
            // stops the download.
            if (options.sink) {
                if (!options.sink(piece.data(), got))
                    return Fail(result, HTTP_STAGE_SINK, 0);
            } else {
                result.body.append(piece.data(), got);
            }
        }
        // A body shorter or longer than the declared length counts as a read failure.
        if (result.contentLength >= 0 && result.bytesReceived != static_cast<uint64_t>(result.contentLength))
            return Fail(result, HTTP_STAGE_READ, ERROR_INTERNET_CONNECTION_ABORTED);
        return result;
    }
}

std::wstring GetNetworkErrorText(DWORD code)
{
    if (code == 0)
        return std::wstring();
    // WinINet's own codes are looked up in wininet.dll when it is loaded. System codes are still
    // found through FORMAT_MESSAGE_FROM_SYSTEM.
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
    HMODULE wininet = GetModuleHandleW(L"wininet.dll");
    if (wininet)
        flags |= FORMAT_MESSAGE_FROM_HMODULE;
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(flags, wininet, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = (n && buffer) ? std::wstring(buffer, n) : std::wstring();
    if (buffer)
        LocalFree(buffer);
    // The trailing line break, blanks and final period that system messages carry are removed.
    while (!text.empty() &&
           (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    return text;
}
