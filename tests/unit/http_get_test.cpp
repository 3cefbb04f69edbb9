// The one HTTP GET under the program's web requests, against loopback
// servers that misbehave: every wait is bounded, redirects are counted, a
// body cut short or too large is a failure, a transfer can be cancelled.
#include "http_test_server.h"

#include <gtest/gtest.h>

#include <thread>

#include "online/http_get.h"

namespace {

using http_test::Raw;
using http_test::Route;
using http_test::Server;
using http_test::Sockets;

// Waits until the test ends or `ms` pass.
void Hold(const std::atomic<bool>& stop, int ms)
{
    for (int waited = 0; waited < ms && !stop; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

TEST(HttpGet, BodiesStatusesAndRequestLines)
{
    Server server;
    ASSERT_TRUE(server.Ready());
    Route page;
    page.body = "caf\xC3\xA9";
    page.contentType = "text/plain";
    server.Add("/page", page);

    HttpGetOptions options;
    options.extraHeaders = L"Accept: application/json\r\n";
    HttpGetResult ok = HttpGet(server.Url("/page?q=a%20b"), options);
    EXPECT_TRUE(ok.Completed());
    EXPECT_EQ(ok.status, 200u);
    EXPECT_EQ(ok.body, "caf\xC3\xA9");
    EXPECT_EQ(ok.contentLength, 5);
    std::vector<std::string> heads = server.Requests("/page");
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].rfind("GET /page?q=a%20b HTTP/1.1\r\n", 0), 0u) << heads[0];
    EXPECT_NE(heads[0].find("User-Agent: Velmora/1.0\r\n"), std::string::npos) << heads[0];
    // The caller's own line goes out (after "Accept: */*", which some
    // WinINet versions merge into it).
    EXPECT_NE(heads[0].find("Accept: application/json"), std::string::npos) << heads[0];

    // An error page is a body like any other; the status tells.
    HttpGetResult missing = HttpGet(server.Url("/nothing"));
    EXPECT_TRUE(missing.Completed());
    EXPECT_EQ(missing.status, 404u);
    ASSERT_EQ(server.Requests("/nothing").size(), 1u);
    EXPECT_NE(server.Requests("/nothing")[0].find("Accept: */*\r\n"), std::string::npos);

    // The scheme is taken ignoring case and the port is honoured.
    std::wstring upper = server.Url("/page");
    upper.replace(0, 4, L"HTTP");
    EXPECT_EQ(HttpGet(upper).body, "caf\xC3\xA9");

    struct Refused {
        std::wstring url;
        HttpStage stage;
    } const refused[] = {
        {L"ftp://127.0.0.1/x", HTTP_STAGE_URL},
        {L"file:///C:/Windows/win.ini", HTTP_STAGE_URL},
        {L"not a url", HTTP_STAGE_URL},
        {server.ClosedPortUrl("/x"), HTTP_STAGE_SEND},
    };
    for (const Refused& r : refused) {
        HttpGetResult result = HttpGet(r.url);
        EXPECT_EQ(result.failedStage, r.stage) << std::string(r.url.begin(), r.url.end());
        EXPECT_TRUE(result.body.empty());
    }
}

TEST(HttpGet, RedirectsAreFollowedAndCounted)
{
    Server server;
    ASSERT_TRUE(server.Ready());
    Route target;
    target.body = "arrived";
    server.Add("/target", target);
    auto redirectTo = [](std::string location) {
        return Raw([location](Sockets& ws, SOCKET client, const std::string&, const std::atomic<bool>&) {
            ws.SendAll(client, "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n");
        });
    };
    server.Add("/hop2", redirectTo("/target"));
    server.Add("/hop1", redirectTo("hop2"));  // relative to the first URL
    server.Add("/loop", redirectTo("/loop"));
    server.Add("/nowhere", Raw([](Sockets& ws, SOCKET client, const std::string&, const std::atomic<bool>&) {
                   ws.SendAll(client, "HTTP/1.1 301 Moved\r\nContent-Length: 0\r\n\r\n");
               }));

    HttpGetResult chained = HttpGet(server.Url("/hop1"));
    EXPECT_TRUE(chained.Completed());
    EXPECT_EQ(chained.body, "arrived");
    EXPECT_EQ(chained.finalUrl, server.Url("/target"));

    HttpGetResult loop = HttpGet(server.Url("/loop"));
    EXPECT_EQ(loop.failedStage, HTTP_STAGE_REDIRECTS) << "error " << loop.networkError;
    // The first request and ten redirects, then it stops.
    EXPECT_EQ(server.Requests("/loop").size(), 11u);

    EXPECT_EQ(HttpGet(server.Url("/nowhere")).failedStage, HTTP_STAGE_REDIRECTS);
}

TEST(HttpGet, CutShortTooLargeStalledAndCancelledBodiesFail)
{
    Server server;
    ASSERT_TRUE(server.Ready());
    server.Add("/short", Raw([](Sockets& ws, SOCKET client, const std::string&, const std::atomic<bool>&) {
                   ws.SendAll(client, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly this");
               }));
    Route big;
    big.body = std::string(300000, 'x');
    server.Add("/big", big);
    // Headers, then one byte now and then: never the whole body.
    auto drip = Raw([](Sockets& ws, SOCKET client, const std::string&, const std::atomic<bool>& stop) {
        ws.SendAll(client, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n");
        while (!stop && ws.SendAll(client, "."))
            Hold(stop, 200);
    });
    server.Add("/drip", drip);
    server.Add("/silent",
               Raw([](Sockets&, SOCKET, const std::string&, const std::atomic<bool>& stop) { Hold(stop, 20000); }));

    HttpGetResult cut = HttpGet(server.Url("/short"));
    EXPECT_EQ(cut.failedStage, HTTP_STAGE_READ);
    EXPECT_EQ(cut.body, "only this");

    HttpGetOptions small;
    small.maxBodyBytes = 100000;
    EXPECT_EQ(HttpGet(server.Url("/big"), small).failedStage, HTTP_STAGE_LIMIT);

    HttpGetOptions quick;
    quick.totalTimeoutMs = 1500;
    quick.receiveTimeoutMs = 1000;
    for (const char* path : {"/drip", "/silent"}) {
        auto start = std::chrono::steady_clock::now();
        HttpGetResult result = HttpGet(server.Url(path), quick);
        auto took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(result.Completed()) << path;
        // Bounded by the deadline plus one receive wait, never the drip's length.
        EXPECT_LT(took, std::chrono::seconds(10)) << path;
    }

    std::atomic<bool> cancel{false};
    HttpGetOptions cancellable;
    cancellable.cancel = &cancel;
    // The drip's bytes come every 0.2 s, but a loaded machine can leave a
    // longer gap between them: only the cancel may end this request.
    cancellable.receiveTimeoutMs = 20000;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    HttpGetResult stopped = HttpGet(server.Url("/drip"), cancellable);
    canceller.join();
    EXPECT_EQ(stopped.failedStage, HTTP_STAGE_CANCELLED);
}

TEST(HttpGet, ASinkTakesTheBodyAndCanStopIt)
{
    Server server;
    ASSERT_TRUE(server.Ready());
    Route file;
    file.body = std::string(50000, 'a') + std::string(50000, 'b');
    server.Add("/file", file);

    std::string received;
    HttpGetOptions toSink;
    toSink.readPieceBytes = 8192;
    toSink.sink = [&](const char* data, size_t size) {
        received.append(data, size);
        return true;
    };
    HttpGetResult whole = HttpGet(server.Url("/file"), toSink);
    EXPECT_TRUE(whole.Completed());
    EXPECT_TRUE(whole.body.empty());
    EXPECT_EQ(received, file.body);
    EXPECT_EQ(whole.bytesReceived, 100000u);

    // A sink that cannot write (a full disk) ends the transfer.
    HttpGetOptions full;
    full.sink = [](const char*, size_t) { return false; };
    EXPECT_EQ(HttpGet(server.Url("/file"), full).failedStage, HTTP_STAGE_SINK);
}

TEST(HttpGet, NetworkErrorTextHasNoTrailingPunctuation)
{
    EXPECT_EQ(GetNetworkErrorText(0), L"");
    std::wstring text = GetNetworkErrorText(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), L'.');
    EXPECT_NE(text.back(), L'\n');
}
