#include "online/radio_fetch.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "foundation/text.h"
#include "online/http_get.h"

namespace {

// Guarded by gLimitsLock: the country thread reads while a test may set.
std::mutex gLimitsLock;
RadioFetchLimits gLimits;

// The end of the calling thread's budget (GetTickCount64), 0 for none.
thread_local ULONGLONG tBudgetEnd = 0;

}  // namespace

void SetRadioFetchLimits(const RadioFetchLimits& limits)
{
    std::lock_guard<std::mutex> hold(gLimitsLock);
    gLimits = limits;
}

RadioFetchLimits GetRadioFetchLimits()
{
    std::lock_guard<std::mutex> hold(gLimitsLock);
    return gLimits;
}

RadioFetchBudget::RadioFetchBudget() : RadioFetchBudget(GetRadioFetchLimits().actionBudgetMs) {}

RadioFetchBudget::RadioFetchBudget(DWORD milliseconds) : previous_(tBudgetEnd)
{
    ULONGLONG end = GetTickCount64() + milliseconds;
    tBudgetEnd = previous_ ? std::min(previous_, end) : end;
}

RadioFetchBudget::~RadioFetchBudget() { tBudgetEnd = previous_; }

std::wstring FetchUrlText(const std::wstring& url, const std::wstring& extraHeaders)
{
    RadioFetchLimits limits = GetRadioFetchLimits();
    HttpGetOptions options;
    options.extraHeaders = extraHeaders;
    options.connectTimeoutMs = limits.connectTimeoutMs;
    options.sendTimeoutMs = limits.connectTimeoutMs;
    options.receiveTimeoutMs = limits.receiveTimeoutMs;
    options.totalTimeoutMs = limits.requestTimeoutMs;
    options.maxBodyBytes = limits.maxBodyBytes;
    if (tBudgetEnd) {
        ULONGLONG now = GetTickCount64();
        if (now >= tBudgetEnd)
            return std::wstring();
        options.totalTimeoutMs = static_cast<DWORD>(std::min<ULONGLONG>(options.totalTimeoutMs, tBudgetEnd - now));
    }
    HttpGetResult result = HttpGet(url, options);
    // A body the server cut short is still read: playlists and directory
    // answers are judged by their content. Anything that ran into a limit
    // is not: it is the start of something else (a live stream), or of
    // something that never ends (a server that stopped sending).
    bool usable = result.Completed() || (result.failedStage == HTTP_STAGE_READ && !result.ReadTimedOut());
    if (!usable || result.body.empty())
        return std::wstring();
    return Utf8ToWide(result.body);
}
