// HTTPS GET over WinHTTP, the layer under both updaters (the program's own
// update check and download, the downloader's self-update). Only https://
// addresses are fetched and the server's certificate is always verified
// (TLS 1.2 or later); redirects are followed by hand, counted, and never
// lead to plain http. Every wait is bounded (resolve, connect, send and
// receive time-outs, and a deadline for the whole request), a body may not
// outgrow its limit, and a cancel flag or a progress callback stops the
// transfer between reads. A download to a file is complete only when every
// read succeeded and, when the server announced a length, exactly that many
// bytes arrived; otherwise the partial file is deleted. Shows and logs
// nothing. Any thread; each call owns its handles.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// Where a request stopped.
enum HttpsStage {
    HTTPS_STAGE_NONE = 0,   // it completed
    HTTPS_STAGE_URL,        // not an https:// address, or one that does not split
    HTTPS_STAGE_OPEN,       // WinHttpOpen / WinHttpConnect / WinHttpOpenRequest
    HTTPS_STAGE_SEND,       // sending or the response head (also refused hosts, bad certificates)
    HTTPS_STAGE_REDIRECTS,  // more redirects than allowed, one without a usable target, or to http
    HTTPS_STAGE_STATUS,     // a final status outside 200-299
    HTTPS_STAGE_READ,       // a read failed, or fewer or more bytes than announced arrived
    HTTPS_STAGE_LIMIT,      // the body is longer than maxBodyBytes
    HTTPS_STAGE_DEADLINE,   // the whole request took longer than totalTimeoutMs
    HTTPS_STAGE_CANCELLED,  // the cancel flag was set, or the progress callback said stop
    HTTPS_STAGE_FILE,       // the target file could not be created or written
};

struct HttpsOptions {
    // Complete header lines, each ending with CR LF.
    std::wstring extraHeaders;
    int maxRedirects = 5;
    DWORD resolveTimeoutMs = 15000;
    DWORD connectTimeoutMs = 15000;
    DWORD sendTimeoutMs = 15000;
    DWORD receiveTimeoutMs = 30000;
    // The whole request, redirects and a slow body included.
    DWORD totalTimeoutMs = 120000;
    uint64_t maxBodyBytes = 8u << 20;
    // Checked before every hop and between reads; another thread sets it.
    const std::atomic<bool>* cancel = nullptr;
    // Called after every piece written (received so far, announced length or
    // 0); returning false stops the transfer. Runs on the calling thread.
    std::function<bool(uint64_t received, uint64_t total)> progress;
};

struct HttpsResult {
    HttpsStage failedStage = HTTPS_STAGE_NONE;
    DWORD networkError = 0;      // the last error of the failed stage, when there was one
    DWORD status = 0;            // HTTP status of the last response; 0 without one
    int64_t contentLength = -1;  // the announced length; -1 when none was given
    uint64_t bytesReceived = 0;
    int redirectsFollowed = 0;
    std::string body;       // the body's bytes (HttpsGet only)
    std::wstring finalUrl;  // where the body came from

    // A 2xx answer whose whole body arrived.
    bool Succeeded() const { return failedStage == HTTPS_STAGE_NONE; }
};

// The body of a 2xx answer as raw bytes. Any other final status fails with
// HTTPS_STAGE_STATUS, with the status and the error answer's body kept for
// the caller to look at.
HttpsResult HttpsGet(const std::wstring& url, const HttpsOptions& options = HttpsOptions());

// Writes the body of a 2xx answer to targetPath (created anew, not shared
// while it is written). The file is only created once a 2xx answer has
// arrived; on any failure after that it is deleted.
HttpsResult HttpsDownloadToFile(const std::wstring& url, const std::wstring& targetPath,
                                const HttpsOptions& options = HttpsOptions());

// Resolves a Location header against the address it came from: absolute
// https:// addresses, scheme-relative ("//host/x"), absolute paths ("/x")
// and relative paths. "" for plain http, other schemes and empty input.
std::wstring ResolveRedirectTarget(const std::wstring& base, const std::wstring& location);
