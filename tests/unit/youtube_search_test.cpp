// YouTube searches: the Data API against a loopback server (the request it
// gets, percent-encoding, items read each with their own snippet, the page
// token, failures falling back to the downloader), and the downloader's
// search with its pager (50 more each page, only new ids, the token ends
// when nothing new comes).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "foundation/text.h"
#include "http_test_server.h"
#include "online/endpoints.h"
#include "online/youtube_search.h"
#include "ytdlp_test_support.h"

using ytdlp_test::Downloader;

namespace {

// Item builds one search result whose id is "api" plus n padded to eight digits, so n = 3 gives
// "api00000003", eleven characters like a real video id. Each item carries its own snippet with
// "Song n" and "Artist n", so a reader that took the first title or channel in the whole body
// would give every result the same values and fail the per-item checks.
std::string Item(int n)
{
    // Sixteen bytes hold "api", eight digits and the terminator, with room to spare for any n the
    // tests pass.
    char id[16];
    snprintf(id, sizeof id, "api%08d", n);
    return std::string("{\"kind\":\"youtube#searchResult\",\"id\":{\"kind\":\"youtube#video\",\"videoId\":\"") + id +
           "\"},\"snippet\":{\"publishedAt\":\"2024\",\"title\":\"Song " + std::to_string(n) +
           "\",\"description\":\"about \\\"it\\\"\",\"channelTitle\":\"Artist " + std::to_string(n) + "\"}}";
}

// The token field is written only when nextToken is not empty, so Answer(1, "") has no
// nextPageToken and a search must clear a stale next on its own. Items are numbered 1 to count
// with a comma before all but the first; a count of 0 gives an empty items array.
std::string Answer(int count, const std::string& nextToken)
{
    std::string body = "{\"kind\":\"youtube#searchListResponse\",";
    if (!nextToken.empty())
        body += "\"nextPageToken\":\"" + nextToken + "\",";
    body += "\"items\":[";
    for (int n = 1; n <= count; ++n)
        body += (n > 1 ? "," : "") + Item(n);
    return body + "]}";
}

// SetUp points ENDPOINT_YOUTUBE_API at the loopback server's base, so every Data API request in
// these tests reaches the server instead of the network.
class YouTubeDataApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.Ready());
        SetEndpointBase(ENDPOINT_YOUTUBE_API, server_.Url(""));
    }
    // The fallback test serves an error and later a working answer on the same path and expects
    // the second, so a later Serve answers in place of an earlier one.
    void Serve(const std::string& body)
    {
        http_test::Route route;
        route.body = body;
        route.contentType = "application/json";
        server_.Add("/youtube/v3/search", route);
    }
    // LastTarget returns the target of the newest request on the search path, or an empty string
    // when none was made. For a head such as "GET /youtube/v3/search?q=x HTTP/1.1" it returns the
    // text between the first and second blanks.
    std::string LastTarget()
    {
        std::vector<std::string> heads = server_.Requests("/youtube/v3/search");
        if (heads.empty())
            return std::string();
        std::string head = heads.back();
        size_t start = head.find(' ') + 1;
        return head.substr(start, head.find(' ', start) - start);
    }
    http_test::Server server_;
};

// The expected target fixes the parameter order: part, type, maxResults=25, then the query with
// its blank as %20, then the key. No pageToken is sent when the token passed in is empty. Duration
// stays empty because the served snippets carry none.
TEST_F(YouTubeDataApi, TwentyFiveItemsEachWithItsOwnTitleAndChannel)
{
    Serve(Answer(25, "CAUQAA"));
    std::vector<YouTubeResult> results;
    std::wstring next;
    ASSERT_TRUE(SearchYouTubeDataApi(L"lo-fi beats", &results, &next, L"", L"KEY-1", nullptr));
    ASSERT_EQ(results.size(), 25u);
    for (int n = 1; n <= 25; ++n) {
        const YouTubeResult& r = results[size_t(n - 1)];
        char id[16];
        snprintf(id, sizeof id, "api%08d", n);
        EXPECT_EQ(WideToUtf8(r.videoId), id);
        EXPECT_EQ(WideToUtf8(r.title), "Song " + std::to_string(n));
        EXPECT_EQ(WideToUtf8(r.channel), "Artist " + std::to_string(n));
        EXPECT_EQ(r.duration, L"");
    }
    EXPECT_EQ(next, L"CAUQAA");
    EXPECT_EQ(LastTarget(), "/youtube/v3/search?part=snippet&type=video&maxResults=25&q=lo-fi%20beats&key=KEY-1");
}

TEST_F(YouTubeDataApi, QueryKeyAndTokenArePercentEncodedByte)
{
    Serve(Answer(1, ""));
    std::vector<YouTubeResult> results;
    // next starts as "stale" and the answer has no token, so the last check shows the search
    // clears next rather than leaving it alone.
    std::wstring next = L"stale";
    ASSERT_TRUE(SearchYouTubeDataApi(L"café & más", &results, &next, L"tok+en/=", L"k&y=1", nullptr));
    // A blank is %20, each UTF-8 byte of é and á one group; the key and
    // the token cannot add parameters of their own.
    EXPECT_EQ(LastTarget(),
              "/youtube/v3/search?part=snippet&type=video&maxResults=25&q=caf%C3%A9%20%26%20m%C3%A1s"
              "&key=k%26y%3D1&pageToken=tok%2Ben%2F%3D");
    EXPECT_EQ(next, L"");
}

// With an empty key the search returns false without a single request. An error body and an empty
// items array are both failures, and the results vector is left empty.
TEST_F(YouTubeDataApi, FailuresAreFalse)
{
    std::vector<YouTubeResult> results;
    std::wstring next;
    // No key: nothing is asked.
    EXPECT_FALSE(SearchYouTubeDataApi(L"x", &results, &next, L"", L"", nullptr));
    EXPECT_EQ(server_.RequestCount(), 0u);
    // An error answer has no items.
    Serve("{\"error\":{\"code\":403,\"message\":\"quota\"}}");
    EXPECT_FALSE(SearchYouTubeDataApi(L"x", &results, &next, L"", L"KEY", nullptr));
    Serve(Answer(0, ""));
    EXPECT_FALSE(SearchYouTubeDataApi(L"x", &results, &next, L"", L"KEY", nullptr));
    EXPECT_TRUE(results.empty());
}

// The API fails on a first page, so the downloader runs once and gives 3 results. next stays empty
// because 3 is short of the full page of 50 that the pager needs to hand out a token.
TEST_F(YouTubeDataApi, AFailedFirstPageFallsBackToTheDownloaderButALaterOneEndsThePaging)
{
    Downloader downloader(L"fallback.runs");
    downloader.Script("results\t3\n");
    Serve("{\"error\":{}}");
    YouTubeSearchContext context;
    context.apiKey = L"KEY";
    std::vector<YouTubeResult> results;
    std::wstring next;
    ASSERT_TRUE(SearchYouTube(L"x", &results, &next, L"", &context));
    EXPECT_EQ(results.size(), 3u);
    EXPECT_EQ(next, L"");
    EXPECT_EQ(downloader.RunCount(), 1u);

    // With an API page token, a failure returns false, clears the results and next, and starts no
    // downloader run.
    EXPECT_FALSE(SearchYouTube(L"x", &results, &next, L"CAUQAA", &context));
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(next, L"");
    EXPECT_EQ(downloader.RunCount(), 1u);

    // A working API serves without the downloader.
    Serve(Answer(2, "NEXT"));
    ASSERT_TRUE(SearchYouTube(L"x", &results, &next, L"", &context));
    EXPECT_EQ(results.size(), 2u);
    EXPECT_EQ(next, L"NEXT");
    EXPECT_EQ(downloader.RunCount(), 1u);
}

// The query of a search run, which ignores the user's configuration.
std::string SearchTarget(const std::vector<std::string>& argv)
{
    return argv.size() == 4 && argv[0] == "--ignore-config" ? argv[3] : std::string();
}

// Only a full page of 50 yields the "ytdlp" token. 49 available gives no token, 120 available
// still shows only 50, and 0 makes the search return false. ytdlpSearchCount starts at 999 and
// must end equal to the number shown.
TEST(YouTubeDownloaderPager, FirstPageTokenDependsOnAFullPage)
{
    Downloader downloader(L"pager.first.runs");
    struct Case {
        int available;
        size_t shown;
        const wchar_t* token;
    } cases[] = {{49, 49, L""}, {50, 50, L"ytdlp"}, {120, 50, L"ytdlp"}, {0, 0, L""}};
    for (const Case& c : cases) {
        downloader.Script("results\t" + std::to_string(c.available) + "\n");
        YouTubeSearchContext context;
        context.ytdlpSearchCount = 999;  // a first page starts the count afresh
        std::vector<YouTubeResult> results;
        std::wstring next = L"stale";
        EXPECT_EQ(SearchYouTube(L"q", &results, &next, L"", &context), c.available > 0) << c.available;
        EXPECT_EQ(results.size(), c.shown) << c.available;
        EXPECT_EQ(next, c.token) << c.available;
        EXPECT_EQ(context.ytdlpSearchCount, int(c.shown)) << c.available;
    }
}

// The script gives two identical lines and then 130 generated ones, 132 lines in all. The test
// copies each page's ids into listedIds itself, so later pages can drop what was already shown.
TEST(YouTubeDownloaderPager, LaterPagesAskForFiftyMoreAndBringOnlyNewIds)
{
    Downloader downloader(L"pager.later.runs");
    // A repeat inside the new page is dropped too.
    downloader.Script(
        "result\t{\"id\":\"dupdupdup01\",\"title\":\"Twice\"}\n"
        "result\t{\"id\":\"dupdupdup01\",\"title\":\"Twice\"}\n"
        "results\t130\n");
    YouTubeSearchContext context;
    std::vector<YouTubeResult> shown;
    std::wstring next;
    ASSERT_TRUE(SearchYouTube(L"q", &shown, &next, L"", &context));
    ASSERT_EQ(shown.size(), 50u);  // the repeat is still there on a first page
    for (const YouTubeResult& r : shown)
        context.listedIds.push_back(r.videoId);

    std::vector<YouTubeResult> page;
    // The second page asks for 100. Only ids not yet listed are kept, and the count moves to 100.
    ASSERT_TRUE(SearchYouTube(L"q", &page, &next, L"ytdlp", &context));
    EXPECT_EQ(page.size(), 50u);
    EXPECT_EQ(page.front().videoId, L"r0000000049");
    EXPECT_EQ(next, L"ytdlp");
    EXPECT_EQ(context.ytdlpSearchCount, 100);
    for (const YouTubeResult& r : page)
        context.listedIds.push_back(r.videoId);

    // The count moves to 150. There are 131 distinct ids; the first page listed 49 distinct ones
    // and the second 50 more, so 32 remain.
    ASSERT_TRUE(SearchYouTube(L"q", &page, &next, L"ytdlp", &context));
    EXPECT_EQ(page.size(), 32u);  // 132 lines in all, 100 shown
    EXPECT_EQ(next, L"ytdlp");
    for (const YouTubeResult& r : page)
        context.listedIds.push_back(r.videoId);

    // Nothing new: the paging ends.
    ASSERT_TRUE(SearchYouTube(L"q", &page, &next, L"ytdlp", &context));
    EXPECT_TRUE(page.empty());
    EXPECT_EQ(next, L"");
    EXPECT_EQ(context.ytdlpSearchCount, 200);

    std::vector<std::string> targets;
    for (const auto& argv : downloader.Argvs())
        targets.push_back(SearchTarget(argv));
    EXPECT_EQ(targets, (std::vector<std::string>{"ytsearch50:q", "ytsearch100:q", "ytsearch150:q", "ytsearch200:q"}));
}

// A failed run on a later page clears next but keeps ytdlpSearchCount at 50. With gYtdlpPath
// cleared and no API key in the context, there is no source at all and the search fails.
TEST(YouTubeDownloaderPager, AFailedLaterPageLeavesTheCount)
{
    Downloader downloader(L"pager.fail.runs");
    downloader.Script("exit-early\tsearch\n");
    YouTubeSearchContext context;
    context.ytdlpSearchCount = 50;
    std::vector<YouTubeResult> page;
    std::wstring next = L"ytdlp";
    EXPECT_FALSE(SearchYouTube(L"q", &page, &next, L"ytdlp", &context));
    EXPECT_EQ(next, L"");
    EXPECT_EQ(context.ytdlpSearchCount, 50);
    // Without a downloader there is no source at all.
    gYtdlpPath.clear();
    EXPECT_FALSE(SearchYouTube(L"q", &page, &next, L"", &context));
}

// The print line is not a result, and the entry without any title is dropped. An empty "title"
// gives way to "fulltitle", "video_id" stands in for "id", and "uploader" serves as the channel.
// next is cleared because a playlist is listed in one go.
TEST(YouTubeDownloaderPager, PlaylistIsListedWholeWithoutAToken)
{
    Downloader downloader(L"playlist.runs");
    downloader.Script(
        "print\t[youtube:tab] Downloading playlist\n"
        "playlist\tPLxyz\t{\"id\":\"aaaaaaaaaaa\",\"title\":\"\",\"fulltitle\":\"One\"}\n"
        "playlist\tPLxyz\t{\"video_id\":\"bbbbbbbbbbb\",\"title\":\"Two\",\"uploader\":\"U\"}\n"
        "playlist\tPLxyz\t{\"id\":\"ccccccccccc\"}\n");
    std::vector<YouTubeResult> results;
    std::wstring next = L"stale";
    ASSERT_TRUE(ListYouTubePlaylist(L"PLxyz", &results, &next, nullptr));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].title, L"One");
    EXPECT_EQ(results[1].videoId, L"bbbbbbbbbbb");
    EXPECT_EQ(results[1].channel, L"U");
    EXPECT_EQ(next, L"");
}

}  // namespace
