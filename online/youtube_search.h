// Finding YouTube videos: a text search through the YouTube Data API when
// the user has a key, else (or when that fails) through the downloader's
// own search with its pager; a playlist listed whole through the
// downloader. No state of their own: whatever a search needs from the
// dialog's state comes in a context copied on the UI thread, so the same
// calls serve the UI thread and the background page thread.
#pragma once

#include <string>
#include <vector>

#include "online/responsive_call.h"

struct YouTubeResult {
    std::wstring videoId;
    std::wstring title;
    std::wstring channel;   // may be empty
    std::wstring duration;  // as the source gives it; always empty from the Data API
};

// The downloader pager's token: further pages come from asking it for 50
// results more each time.
constexpr wchar_t kYtdlpPageToken[] = L"ytdlp";
constexpr int kYtdlpPageSize = 50;

struct YouTubeSearchContext {
    std::wstring apiKey;
    // How many results the downloader pager has asked for so far; a later
    // page asks for 50 more and stores the new count here.
    int ytdlpSearchCount = 0;
    // The ids already shown: a later downloader page brings only others.
    std::vector<std::wstring> listedIds;
    // Set when the user abandoned the search; may be null.
    const CancelSignal* cancel = nullptr;
};

// One page of a text search; an empty tokenIn asks for the first page.
// Empties results and nextToken first. False when no source gave results.
bool SearchYouTube(const std::wstring& query, std::vector<YouTubeResult>* results, std::wstring* nextToken,
                   const std::wstring& tokenIn, YouTubeSearchContext* context);
// The two sources. The Data API's results replace nothing here: they are
// appended, as the downloader's are; true when results is not empty after.
bool SearchYouTubeDataApi(const std::wstring& query, std::vector<YouTubeResult>* results, std::wstring* nextToken,
                          const std::wstring& pageToken, const std::wstring& apiKey, const CancelSignal* cancel);
bool SearchYouTubeWithYtdlp(const std::wstring& query, std::vector<YouTubeResult>* results, int count,
                            const CancelSignal* cancel);
// The whole playlist in one run; it never leaves a next token. An id that
// is not a playlist id runs nothing.
bool ListYouTubePlaylist(const std::wstring& listId, std::vector<YouTubeResult>* results, std::wstring* nextToken,
                         const CancelSignal* cancel);

// A Data API search page: each item's own id, title and channel (HTML
// escapes decoded), appended when the id is valid and the title not empty,
// and the next page's token. False when the answer has no items.
bool ReadYouTubeSearchAnswer(const std::wstring& answer, std::vector<YouTubeResult>* results, std::wstring* nextToken);

// The downloader's lines: each that begins with "{" is one object; those
// with a valid video id and a title are appended.
void ParseYtdlpListing(const std::wstring& output, std::vector<YouTubeResult>* results);

// The body of an HTTPS GET as UTF-16 (never written to the network cache);
// "" on any failure. The status is not looked at.
std::wstring FetchSecureUrlText(const std::wstring& url, const CancelSignal* cancel);
