/*
 * Wraps HttpGet for the podcast code. FetchUrlWithCredentials maps the limits onto HttpGetOptions
 * and refuses credentials where CredentialsAllowedFor says no. It hands back the body only when
 * the GET completed. Record copies the status, the error and a preview into the optional report,
 * and OwnReason words each failed stage with the limit that applied. FeedFetchLimits raises the
 * size and total-time limits for feeds.
 */
#include "online/podcast_fetch.h"

#include <windows.h>

#include <wininet.h>

#include <algorithm>
#include <vector>

#include "foundation/text.h"
#include "online/http_get.h"

namespace {

constexpr wchar_t kSchemeRefused[] = L"Unsupported URL scheme (expected http:// or https://)";

// "30 seconds", "10 minutes": a limit as the report names it.
std::wstring Duration(DWORD ms)
{
    // Below two minutes, rounds up to whole seconds, else up to whole minutes. For example, 1500
    // gives "2 seconds", 600000 gives "10 minutes" and 125000 gives "3 minutes".
    if (ms < 120000)
        return std::to_wstring((ms + 999) / 1000) + L" seconds";
    return std::to_wstring((ms + 59999) / 60000) + L" minutes";
}

// The program's own words for how a fetch ended short, so that the report
// says which limit or failure it was.
std::wstring OwnReason(const HttpGetResult& result, const PodcastFetchLimits& limits)
{
    switch (result.failedStage) {
    case HTTP_STAGE_URL: return kSchemeRefused;
    case HTTP_STAGE_REDIRECTS: return L"Too many redirects, or a redirect without a target";
    case HTTP_STAGE_LIMIT:
        // Whole MiB, rounded down: 64 << 20 bytes reads "64 MiB".
        return L"The answer is larger than " + std::to_wstring(limits.maxBodyBytes >> 20) +
               L" MiB, the most that is read";
    case HTTP_STAGE_DEADLINE: return L"The whole answer did not arrive within " + Duration(limits.totalTimeoutMs);
    case HTTP_STAGE_READ:
        // A receive that timed out: WinINet's own code, or the socket's as
        // Wine passes it on.
        if (result.networkError == ERROR_INTERNET_TIMEOUT || result.networkError == WSAETIMEDOUT)
            return L"Nothing arrived for " + Duration(limits.stallTimeoutMs);
        return L"The connection ended before the whole answer arrived";
    case HTTP_STAGE_CANCELLED: return L"Cancelled";
    default: return GetNetworkErrorText(result.networkError);
    }
}

void Record(const HttpGetResult& result, const PodcastFetchLimits& limits, FeedFetchReport* report)
{
    if (!report)
        return;
    // A zero status leaves one recorded earlier in place. The error fields are written only when
    // the GET did not complete.
    if (result.status)
        report->httpStatus = result.status;
    if (!result.Completed()) {
        report->networkError = result.networkError;
        report->errorText = OwnReason(result, limits);
    }
    // Counts what arrived even when the fetch failed; the preview converts at most the first 400
    // bytes.
    report->bytesReceived = result.body.size();
    report->responsePreview = Utf8ToWide(result.body.substr(0, std::min<size_t>(400, result.body.size())));
}

// 127.0.0.0/8 written as four numbers, "localhost" and the IPv6 loopback.
bool IsLoopbackHost(const std::wstring& host)
{
    if (host == L"localhost" || host == L"[::1]" || host == L"::1")
        return true;
    if (host.rfind(L"127.", 0) != 0)
        return false;
    int dots = 0, digits = 0;
    for (wchar_t c : host) {
        if (c == L'.') {
            if (digits == 0)
                return false;
            ++dots;
            digits = 0;
        } else if (c >= L'0' && c <= L'9' && digits < 3) {
            ++digits;
        } else {
            return false;
        }
    }
    return dots == 3 && digits > 0;
}

}  // namespace

PodcastFetchLimits FeedFetchLimits(const std::atomic<bool>* cancel)
{
    PodcastFetchLimits limits;
    // 64 MiB and ten minutes in all; the 30-second stall limit keeps its default.
    limits.maxBodyBytes = 64ull << 20;
    limits.totalTimeoutMs = 10 * 60 * 1000;
    limits.cancel = cancel;
    return limits;
}

PodcastFetchResult FetchUrlWithCredentials(const std::wstring& url, const std::wstring& userName,
                                           const std::wstring& password, FeedFetchReport* report,
                                           const PodcastFetchLimits& limits)
{
    PodcastFetchResult fetched;
    fetched.finalUrl = url;
    HttpGetOptions options;
    // Checked only when a user name or password is given. A refused URL makes no request and
    // returns ok false, with finalUrl set to the URL as given.
    if (!userName.empty() || !password.empty()) {
        if (!CredentialsAllowedFor(url)) {
            if (report)
                report->errorText = L"A user name and password are sent only over https://";
            return fetched;
        }
        options.userName = userName;
        options.password = password;
    }
    options.receiveTimeoutMs = limits.stallTimeoutMs;
    options.totalTimeoutMs = limits.totalTimeoutMs;
    options.maxBodyBytes = limits.maxBodyBytes;
    options.cancel = limits.cancel;
    HttpGetResult result = HttpGet(url, options);
    Record(result, limits, report);
    // finalUrl follows redirects even for a failed fetch, and the body is kept only when the GET
    // completed.
    fetched.finalUrl = result.finalUrl;
    fetched.ok = result.Completed();
    if (fetched.ok)
        fetched.body = std::move(result.body);
    return fetched;
}

std::wstring FetchUrlWithReport(const std::wstring& url, FeedFetchReport* report, const std::atomic<bool>* cancel)
{
    PodcastFetchLimits limits;
    limits.cancel = cancel;
    // The default limits are 16 MiB and 60 seconds in all; any failure gives an empty body and so
    // "".
    return Utf8ToWide(FetchUrlWithCredentials(url, L"", L"", report, limits).body);
}

bool CredentialsAllowedFor(const std::wstring& url)
{
    if (StartsWithIgnoringCase(url, L"https://"))
        return true;
    if (!StartsWithIgnoringCase(url, L"http://"))
        return false;
    // Sized one more than the URL, so any host it contains fits. On return, the length counts the
    // host without its terminator.
    std::vector<wchar_t> host(url.size() + 1);
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host.data();
    parts.dwHostNameLength = static_cast<DWORD>(host.size());
    if (!InternetCrackUrlW(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
        return false;
    return IsLoopbackHost(ToLowerText(std::wstring(host.data(), parts.dwHostNameLength)));
}
