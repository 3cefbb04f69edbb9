// The YouTube dialog's results: the list it shows, how to get the next page
// of it, and the pages loaded by the Load More button and, in the
// background, when the user moves onto the last line.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "online/youtube_search.h"

// UI thread only, all but gYouTubeLoadingMore.
extern std::vector<YouTubeResult> gYouTubeResults;  // the list shown, in order
// "" for no further page, kYtdlpPageToken for the downloader pager, else a
// Data API page token.
extern std::wstring gYouTubeNextPageToken;
extern std::wstring gYouTubeLastQuery;
extern bool gYouTubePlaylistMode;
extern std::wstring gYouTubePlaylistId;
extern int gYtdlpSearchCount;
// Changes whenever the shown list is replaced or grows: a page asked for
// against an earlier list is dropped when it arrives.
extern unsigned gYouTubeResultsGeneration;
// A background page is being loaded; at most one at a time. Any thread,
// set and cleared by exchange.
extern std::atomic<bool> gYouTubeLoadingMore;

// One background page, made on the UI thread with copies of what its
// search needs; the worker fills results and nextPageToken and brings the
// pager's new count back in context. Owned by whoever holds it last: the
// worker until it posts, then the dialog's handler.
struct YouTubePageRequest {
    HWND dialog = nullptr;
    int selectedIndex = -1;
    std::vector<YouTubeResult> results;
    std::wstring nextPageToken;
    std::wstring query;
    std::wstring token;
    YouTubeSearchContext context;
    unsigned generation = 0;
};

// Empties the list, its token and the playlist mode; the dialog's list box
// follows when the dialog is open. UI thread.
void ClearYouTubeResults();

enum class SearchOutcome { Found, Failed, Abandoned };
// One page of a text search on a worker while the window keeps answering
// (Escape in the dialog abandons it). Results and the next token come back
// here; the pager's count is stored. UI thread.
SearchOutcome RunYouTubeSearch(HWND dialog, const std::wstring& query, const std::wstring& tokenIn,
                               std::vector<YouTubeResult>* results, std::wstring* nextToken);
// A playlist listed the same way.
SearchOutcome RunYouTubePlaylistListing(HWND dialog, const std::wstring& listId, std::vector<YouTubeResult>* results,
                                        std::wstring* nextToken);

// The Load More button. UI thread.
void LoadMoreYouTubeResults(HWND dialog);
// The selection reached the last line: the next page in the background.
// UI thread.
void StartYouTubeLoadMore(HWND dialog, int selectedIndex);
// MSG_YOUTUBE_PAGE_LOADED in the dialog: takes ownership of the request.
// UI thread.
void HandleYouTubePageLoaded(HWND dialog, YouTubePageRequest* request);
// The dialog is going: pages already posted to it are freed. UI thread.
void DropPostedYouTubePages(HWND dialog);
