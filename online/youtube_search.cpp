/*
 * Finds YouTube videos for a query and lists playlists, keeping no state of its own: everything
 * comes in through arguments and YouTubeSearchContext. SearchYouTube tries the Data API first when
 * a key is given and the token is not the downloader's. Otherwise it falls back to the
 * downloader's ytsearch. The downloader's pager asks each time for 50 more results than before and
 * drops the ids already listed. A cancel signal, when given, is passed down to the HTTP request or
 * to the child process.
 */
#include "online/youtube_search.h"

#include <windows.h>

#include <algorithm>
#include <set>

#include "foundation/text.h"
#include "online/endpoints.h"
#include "online/feeds/json_text.h"
#include "online/http_get.h"
#include "online/youtube_links.h"
#include "online/youtube_text.h"
#include "online/ytdlp_runner.h"

namespace {

constexpr DWORD kDataApiTimeoutMs = 30000;

// Diagnostics for a developer's debugger; never the API key.
void Debug(const std::wstring& text) { OutputDebugStringW(text.c_str()); }

HANDLE CancelEvent(const CancelSignal* cancel) { return cancel ? cancel->Event() : nullptr; }

// Asks the downloader for a flat listing with one JSON object per entry, which ParseYtdlpListing
// reads line by line.
std::vector<CommandArgument> ListingArguments(const std::wstring& target)
{
    return {{L"--flat-playlist"}, {L"--dump-json"}, {target, true}};
}

}  // namespace

void ParseYtdlpListing(const std::wstring& output, std::vector<YouTubeResult>* results)
{
    size_t start = 0;
    // Splits on "\n", and a last line without one runs to the end. For "a\r\n{...}", "a" is
    // skipped because it does not begin with "{", and the object line loses its "\r".
    while (start < output.size()) {
        size_t end = output.find(L'\n', start);
        std::wstring line = output.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        start = end == std::wstring::npos ? output.size() : end + 1;
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (line.empty() || line[0] != L'{')
            continue;
        YouTubeResult result;
        // Each field takes the first non-empty key of its list, so whichever name the entry uses
        // is found.
        result.videoId = ExtractFirstJsonString(line, {L"id", L"video_id", L"display_id"});
        result.title = ExtractFirstJsonString(line, {L"title", L"fulltitle"});
        result.channel = ExtractFirstJsonString(line, {L"channel", L"uploader", L"uploader_id", L"channel_id"});
        result.duration = ExtractFirstJsonString(line, {L"duration_string", L"duration"});
        if (IsValidYouTubeVideoId(result.videoId) && !result.title.empty())
            results->push_back(result);
    }
}

std::wstring FetchSecureUrlText(const std::wstring& url, const CancelSignal* cancel)
{
    HttpGetOptions options;
    options.totalTimeoutMs = kDataApiTimeoutMs;
    options.cancel = cancel ? cancel->Flag() : nullptr;
    HttpGetResult got = HttpGet(url, options);
    if (!got.Completed())
        return std::wstring();
    return Utf8ToWide(got.body);
}

bool SearchYouTubeDataApi(const std::wstring& query, std::vector<YouTubeResult>* results, std::wstring* nextToken,
                          const std::wstring& pageToken, const std::wstring& apiKey, const CancelSignal* cancel)
{
    // Without a key nothing is sent, so SearchYouTube falls through to the downloader.
    if (apiKey.empty())
        return false;
    // Every value is percent-encoded, so a query such as "a&b" stays one parameter; maxResults=25
    // fixes the page size.
    std::wstring path = L"/youtube/v3/search?part=snippet&type=video&maxResults=25&q=" + PercentEncodeUtf8(query) +
                        L"&key=" + PercentEncodeUtf8(apiKey);
    if (!pageToken.empty())
        path += L"&pageToken=" + PercentEncodeUtf8(pageToken);
    std::wstring answer = FetchSecureUrlText(EndpointUrl(ENDPOINT_YOUTUBE_API, path), cancel);
    if (answer.empty() || !ReadYouTubeSearchAnswer(answer, results, nextToken))
        return false;
    // An answer with no usable items counts as a failure, so the caller can try the downloader.
    return !results->empty();
}

bool ReadYouTubeSearchAnswer(const std::wstring& answer, std::vector<YouTubeResult>* results, std::wstring* nextToken)
{
    *nextToken = ExtractJsonStringUnescaped(answer, L"nextPageToken");
    size_t items = feeds::FindJsonMember(answer, L"items");
    if (items == feeds::kJsonNone)
        return false;
    // Each field from its own item: the id in its "id", the title and the
    // channel in its "snippet", however long its description and
    // thumbnails are. The service escapes its texts as HTML.
    feeds::ForEachJsonElement(answer, items, [&](std::wstring_view item) {
        YouTubeResult result;
        result.videoId = feeds::JsonMemberString(item, L"videoId");
        std::wstring_view snippet = feeds::JsonValueText(item, feeds::FindJsonMember(item, L"snippet"));
        result.title = feeds::HtmlEscapedDisplayText(feeds::JsonMemberString(snippet, L"title"));
        result.channel = feeds::HtmlEscapedDisplayText(feeds::JsonMemberString(snippet, L"channelTitle"));
        if (IsValidYouTubeVideoId(result.videoId) && !result.title.empty())
            results->push_back(result);
    });
    return true;
}

bool SearchYouTubeWithYtdlp(const std::wstring& query, std::vector<YouTubeResult>* results, int count,
                            const CancelSignal* cancel)
{
    // For a count of 50 and the query "cats & dogs", the target is "ytsearch50:cats  dogs".
    std::wstring target = L"ytsearch" + std::to_wstring(count) + L":" + StripShellChars(query);
    std::vector<CommandArgument> arguments = ListingArguments(target);
    Debug(L"[YT] Running: " + CurrentYtdlpPath() + L" " + BuildArgumentText(arguments) + L"\n");
    YtdlpRun run = RunYtdlp(arguments, kYtdlpListingDeadlineMs, CancelEvent(cancel));
    Debug(L"[YT] Output length: " + std::to_wstring(run.output.size()) + L"\n");
    if (run.output.size() < 500)
        Debug(L"[YT] Output: " + run.output + L"\n");
    // A cancelled run is a failure even if it printed results.
    if (run.output.empty() || run.cancelled)
        return false;
    ParseYtdlpListing(run.output, results);
    return !results->empty();
}

bool ListYouTubePlaylist(const std::wstring& listId, std::vector<YouTubeResult>* results, std::wstring* nextToken,
                         const CancelSignal* cancel)
{
    results->clear();
    nextToken->clear();
    std::wstring id = StripShellChars(listId);
    if (!IsYtdlpAvailable() || !IsValidYouTubeListId(id))
        return false;
    // The whole playlist comes in one run. Only a cancel is rejected, so a run that reached its
    // deadline still has its output parsed and can list part of a playlist.
    YtdlpRun run = RunYtdlp(ListingArguments(MakeYouTubePlaylistUrl(id)), kYtdlpListingDeadlineMs, CancelEvent(cancel));
    if (run.cancelled)
        return false;
    ParseYtdlpListing(run.output, results);
    return !results->empty();
}

bool SearchYouTube(const std::wstring& query, std::vector<YouTubeResult>* results, std::wstring* nextToken,
                   const std::wstring& tokenIn, YouTubeSearchContext* context)
{
    results->clear();
    nextToken->clear();
    bool hasKey = !context->apiKey.empty();
    bool hasYtdlp = IsYtdlpAvailable();
    Debug(L"[YT] YouTubeSearch called\n");
    Debug(std::wstring(L"[YT] HasApiKey: ") + (hasKey ? L"yes" : L"no") + L"\n");
    Debug(std::wstring(L"[YT] IsYtdlpAvailable: ") + (hasYtdlp ? L"yes" : L"no") + L"\n");

    // The downloader's pager token means nothing to the API.
    if (hasKey && tokenIn != kYtdlpPageToken &&
        SearchYouTubeDataApi(query, results, nextToken, tokenIn, context->apiKey, context->cancel)) {
        Debug(L"[YT] API search succeeded\n");
        return true;
    }
    // The failed API call may have appended items or set a token; both are dropped before the
    // fallback.
    results->clear();
    nextToken->clear();
    // A Data API page token has no downloader equivalent, so when the API fails on a later page
    // the search ends here instead of starting over.
    if (!hasYtdlp || (!tokenIn.empty() && tokenIn != kYtdlpPageToken)) {
        Debug(L"[YT] No search method available\n");
        return false;
    }
    Debug(L"[YT] Trying yt-dlp search\n");
    // First page: the pager starts from zero. If 50 come back, the count becomes 50 and the
    // pager's token is set; 37 back means there are no more pages.
    if (tokenIn.empty()) {
        context->ytdlpSearchCount = 0;
        if (!SearchYouTubeWithYtdlp(query, results, kYtdlpPageSize, context->cancel))
            return false;
        context->ytdlpSearchCount = static_cast<int>(results->size());
        if (context->ytdlpSearchCount >= kYtdlpPageSize)
            *nextToken = kYtdlpPageToken;
        return true;
    }
    // Later page: with 50 listed, it asks for 100 and keeps only the ids not seen before.
    // Inserting into the set also drops duplicates within the page itself.
    int asked = context->ytdlpSearchCount + kYtdlpPageSize;
    std::vector<YouTubeResult> page;
    if (!SearchYouTubeWithYtdlp(query, &page, asked, context->cancel))
        return false;
    std::set<std::wstring> seen(context->listedIds.begin(), context->listedIds.end());
    for (const YouTubeResult& result : page)
        if (seen.insert(result.videoId).second)
            results->push_back(result);
    // The count grows even when nothing new came back, but no token is set then, so paging stops.
    context->ytdlpSearchCount = asked;
    if (!results->empty())
        *nextToken = kYtdlpPageToken;
    return true;
}
