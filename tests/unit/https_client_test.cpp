// The updaters' HTTPS layer against a loopback TLS server whose authority
// the test prefix trusts: what completes, what fails and where, and that a
// failed download leaves no file behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>

#include "online/file_digest.h"
#include "online/https_client.h"
#include "release_server.h"
#include "foundation/text.h"

namespace {

using release_test::Route;

// Deterministic bytes of a given size.
std::string Bytes(size_t size)
{
    // The byte at index i is (i * 131 + i / 251) & 0xFF, so a given size always yields the same
    // content, and a shifted, truncated or padded body compares unequal; for example, i = 2 gives
    // 262 & 0xFF = 6.
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

// A single loopback TLS server serves every test in the suite. SetUp empties its request log and
// removes the download target, so each test starts with no recorded requests and no file.
class HttpsClientTest : public ::testing::Test {
protected:
    // The server is created once for the whole suite and deleted in TearDownTestSuite, not rebuilt
    // for each test.
    static void SetUpTestSuite() { server_ = new release_test::Server(L"https"); }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test before its body runs, so a server that failed to start
        // is reported as that rather than as a string of network failures.
        ASSERT_TRUE(server_->Ready()) << "the loopback TLS server did not start";
        server_->ClearRequestLog();
        // Deleting the target first gives the later Exists checks meaning: any file found
        // afterwards can only have come from this test's download.
        target_ = server_->Folder() + L"\\download.bin";
        DeleteFileW(target_.c_str());
    }
    static release_test::Server* server_;
    std::wstring target_;
};
release_test::Server* HttpsClientTest::server_ = nullptr;

// Each hop uses a different status (302, 301, 307) and a different Location form (absolute URL,
// absolute path with a query, bare relative name). The one chain therefore takes three redirects,
// one per resolution rule, before the 200.
TEST_F(HttpsClientTest, ABodyArrivesWholeThroughCountedRedirects)
{
    std::string payload = Bytes(300000);
    Route hop1, hop2, hop3, file;
    hop1.status = 302;
    hop1.location = WideToUtf8(server_->Url("/b"));  // absolute
    hop2.status = 301;
    hop2.location = "/c?x=1";  // absolute path with a query
    hop3.status = 307;
    // From /c?x=1 the relative name d replaces the last path segment and drops the query, giving
    // /d, which is the final URL expected below.
    hop3.location = "d";  // relative to the folder
    file.body = payload;
    server_->SetRoutes({{"/a", hop1}, {"/b", hop2}, {"/c?x=1", hop3}, {"/d", file}});

    HttpsOptions options;
    // Three redirects are allowed and exactly three are needed, so the limit counts redirects
    // followed, not requests made.
    options.maxRedirects = 3;
    HttpsResult result = HttpsGet(server_->Url("/a"), options);
    ASSERT_TRUE(result.Succeeded()) << result.failedStage << " " << result.networkError;
    EXPECT_EQ(result.status, 200u);
    EXPECT_EQ(result.redirectsFollowed, 3);
    EXPECT_EQ(result.body, payload);
    // contentLength is signed. It holds the announced length here and -1 when no length is sent,
    // as in the test without a length below.
    EXPECT_EQ(result.contentLength, static_cast<int64_t>(payload.size()));
    EXPECT_EQ(result.finalUrl, server_->Url("/d"));
    // The third target keeps ?x=1, which shows the query from the 301's Location survived into the
    // next request.
    EXPECT_EQ(server_->Targets(), (std::vector<std::string>{"/a", "/b", "/c?x=1", "/d"}));
    // The request log is expected to record the User-Agent header the layer sends, in the quoted
    // form searched for here.
    EXPECT_NE(server_->RequestLog().find("\"User-Agent\": \"Velmora/1.0\""), std::string::npos);

    // One hop fewer allowed than the chain needs: it fails, and stops there.
    server_->ClearRequestLog();
    // With two allowed, the third redirect is refused instead of followed, so /d never appears
    // among the targets.
    options.maxRedirects = 2;
    result = HttpsGet(server_->Url("/a"), options);
    EXPECT_EQ(result.failedStage, HTTPS_STAGE_REDIRECTS);
    EXPECT_EQ(server_->Targets(), (std::vector<std::string>{"/a", "/b", "/c?x=1"}));
}

// Pairs a route variant with the stage at which the download must stop. The name feeds
// SCOPED_TRACE so a failing case can be identified.
struct FailureCase {
    const char* name;
    Route route;
    HttpsStage stage;
};

TEST_F(HttpsClientTest, FailedDownloadsLeaveNoFile)
{
    // Every case starts from the same 200000-byte body and changes one thing, so each failure has
    // a single cause.
    auto route = [](auto change) {
        Route r;
        r.body = Bytes(200000);
        change(r);
        return r;
    };
    // The 1 << 20 (1048576) byte limit set below separates the limit cases from the rest:
    // 900000000 announced and 1200000 sent unannounced both exceed it, while the 200000-byte body
    // of the other cases does not.
    const FailureCase cases[] = {
        {"404", route([](Route& r) { r.status = 404; }), HTTPS_STAGE_STATUS},
        {"500", route([](Route& r) { r.status = 500; }), HTTPS_STAGE_STATUS},
        {"truncated body", route([](Route& r) { r.cutAfter = 150000; }), HTTPS_STAGE_READ},
        {"more announced than sent", route([](Route& r) { r.length = "250000"; }), HTTPS_STAGE_READ},
        {"redirect to plain http", route([](Route& r) {
             r.status = 302;
             // A downgrade from https to http must be stopped at the redirect stage, not left to
             // fail later at the connection.
             r.location = "http://localhost:9/file";
         }),
         HTTPS_STAGE_REDIRECTS},
        {"redirect to another scheme", route([](Route& r) {
             r.status = 301;
             // A scheme that is neither http nor https is expected to be refused at the same
             // stage.
             r.location = "file:///c:/windows/win.ini";
         }),
         HTTPS_STAGE_REDIRECTS},
        {"redirect without a target", route([](Route& r) { r.status = 302; }), HTTPS_STAGE_REDIRECTS},
        {"announced beyond the limit", route([](Route& r) { r.length = "900000000"; }), HTTPS_STAGE_LIMIT},
        {"unannounced beyond the limit", route([](Route& r) {
             // With no Content-Length announced, the limit can only be enforced by counting bytes
             // as they arrive.
             r.length = "none";
             r.body = Bytes(1200000);
         }),
         HTTPS_STAGE_LIMIT},
    };
    // SetUp ran only once for all these cases, so each case's Exists check also relies on the
    // previous failure having removed its own file.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        server_->SetRoute("/file", c.route);
        HttpsOptions options;
        options.maxBodyBytes = 1 << 20;
        HttpsResult result = HttpsDownloadToFile(server_->Url("/file"), target_, options);
        EXPECT_EQ(result.failedStage, c.stage);
        EXPECT_FALSE(test_files::Exists(target_));
    }
}

// The server announces no length, so contentLength is -1, yet the file must still hold all 123457
// bytes once the connection ends.
TEST_F(HttpsClientTest, ABodyWithoutLengthEndsWithTheConnection)
{
    Route r;
    r.body = Bytes(123457);
    r.length = "none";
    server_->SetRoute("/file", r);
    HttpsResult result = HttpsDownloadToFile(server_->Url("/file"), target_);
    ASSERT_TRUE(result.Succeeded()) << result.failedStage;
    EXPECT_EQ(result.contentLength, -1);
    EXPECT_EQ(test_files::ReadBytes(target_), r.body);
}

TEST_F(HttpsClientTest, AddressesTheLayerRefusesAreNeverRequested)
{
    server_->SetRoute("/file", Route{});
    // The plain URL names the TLS server's own port. If the layer sent it anyway, the request
    // would reach the server and the final Targets check would fail.
    std::wstring plain = L"http://localhost:" + server_->Base().substr(server_->Base().rfind(L':') + 1) + L"/file";
    for (const std::wstring& url :
         {plain, std::wstring(L"ftp://localhost/file"), std::wstring(L"https://"), std::wstring(L"not a url")}) {
        SCOPED_TRACE(std::string(url.begin(), url.end()));
        EXPECT_EQ(HttpsGet(url).failedStage, HTTPS_STAGE_URL);
    }
    // An empty target list shows that every refused address was rejected before any request
    // reached the server.
    EXPECT_TRUE(server_->Targets().empty());
}

TEST_F(HttpsClientTest, TheCertificateIsVerified)
{
    // The certificate names localhost only: the same server reached by its
    // address must be refused.
    server_->SetRoute("/file", Route{});
    // This is the same port reached by address instead of by name. Since the certificate names
    // only localhost, the host check must fail, which the layer reports at the send stage.
    std::wstring byAddress = L"https://127.0.0.1:" + server_->Base().substr(server_->Base().rfind(L':') + 1) + L"/file";
    HttpsResult result = HttpsGet(byAddress);
    EXPECT_EQ(result.failedStage, HTTPS_STAGE_SEND);
    // No target is recorded, so the refusal happened before the server read any request.
    EXPECT_TRUE(server_->Targets().empty());
}

// Three misbehaving servers each trip a different limit: the total deadline, the receive time-out
// before the head, and the receive time-out inside the body.
TEST_F(HttpsClientTest, WaitsAreBounded)
{
    // A server that never stops sending a byte now and then: only the
    // deadline ends it.
    Route dribble;
    dribble.length = "none";
    dribble.endless = true;
    // A byte every 100 ms stays well inside any receive time-out, so only the 1500 ms total
    // deadline can end this download.
    dribble.delayMs = 100;
    server_->SetRoute("/dribble", dribble);
    HttpsOptions options;
    options.totalTimeoutMs = 1500;
    EXPECT_EQ(HttpsDownloadToFile(server_->Url("/dribble"), target_, options).failedStage, HTTPS_STAGE_DEADLINE);
    EXPECT_FALSE(test_files::Exists(target_));

    // A server that answers too late for the receive time-out.
    Route late;
    late.headDelayMs = 4000;
    server_->SetRoute("/late", late);
    options.totalTimeoutMs = 60000;
    // The 4000 ms head delay exceeds the 1000 ms receive time-out, while the 60000 ms total
    // deadline is too long to fire first. The wait for the head is reported at the send stage.
    options.receiveTimeoutMs = 1000;
    EXPECT_EQ(HttpsGet(server_->Url("/late"), options).failedStage, HTTPS_STAGE_SEND);

    // A body that stalls part-way for longer than the receive time-out.
    Route stall;
    stall.body = Bytes(100);
    stall.chunk = 10;
    // Ten bytes arrive, then a 5000 ms pause, longer than the 1000 ms receive time-out still set
    // in options. The head has already arrived, so the failure is at the read stage.
    stall.delayMs = 5000;
    server_->SetRoute("/stall", stall);
    EXPECT_EQ(HttpsDownloadToFile(server_->Url("/stall"), target_, options).failedStage, HTTPS_STAGE_READ);
    EXPECT_FALSE(test_files::Exists(target_));

    // Nobody listening.
    EXPECT_EQ(HttpsGet(L"https://localhost:9/file").failedStage, HTTPS_STAGE_SEND);
}

TEST_F(HttpsClientTest, CancellingMidWayDeletesThePartialFile)
{
    Route slow;
    slow.body = Bytes(400000);
    slow.chunk = 16384;
    // 400000 bytes in 16384-byte chunks makes 25 chunks about 30 ms apart, so a cancellation near
    // 100000 bytes lands well before the end.
    slow.delayMs = 30;
    server_->SetRoute("/slow", slow);

    // By the flag, set from another thread part-way.
    std::atomic<bool> cancel{false};
    HttpsOptions options;
    options.cancel = &cancel;
    uint64_t seen = 0;
    // The callback returns true, so only the flag can stop this download. total is expected to be
    // the announced 400000 on every call.
    options.progress = [&](uint64_t received, uint64_t total) {
        seen = received;
        EXPECT_EQ(total, 400000u);
        if (received >= 100000)
            cancel = true;
        return true;
    };
    HttpsResult result = HttpsDownloadToFile(server_->Url("/slow"), target_, options);
    EXPECT_EQ(result.failedStage, HTTPS_STAGE_CANCELLED);
    // seen below 400000 shows the download stopped before the whole body arrived.
    EXPECT_LT(seen, 400000u);
    EXPECT_FALSE(test_files::Exists(target_));

    // By the progress callback's answer.
    options.cancel = nullptr;
    // Returning false once 50000 bytes have arrived must cancel the download with no flag set.
    options.progress = [](uint64_t received, uint64_t) { return received < 50000; };
    EXPECT_EQ(HttpsDownloadToFile(server_->Url("/slow"), target_, options).failedStage, HTTPS_STAGE_CANCELLED);
    EXPECT_FALSE(test_files::Exists(target_));
}

// An empty result means refused: a downgrade to http, a non-web scheme, an empty location, or any
// base that is not https. The scheme match ignores case, and a scheme-relative //host keeps https.
TEST(RedirectTargets, ResolveAgainstTheirBase)
{
    struct Case {
        const wchar_t* base;
        const wchar_t* location;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"https://a.example/x/y?q=1", L"https://b.example/z", L"https://b.example/z"},
        {L"https://a.example/x/y?q=1", L"HTTPS://b.example/z", L"HTTPS://b.example/z"},
        {L"https://a.example:8443/x/y", L"/z?k=v", L"https://a.example:8443/z?k=v"},
        {L"https://a.example/x/y?q=/1", L"z", L"https://a.example/x/z"},
        {L"https://a.example", L"z", L"https://a.example/z"},
        {L"https://a.example/x", L"//c.example/w", L"https://c.example/w"},
        {L"https://a.example/x", L"http://a.example/x", L""},
        {L"https://a.example/x", L"javascript:alert(1)", L""},
        {L"https://a.example/x", L"", L""},
        {L"http://a.example/x", L"/y", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveRedirectTarget(c.base, c.location), c.expected) << c.base << " + " << c.location;
}

TEST(FileDigests, ReleaseDigestTextsAndFileChecks)
{
    // The expected value is the SHA-256 of "abc". Checking it against Sha256OfBytes first anchors
    // the parse cases below to a known digest.
    const std::string abcHex = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    EXPECT_EQ(Sha256OfBytes("abc"), abcHex);
    struct Case {
        const char* text;
        std::string expected;
    };
    // The parser accepts the sha256: prefix in either case, with surrounding whitespace, and
    // returns lowercase hex. Another algorithm, 63 digits, 65 characters or a non-hex digit each
    // yield an empty string.
    const Case cases[] = {
        {"sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", abcHex},
        {" SHA256:BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD\n", abcHex},
        {"sha1:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", ""},
        {"sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015a", ""},
        {"sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015adz", ""},
        {"sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ag", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseSha256Digest(c.text), c.expected) << c.text;

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id in the name keeps test runs going on at the same time from sharing one file.
    std::wstring path = std::wstring(temp) + L"velmora-digest-" + std::to_wstring(GetCurrentProcessId()) + L".bin";
    ASSERT_TRUE(test_files::WriteBytes(path, "abc"));
    // A matching digest yields an open handle, and the checks below expect it to deny writing and
    // deletion while held.
    HANDLE held = OpenFileMatchingSha256(path, abcHex, false);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // Held open, the checked file cannot be changed or removed.
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                0, nullptr);
    // Opening for writing fails even when asking to share read and write, so the held handle does
    // not let others write.
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    CloseHandle(held);
    // Once the handle is closed, a wrong digest and an empty one must both yield
    // INVALID_HANDLE_VALUE.
    EXPECT_EQ(OpenFileMatchingSha256(path, Sha256OfBytes("abd"), false), INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenFileMatchingSha256(path, "", false), INVALID_HANDLE_VALUE);
    // The earlier DeleteFileW failed only because the handle was open, so this call removes the
    // temporary file.
    DeleteFileW(path.c_str());
}

}  // namespace
