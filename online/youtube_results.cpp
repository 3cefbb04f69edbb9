/*
 * Keeps the YouTube dialog's result list and its paging state in globals, and adds pages in two
 * ways. The Load More button searches on a worker while the window keeps answering. Reaching the
 * last line starts a detached thread that posts its filled request back to the dialog. Both paths
 * copy what the search needs through ContextFromDialogState and append through AppendPage.
 * gYouTubeResultsGeneration is bumped by each append and each clear, which lets
 * HandleYouTubePageLoaded drop a page asked for against an earlier list, and gYouTubeLoadingMore
 * allows one background page until that page is handled or dropped.
 */
#include "online/youtube_results.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

#include "foundation/localisation.h"
#include "foundation/settings.h"
#include "foundation/speech_queue.h"
#include "foundation/window_messages.h"
#include "online/youtube_dialog.h"
#include "online/ytdlp_runner.h"
#include "online/youtube_speech.h"
#include "resources/youtube_ids.h"

std::vector<YouTubeResult> gYouTubeResults;
std::wstring gYouTubeNextPageToken;
std::wstring gYouTubeLastQuery;
bool gYouTubePlaylistMode = false;
std::wstring gYouTubePlaylistId;
int gYtdlpSearchCount = 0;
unsigned gYouTubeResultsGeneration = 0;
std::atomic<bool> gYouTubeLoadingMore{false};

namespace {

// A search may wait for the Data API and then for the downloader.
constexpr DWORD kSearchWaitMs = 30000 + kYtdlpListingDeadlineMs + 10000;

// Copies the key, the pager's count and every shown video id into a context that a worker can own,
// so the search never reads the globals; cancel stays null.
YouTubeSearchContext ContextFromDialogState()
{
    YouTubeSearchContext context;
    context.apiKey = gYouTubeApiKey;
    context.ytdlpSearchCount = gYtdlpSearchCount;
    for (const YouTubeResult& result : gYouTubeResults)
        context.listedIds.push_back(result.videoId);
    return context;
}

void AppendPage(HWND dialog, std::vector<YouTubeResult>&& page)
{
    for (YouTubeResult& result : page)
        gYouTubeResults.push_back(std::move(result));
    // Bumped on every append, so a background page requested before this one arrived is stale when
    // it is handled.
    ++gYouTubeResultsGeneration;
    FillYouTubeResultList(dialog);
}

void YouTubeLoadMoreThread(YouTubePageRequest* request)
{
    // The context's cancel is null here, so this search runs until its own timeouts end it.
    SearchYouTube(request->query, &request->results, &request->nextPageToken, request->token, &request->context);
    // The request passes to the dialog's handler only if the post succeeds.
    if (!PostMessageW(request->dialog, MSG_YOUTUBE_PAGE_LOADED, 0, reinterpret_cast<LPARAM>(request))) {
        // The dialog has closed.
        delete request;
        gYouTubeLoadingMore.exchange(false);
    }
}

struct SearchJob {
    std::vector<YouTubeResult> results;
    std::wstring nextToken;
    YouTubeSearchContext context;
    bool found = false;
};

// Runs the search through RunWhileResponsive for at most kSearchWaitMs (30000 + 180000 + 10000 =
// 220000 ms). The job and the search are captured by value, so they outlive this call if it is
// abandoned; in that case the outputs are left untouched.
SearchOutcome RunSearchJob(HWND dialog, const std::shared_ptr<SearchJob>& job,
                           const std::function<bool(SearchJob&)>& search, std::vector<YouTubeResult>* results,
                           std::wstring* nextToken)
{
    bool done = RunWhileResponsive(
        [job, search](const CancelSignal& cancel) {
            // The cancel signal is valid only during this call, so it is put into the context here
            // and removed again before returning.
            job->context.cancel = &cancel;
            job->found = search(*job);
            job->context.cancel = nullptr;
        },
        kSearchWaitMs, dialog);
    if (!done)
        return SearchOutcome::Abandoned;
    *results = std::move(job->results);
    *nextToken = std::move(job->nextToken);
    return job->found ? SearchOutcome::Found : SearchOutcome::Failed;
}

}  // namespace

void ClearYouTubeResults()
{
    gYouTubeResults.clear();
    gYouTubeNextPageToken.clear();
    gYouTubePlaylistMode = false;
    ++gYouTubeResultsGeneration;
    if (HWND dialog = GetYouTubeDialog())
        FillYouTubeResultList(dialog);
}

SearchOutcome RunYouTubeSearch(HWND dialog, const std::wstring& query, const std::wstring& tokenIn,
                               std::vector<YouTubeResult>* results, std::wstring* nextToken)
{
    auto job = std::make_shared<SearchJob>();
    job->context = ContextFromDialogState();
    SearchOutcome outcome = RunSearchJob(
        dialog, job,
        [query, tokenIn](SearchJob& j) { return SearchYouTube(query, &j.results, &j.nextToken, tokenIn, &j.context); },
        results, nextToken);
    if (outcome != SearchOutcome::Abandoned)
        gYtdlpSearchCount = job->context.ytdlpSearchCount;
    return outcome;
}

SearchOutcome RunYouTubePlaylistListing(HWND dialog, const std::wstring& listId, std::vector<YouTubeResult>* results,
                                        std::wstring* nextToken)
{
    auto job = std::make_shared<SearchJob>();
    // Nothing is copied from the dialog: a playlist listing uses only the cancel signal that
    // RunSearchJob sets.
    return RunSearchJob(
        dialog, job,
        [listId](SearchJob& j) { return ListYouTubePlaylist(listId, &j.results, &j.nextToken, j.context.cancel); },
        results, nextToken);
}

void LoadMoreYouTubeResults(HWND dialog)
{
    if (gYouTubeNextPageToken.empty())
        return;
    SayYouTube("Loading more");
    std::vector<YouTubeResult> page;
    std::wstring next;
    // Abandoned leaves the list and token as they were; a failed search comes back with next
    // empty, which ends paging, and "0 more loaded" is spoken.
    if (RunYouTubeSearch(dialog, gYouTubeLastQuery, gYouTubeNextPageToken, &page, &next) == SearchOutcome::Abandoned)
        return;
    gYouTubeNextPageToken = next;
    size_t count = page.size();
    AppendPage(dialog, std::move(page));
    SayYouTubeCount("%d more loaded", count);
}

void StartYouTubeLoadMore(HWND dialog, int selectedIndex)
{
    // The token is checked first, so an empty one never sets the flag; exchange returns the old
    // value, so a load already running stops this one.
    if (gYouTubeNextPageToken.empty() || gYouTubeLoadingMore.exchange(true))
        return;
    SayYouTube("Loading more");
    auto* request = new YouTubePageRequest;
    request->dialog = dialog;
    request->selectedIndex = selectedIndex;
    request->query = gYouTubeLastQuery;
    request->token = gYouTubeNextPageToken;
    request->context = ContextFromDialogState();
    request->generation = gYouTubeResultsGeneration;
    try {
        std::thread(YouTubeLoadMoreThread, request).detach();
    } catch (const std::system_error&) {
        // If the thread cannot start, no worker will post, so the request and the flag are
        // released here.
        delete request;
        gYouTubeLoadingMore.exchange(false);
    }
}

void HandleYouTubePageLoaded(HWND dialog, YouTubePageRequest* request)
{
    std::unique_ptr<YouTubePageRequest> owned(request);
    // A page asked for against a list that has since been replaced or has
    // grown would repeat or misplace results.
    if (owned && owned->dialog == dialog && owned->generation == gYouTubeResultsGeneration) {
        gYouTubeNextPageToken = owned->nextPageToken;
        gYtdlpSearchCount = owned->context.ytdlpSearchCount;
        size_t count = owned->results.size();
        AppendPage(dialog, std::move(owned->results));
        // Puts the selection back on the line the user was on when the load began.
        SendDlgItemMessageW(dialog, IDC_YOUTUBE_RESULTS, LB_SETCURSEL, static_cast<WPARAM>(owned->selectedIndex), 0);
        if (count > 0)
            SayYouTubeCount("%d more loaded", count);
    }
    // Cleared whether or not the page was used, so the next background load can start.
    gYouTubeLoadingMore.exchange(false);
}

void DropPostedYouTubePages(HWND dialog)
{
    MSG message;
    // Each removed message carries a request that no handler will now free.
    while (PeekMessageW(&message, dialog, MSG_YOUTUBE_PAGE_LOADED, MSG_YOUTUBE_PAGE_LOADED, PM_REMOVE)) {
        delete reinterpret_cast<YouTubePageRequest*>(message.lParam);
        gYouTubeLoadingMore.exchange(false);
    }
}
