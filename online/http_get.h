// One HTTP GET over WinINet, the layer under every web request of the
// program except the two updaters (WinHTTP): the radio's text fetch, the
// podcast feeds, chapters and downloads, the YouTube Data API. It bounds
// every wait (connect, send and receive time-outs and a deadline for the
// whole request), the size of a body, the number of redirects it follows,
// and it can be cancelled between reads. It shows and logs nothing; the
// caller turns the result into its own message. Any thread; each call owns
// its handles.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// Where a request stopped.
enum HttpStage {
    HTTP_STAGE_NONE = 0,   // it completed
    HTTP_STAGE_URL,        // not an http:// or https:// URL (scheme ignoring case)
    HTTP_STAGE_OPEN,       // InternetOpenW
    HTTP_STAGE_CONNECT,    // InternetConnectW
    HTTP_STAGE_REQUEST,    // HttpOpenRequestW
    HTTP_STAGE_SEND,       // HttpSendRequestW (also a refused or unreachable host)
    HTTP_STAGE_REDIRECTS,  // more redirects than allowed, or one without a target
    HTTP_STAGE_READ,       // a read failed part-way, or the body was cut short
    HTTP_STAGE_LIMIT,      // the body grew beyond maxBodyBytes
    HTTP_STAGE_DEADLINE,   // the whole request took longer than totalTimeoutMs
    HTTP_STAGE_CANCELLED,  // the cancel flag was set
    HTTP_STAGE_SINK,       // the sink refused a piece (a full disk)
};

struct HttpGetOptions {
    // Complete header lines, each ending with CR LF, sent after "Accept: */*".
    std::wstring extraHeaders;
    // Given to the connection for the server's authentication when either is
    // not empty. The caller decides whether the scheme allows it.
    std::wstring userName;
    std::wstring password;
    DWORD connectTimeoutMs = 15000;
    DWORD sendTimeoutMs = 15000;
    DWORD receiveTimeoutMs = 30000;
    // The whole request, redirects and a stalled body included.
    DWORD totalTimeoutMs = 60000;
    uint64_t maxBodyBytes = 16u << 20;
    int maxRedirects = 10;
    DWORD readPieceBytes = 4096;
    // Checked between reads; set by another thread to stop the transfer.
    const std::atomic<bool>* cancel = nullptr;
    // When set, every piece of the body goes here instead of into the result
    // (a download to a file); returning false stops the transfer.
    std::function<bool(const char* data, size_t size)> sink;
};

struct HttpGetResult {
    HttpStage failedStage = HTTP_STAGE_NONE;
    DWORD networkError = 0;      // the thread's last error of the failed stage
    DWORD status = 0;            // HTTP status of the last response; 0 without one
    int64_t contentLength = -1;  // the announced length; -1 when none was given
    uint64_t bytesReceived = 0;
    std::string body;       // the body's bytes, unless a sink took them
    std::wstring finalUrl;  // the URL the body came from, after redirects

    // Every read succeeded and, when a length was announced, exactly that
    // many bytes arrived. Says nothing about the status.
    bool Completed() const { return failedStage == HTTP_STAGE_NONE; }
    // The body stopped coming without the server closing: a read waited
    // receiveTimeoutMs in vain. Not a cut connection.
    bool ReadTimedOut() const;
};

HttpGetResult HttpGet(const std::wstring& url, const HttpGetOptions& options = HttpGetOptions());

// The system's message for a Windows or WinINet error code, without its
// trailing line breaks, blanks and full stops; "" for 0 or no message.
std::wstring GetNetworkErrorText(DWORD code);
