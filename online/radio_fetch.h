// The radio's one way onto the network: a GET that returns the whole body
// as UTF-16 text, over the bounded HttpGet. Every wait is limited (connect,
// send, receive and the whole request) and so is the body, so a playlist
// link that really serves a live stream, a server that never answers or
// one that drips cannot hold the dialog; all of them give "". The HTTP
// status is not judged: an error page comes back as text and the callers
// judge the content. Any thread; each call owns its handles.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The response body converted from UTF-8 (up to its first zero byte), or ""
// on any failure: no connection, a refused request, an empty body, a body
// beyond the size limit, or the time limit reached. A transfer cut short by
// the server keeps what had arrived. extraHeaders are complete lines, each
// ending with CR LF, sent after "Accept: */*".
std::wstring FetchUrlText(const std::wstring& url, const std::wstring& extraHeaders = std::wstring());

// The limits of every fetch. Tests shorten them; nothing else changes them.
struct RadioFetchLimits {
    DWORD connectTimeoutMs = 10000;
    DWORD receiveTimeoutMs = 15000;
    DWORD requestTimeoutMs = 20000;
    uint64_t maxBodyBytes = 4u << 20;
    // All the fetches of one user action (RadioFetchBudget).
    DWORD actionBudgetMs = 30000;
};
// Any thread reads them; set only before fetches run (tests).
void SetRadioFetchLimits(const RadioFetchLimits& limits);
RadioFetchLimits GetRadioFetchLimits();

// One user action on the calling thread (a search, playing a result) gets
// one time budget for all the fetches it makes: a playlist that leads to
// playlists, or a station with eight streams to unwrap, cannot add up to
// minutes. While one lives, every fetch of this thread ends by the budget's
// end; once it is spent, further fetches fail at once. Budgets nest; the
// inner one never outlasts the outer.
class RadioFetchBudget {
public:
    // The limits' actionBudgetMs, or the given time.
    RadioFetchBudget();
    explicit RadioFetchBudget(DWORD milliseconds);
    ~RadioFetchBudget();
    RadioFetchBudget(const RadioFetchBudget&) = delete;
    RadioFetchBudget& operator=(const RadioFetchBudget&) = delete;

private:
    ULONGLONG previous_;
};
