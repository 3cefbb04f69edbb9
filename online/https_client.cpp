/*
 * Fetches https addresses over WinHTTP for HttpsGet and HttpsDownloadToFile, each of which builds
 * one Transfer around its own HttpsResult and calls Open before ReadBody. Open makes the session,
 * then goes hop by hop: it splits the address, opens a fresh connection and request whose
 * time-outs are cut to what is left of one deadline, sends, and on a redirect status resolves
 * Location with ResolveRedirectTarget and goes round again. ReadBody then pulls the final body in
 * pieces into a sink, an appended string or a file. Every failure goes through Fail, which records
 * stage and error in the result the caller returns.
 */
#include "online/https_client.h"

#include <winhttp.h>

#include <algorithm>
#include <vector>

#include "foundation/text.h"
#include "online/url_crack.h"

namespace {

constexpr wchar_t kAgent[] = L"Velmora/1.0";
constexpr DWORD kReadPieceBytes = 65536;

// Owns one WinHTTP handle and closes it on destruction or on Reset; copying is deleted so no
// handle is closed twice.
struct WinHttpHandle {
    HINTERNET handle = nullptr;
    explicit WinHttpHandle(HINTERNET h = nullptr) : handle(h) {}
    ~WinHttpHandle()
    {
        if (handle)
            WinHttpCloseHandle(handle);
    }
    void Reset(HINTERNET h = nullptr)
    {
        if (handle)
            WinHttpCloseHandle(handle);
        handle = h;
    }
    WinHttpHandle(const WinHttpHandle&) = delete;
    WinHttpHandle& operator=(const WinHttpHandle&) = delete;
};

struct UrlParts {
    std::wstring host;
    INTERNET_PORT port = INTERNET_DEFAULT_HTTPS_PORT;
    std::wstring object;  // path and query
};

// The scheme is checked before and after cracking. A host over 255 characters or a path and query
// over 2047 is refused too; Open reports such a refusal as HTTPS_STAGE_URL on the first hop and
// HTTPS_STAGE_REDIRECTS after one.
bool SplitHttpsUrl(const std::wstring& url, UrlParts* parts)
{
    if (!StartsWithIgnoringCase(url, L"https://"))
        return false;
    INTERNET_SCHEME scheme = 0;
    if (!CrackWebUrl<URL_COMPONENTSW>(url, WinHttpCrackUrl, &parts->host, &parts->port, &parts->object, &scheme))
        return false;
    if (scheme != INTERNET_SCHEME_HTTPS)
        return false;
    return !parts->host.empty() && parts->host.size() <= 255 && parts->object.size() <= 2047;
}

bool IsSuccess(DWORD status) { return status >= 200 && status <= 299; }

// 300 and 304 are not followed: Open takes them as the final status, which then fails outside
// 200-299.
bool IsRedirect(DWORD status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The first call, with no buffer, only learns the size in bytes; an absent header, an empty one or
// one over 16384 bytes gives "". The resize to the length the second call reports drops the
// terminator and the spare character.
std::wstring QueryHeaderText(HINTERNET request, DWORD info)
{
    DWORD bytes = 0;
    WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &bytes, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0 || bytes > 16384)
        return std::wstring();
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &bytes, WINHTTP_NO_HEADER_INDEX))
        return std::wstring();
    text.resize(bytes / sizeof(wchar_t));
    return text;
}

// A Content-Length of digits only; -1 when absent or malformed.
int64_t ParseContentLength(const std::wstring& text)
{
    // At most 18 digits, so value * 10 + digit cannot overflow int64_t; "12a" gives -1, "0" gives
    // 0.
    if (text.empty() || text.size() > 18)
        return -1;
    int64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return -1;
        value = value * 10 + (c - L'0');
    }
    return value;
}

// The origin ("https://host:port") of an https address, "" otherwise.
std::wstring OriginOf(const std::wstring& url)
{
    if (!StartsWithIgnoringCase(url, L"https://"))
        return std::wstring();
    size_t end = url.find_first_of(L"/?#", 8);
    return end == std::wstring::npos ? url : url.substr(0, end);
}

// One request with its own handles; the session is shared between hops.
class Transfer {
public:
    // Fixed once here, so redirects, sends and the body share one budget: at tick 5000 with
    // totalTimeoutMs 120000 everything must end by tick 125000.
    Transfer(const HttpsOptions& options, HttpsResult* result) : options_(options), result_(result)
    {
        deadline_ = GetTickCount64() + options.totalTimeoutMs;
    }

    // Sends the request and follows redirects; on success the request
    // handle holds the final response, whose body is still to be read.
    bool Open(const std::wstring& url)
    {
        result_->finalUrl = url;
        session_.handle = WinHttpOpen(kAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                      WINHTTP_NO_PROXY_BYPASS, 0);
        if (!session_.handle)
            return Fail(HTTPS_STAGE_OPEN, GetLastError());
        // If the system refuses the TLS 1.3 flag, the session asks for TLS 1.2 alone.
        DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | kTls13;
        if (!WinHttpSetOption(session_.handle, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) {
            protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
            WinHttpSetOption(session_.handle, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
        }
        for (;;) {
            UrlParts parts;
            if (!SplitHttpsUrl(result_->finalUrl, &parts))
                return Fail(result_->redirectsFollowed ? HTTPS_STAGE_REDIRECTS : HTTPS_STAGE_URL, 0);
            if (Stopped())
                return false;
            if (!SendOne(parts))
                return false;
            // The query's result is unchecked: status stays 0 when it fails, which is neither a
            // redirect nor a success.
            DWORD status = 0, size = sizeof status;
            WinHttpQueryHeaders(request_.handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
            result_->status = status;
            if (IsRedirect(status)) {
                std::wstring target = ResolveRedirectTarget(result_->finalUrl,
                                                            QueryHeaderText(request_.handle, WINHTTP_QUERY_LOCATION));
                // The count is tested before it grows: with maxRedirects 5, five redirects are
                // followed and a sixth fails.
                if (result_->redirectsFollowed >= options_.maxRedirects || target.empty())
                    return Fail(HTTPS_STAGE_REDIRECTS, 0);
                ++result_->redirectsFollowed;
                result_->finalUrl = target;
                continue;
            }
            result_->contentLength = ParseContentLength(QueryHeaderText(request_.handle, WINHTTP_QUERY_CONTENT_LENGTH));
            // A body announced too big fails before any byte is read, and for a download before
            // the file exists: under the default 8388608 bytes, a Content-Length of 9000000 fails
            // here.
            if (result_->contentLength > 0 && static_cast<uint64_t>(result_->contentLength) > options_.maxBodyBytes)
                return Fail(HTTPS_STAGE_LIMIT, 0);
            return true;
        }
    }

    // Reads the body piece by piece into sink until its end; then checks the
    // announced length.
    template <typename Sink>
    bool ReadBody(Sink sink)
    {
        std::vector<char> piece(kReadPieceBytes);
        for (;;) {
            if (Stopped())
                return false;
            DWORD available = 0;
            if (!WinHttpQueryDataAvailable(request_.handle, &available))
                return FailNetwork(HTTPS_STAGE_READ);
            if (available == 0)
                break;
            DWORD got = 0;
            if (!WinHttpReadData(request_.handle, piece.data(), std::min<DWORD>(available, kReadPieceBytes), &got))
                return FailNetwork(HTTPS_STAGE_READ);
            if (got == 0)
                break;
            // Tested before the sink, so no byte beyond maxBodyBytes reaches a string or file:
            // with 8388600 received, a 16-byte piece fails and none of it is kept.
            if (result_->bytesReceived + got > options_.maxBodyBytes)
                return Fail(HTTPS_STAGE_LIMIT, 0);
            if (!sink(piece.data(), got))
                return Fail(HTTPS_STAGE_FILE, GetLastError());
            result_->bytesReceived += got;
            // total is 0 when no length or a zero length was announced.
            uint64_t total = result_->contentLength > 0 ? static_cast<uint64_t>(result_->contentLength) : 0;
            if (options_.progress && !options_.progress(result_->bytesReceived, total))
                return Fail(HTTPS_STAGE_CANCELLED, 0);
        }
        if (Stopped())
            return false;
        // An announced 1000 bytes with 900 arriving fails as a read error; an absent length (-1)
        // skips this check.
        if (result_->contentLength >= 0 && result_->bytesReceived != static_cast<uint64_t>(result_->contentLength))
            return Fail(HTTPS_STAGE_READ, ERROR_WINHTTP_CONNECTION_ERROR);
        return true;
    }

    // Public so HttpsGet and HttpsDownloadToFile can record status and file failures; returning
    // false lets callers write return Fail(...).
    bool Fail(HttpsStage stage, DWORD error)
    {
        result_->failedStage = stage;
        result_->networkError = error;
        return false;
    }

private:
    // A failed network call: a wait cut short by the deadline counts as the
    // deadline, whatever the call reported.
    bool FailNetwork(HttpsStage stage)
    {
        DWORD error = GetLastError();
        // A receive wait cut by Remaining to the last 2000 ms fires at the deadline and is
        // reported as HTTPS_STAGE_DEADLINE, with the call's error kept.
        return Fail(GetTickCount64() >= deadline_ ? HTTPS_STAGE_DEADLINE : stage, error);
    }

    // The TLS 1.3 flag, which older headers do not name.
    static constexpr DWORD kTls13 = 0x00002000;

    // True (with the stage recorded) once the transfer must end.
    bool Stopped()
    {
        // Cancel is tested first, so when both hold the result says cancelled.
        if (options_.cancel && options_.cancel->load()) {
            Fail(HTTPS_STAGE_CANCELLED, 0);
            return true;
        }
        if (GetTickCount64() >= deadline_) {
            Fail(HTTPS_STAGE_DEADLINE, ERROR_WINHTTP_TIMEOUT);
            return true;
        }
        return false;
    }

    int Remaining(DWORD wanted) const
    {
        ULONGLONG now = GetTickCount64();
        // The smaller of the wait asked and what is left, capped to fit an int: 15000 asked with
        // 4000 left gives 4000. Past the deadline it gives 1, and Stopped ends the transfer after
        // that wait.
        ULONGLONG left = now >= deadline_ ? 1 : deadline_ - now;
        return static_cast<int>(std::min<ULONGLONG>({left, wanted, 0x7FFFFFFF}));
    }

    bool SendOne(const UrlParts& parts)
    {
        // The previous request closes before its connection is replaced; each hop connects anew
        // because a redirect may change host or port.
        request_.Reset();
        connection_.Reset(WinHttpConnect(session_.handle, parts.host.c_str(), parts.port, 0));
        if (!connection_.handle)
            return Fail(HTTPS_STAGE_OPEN, GetLastError());
        request_.handle = WinHttpOpenRequest(connection_.handle, L"GET", parts.object.c_str(), nullptr,
                                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
        if (!request_.handle)
            return Fail(HTTPS_STAGE_OPEN, GetLastError());
        // No single wait may outlast what is left of the whole request.
        WinHttpSetTimeouts(request_.handle, Remaining(options_.resolveTimeoutMs), Remaining(options_.connectTimeoutMs),
                           Remaining(options_.sendTimeoutMs), Remaining(options_.receiveTimeoutMs));
        // Some stacks wait for the response head under an option of its own.
        DWORD headTimeout = static_cast<DWORD>(Remaining(options_.receiveTimeoutMs));
        WinHttpSetOption(request_.handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headTimeout, sizeof headTimeout);
        // Redirects are ours to count and check; were they followed here, one
        // could lead anywhere, plain http included.
        DWORD features = WINHTTP_DISABLE_REDIRECTS;
        // Unlike the cookie option below, failing to turn redirects off ends the hop.
        if (!WinHttpSetOption(request_.handle, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features))
            return Fail(HTTPS_STAGE_OPEN, GetLastError());
        features = WINHTTP_DISABLE_COOKIES;
        WinHttpSetOption(request_.handle, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
        const wchar_t* headers = options_.extraHeaders.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS
                                                               : options_.extraHeaders.c_str();
        DWORD headerLength = options_.extraHeaders.empty() ? 0 : static_cast<DWORD>(-1);
        // A failure sending or waiting for the response head is HTTPS_STAGE_SEND, or the deadline
        // once it has passed.
        if (!WinHttpSendRequest(request_.handle, headers, headerLength, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
            !WinHttpReceiveResponse(request_.handle, nullptr))
            return FailNetwork(HTTPS_STAGE_SEND);
        if (Stopped())
            return false;
        return true;
    }

    const HttpsOptions& options_;
    HttpsResult* result_;
    ULONGLONG deadline_ = 0;
    // In this order so destruction closes the request, then the connection, then the session.
    WinHttpHandle session_;
    WinHttpHandle connection_;
    WinHttpHandle request_;
};

}  // namespace

std::wstring ResolveRedirectTarget(const std::wstring& base, const std::wstring& location)
{
    if (location.empty())
        return std::wstring();
    if (StartsWithIgnoringCase(location, L"https://"))
        return location;
    if (location.size() >= 2 && location[0] == L'/' && location[1] == L'/')
        return L"https:" + location;
    size_t colon = location.find(L':');
    size_t slash = location.find_first_of(L"/?#");
    if (colon != std::wstring::npos && (slash == std::wstring::npos || colon < slash))
        return std::wstring();  // another scheme, plain http included
    std::wstring origin = OriginOf(base);
    if (origin.empty())
        return std::wstring();
    if (location[0] == L'/')
        return origin + location;
    // Relative to the folder of the base path (its query left out).
    std::wstring path = base.substr(origin.size());
    size_t cut = path.find_first_of(L"?#");
    if (cut != std::wstring::npos)
        path.resize(cut);
    size_t lastSlash = path.rfind(L'/');
    path = lastSlash == std::wstring::npos ? L"/" : path.substr(0, lastSlash + 1);
    return origin + path + location;
}

HttpsResult HttpsGet(const std::wstring& url, const HttpsOptions& options)
{
    HttpsResult result;
    Transfer transfer(options, &result);
    if (!transfer.Open(url))
        return result;
    std::string* body = &result.body;
    bool complete = transfer.ReadBody([body](const char* data, DWORD size) {
        body->append(data, size);
        return true;
    });
    // The status is checked only after the body is read, so an error answer keeps its body; a
    // failed read keeps its own stage instead of HTTPS_STAGE_STATUS.
    if (complete && !IsSuccess(result.status))
        transfer.Fail(HTTPS_STAGE_STATUS, 0);
    return result;
}

HttpsResult HttpsDownloadToFile(const std::wstring& url, const std::wstring& targetPath, const HttpsOptions& options)
{
    HttpsResult result;
    Transfer transfer(options, &result);
    if (!transfer.Open(url))
        return result;
    // Nothing is written for an error answer.
    if (!IsSuccess(result.status)) {
        transfer.Fail(HTTPS_STAGE_STATUS, 0);
        return result;
    }
    // CREATE_ALWAYS replaces any file already at targetPath: a failure before this line leaves it
    // as it was, one after deletes it.
    HANDLE file = CreateFileW(targetPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        transfer.Fail(HTTPS_STAGE_FILE, GetLastError());
        return result;
    }
    bool complete = transfer.ReadBody([file](const char* data, DWORD size) {
        DWORD written = 0;
        return WriteFile(file, data, size, &written, nullptr) && written == size;
    });
    // What was written must reach the disk before the file counts as whole.
    if (complete && !FlushFileBuffers(file)) {
        transfer.Fail(HTTPS_STAGE_FILE, GetLastError());
        complete = false;
    }
    // Closed before the delete, which would fail on a file still open without delete sharing.
    CloseHandle(file);
    if (!complete)
        DeleteFileW(targetPath.c_str());
    return result;
}
