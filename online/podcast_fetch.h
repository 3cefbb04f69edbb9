// The podcast component's fetch: one GET through HttpGet, and a
// FeedFetchReport of what happened at each stage so that a feed that will
// not load can be explained to the user. Whatever the server answers (an
// error page too) is returned, but only whole: a body that the size limit,
// a time limit or a broken connection cut short is a failed fetch, and the
// report says which. Blocks the calling thread until the answer is in or a
// stage fails (every wait bounded); any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <windows.h>

#include "online/feeds/fetch_report.h"

using feeds::FeedFetchReport;

// What one fetch may take.
struct PodcastFetchLimits {
    uint64_t maxBodyBytes = 16u << 20;
    DWORD stallTimeoutMs = 30000;  // no byte arriving for this long ends it
    DWORD totalTimeoutMs = 60000;  // the whole request, redirects included
    // Set by another thread to stop the fetch between reads.
    const std::atomic<bool>* cancel = nullptr;
};

// A feed's: the feeds of long-running podcasts reach tens of megabytes,
// and a slow line that keeps moving needs minutes for them.
PodcastFetchLimits FeedFetchLimits(const std::atomic<bool>* cancel);

struct PodcastFetchResult {
    bool ok = false;        // the whole body arrived (whatever its status)
    std::string body;       // its bytes; "" unless ok
    std::wstring finalUrl;  // where it came from, after redirects
};

// The GET of an http:// or https:// URL (scheme ignoring case, any port),
// with a user name and password for the server's authentication when
// either is given; they go only where CredentialsAllowedFor says so, and
// elsewhere nothing is sent and the report says why. The report, when
// given, gets the stages' results; it is only added to, never reset.
PodcastFetchResult FetchUrlWithCredentials(const std::wstring& url, const std::wstring& userName,
                                           const std::wstring& password, FeedFetchReport* report,
                                           const PodcastFetchLimits& limits);

// The whole body of an http:// or https:// URL as text (from UTF-8), ""
// on any failure, within the default limits.
std::wstring FetchUrlWithReport(const std::wstring& url, FeedFetchReport* report,
                                const std::atomic<bool>* cancel = nullptr);

// True for an https:// URL, and for http:// to this computer's own loopback
// address (127.x.x.x, localhost, [::1]), whose traffic never leaves the
// machine; a password must never cross a network in the clear.
bool CredentialsAllowedFor(const std::wstring& url);
