#include "online/podcast_fetch.h"

#include <windows.h>

#include <wininet.h>

#include <algorithm>
#include <vector>

#include "foundation/text.h"
#include "online/http_get.h"

namespace {

constexpr wchar_t kSchemeRefused[] = L"Unsupported URL scheme (expected http:// or https://)";

// The program's own reason for a stage that has no system error code.
const wchar_t* OwnReason(HttpStage stage)
{
    switch (stage) {
    case HTTP_STAGE_URL: return kSchemeRefused;
    case HTTP_STAGE_REDIRECTS: return L"Too many redirects, or a redirect without a target";
    case HTTP_STAGE_READ: return L"The connection ended before the whole answer arrived";
    case HTTP_STAGE_LIMIT: return L"The answer is too large";
    case HTTP_STAGE_CANCELLED: return L"Cancelled";
    default: return L"";
    }
}

void Record(const HttpGetResult& result, FeedFetchReport* report)
{
    if (!report)
        return;
    if (result.status)
        report->httpStatus = result.status;
    if (!result.Completed()) {
        if (result.networkError) {
            report->networkError = result.networkError;
            report->errorText = GetNetworkErrorText(result.networkError);
        } else {
            report->errorText = OwnReason(result.failedStage);
        }
    }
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

std::wstring Fetch(const std::wstring& url, const HttpGetOptions& options, FeedFetchReport* report)
{
    HttpGetResult result = HttpGet(url, options);
    Record(result, report);
    // A body cut short still counts as what was read.
    return Utf8ToWide(result.body);
}

}  // namespace

std::wstring FetchUrlWithReport(const std::wstring& url, FeedFetchReport* report)
{
    return Fetch(url, HttpGetOptions(), report);
}

std::wstring FetchUrlWithCredentials(const std::wstring& url, const std::wstring& userName,
                                     const std::wstring& password, FeedFetchReport* report)
{
    if (userName.empty() && password.empty())
        return FetchUrlWithReport(url, report);
    if (!CredentialsAllowedFor(url)) {
        if (report)
            report->errorText = L"A user name and password are sent only over https://";
        return std::wstring();
    }
    HttpGetOptions options;
    options.userName = userName;
    options.password = password;
    return Fetch(url, options, report);
}

bool CredentialsAllowedFor(const std::wstring& url)
{
    if (StartsWithIgnoringCase(url, L"https://"))
        return true;
    if (!StartsWithIgnoringCase(url, L"http://"))
        return false;
    std::vector<wchar_t> host(url.size() + 1);
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host.data();
    parts.dwHostNameLength = static_cast<DWORD>(host.size());
    if (!InternetCrackUrlW(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
        return false;
    return IsLoopbackHost(ToLowerText(std::wstring(host.data(), parts.dwHostNameLength)));
}
