// The radio's network side against loopback servers: the text fetch and its
// limits (silent, dripping and endless servers), the three directory
// searches with the exact requests they send and the stations they keep,
// and the stream resolution with its fetches counted on the server.
#include "http_test_server.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "online/endpoints.h"
#include "online/radio_fetch.h"
#include "online/radio_search.h"
#include "online/radio_streams.h"
#include "foundation/text.h"

namespace {

using http_test::Raw;
using http_test::Route;

// The head's header lines with this name (case as sent), in order.
std::vector<std::string> HeaderValues(const std::string& head, const std::string& name)
{
    std::vector<std::string> values;
    size_t at = 0;
    while ((at = head.find("\r\n" + name + ": ", at)) != std::string::npos) {
        at += name.size() + 4;
        values.push_back(head.substr(at, head.find("\r\n", at) - at));
    }
    return values;
}

Route Text(const std::string& body, const char* type = "application/json")
{
    Route route;
    route.body = body;
    route.contentType = type;
    return route;
}

std::string Stations(const std::vector<StationSearchResult>& results)
{
    std::string text;
    for (const StationSearchResult& r : results)
        text += WideToUtf8(r.name) + "|" + WideToUtf8(r.url) + "|" + WideToUtf8(r.stationId) + "|" +
                WideToUtf8(r.location) + "|" + std::to_string(r.bitrate) + "|" + std::to_string(r.source) + ";";
    return text;
}

std::string Choices(const std::vector<StreamChoice>& choices)
{
    std::string text;
    for (const StreamChoice& c : choices)
        text += WideToUtf8(c.label) + "=" + WideToUtf8(c.url) + ";";
    return text;
}

class RadioNetwork : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.Ready());
        base_ = server_.Url("");
        for (Endpoint e : {ENDPOINT_RADIO_DIRECTORY, ENDPOINT_TUNEIN, ENDPOINT_IHEART})
            SetEndpointBase(e, base_);
        SetRadioFetchLimits(RadioFetchLimits());
    }
    void TearDown() override { SetRadioFetchLimits(RadioFetchLimits()); }

    std::string Url(const std::string& path) { return WideToUtf8(server_.Url(path)); }
    std::vector<std::string> Targets(const std::string& path) { return server_.Targets(path); }

    http_test::Server server_;
    std::wstring base_;
};

}  // namespace

TEST_F(RadioNetwork, FetchReturnsTheBodyAsTextWhateverTheStatus)
{
    server_.Add("/empty", Text(""));
    server_.Add("/utf8", Text("caf\xC3\xA9 \xE2\x82\xAC"));
    server_.Add("/zero", Text(std::string("before\0after", 12)));
    server_.Add("/missing", Raw([](http_test::Sockets& ws, SOCKET client, const std::string&, const auto&) {
                    ws.SendAll(client,
                               "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<html>Not here</html>");
                }));
    server_.Add("/cut", Raw([](http_test::Sockets& ws, SOCKET client, const std::string&, const auto&) {
                    ws.SendAll(client,
                               "HTTP/1.0 200 OK\r\nContent-Length: 500\r\n\r\n[playlist]\nFile1=http://s/one\n");
                }));

    EXPECT_EQ(FetchUrlText(server_.Url("/empty")), L"");
    EXPECT_EQ(FetchUrlText(server_.Url("/utf8")), L"caf\u00e9 \u20ac");
    EXPECT_EQ(FetchUrlText(server_.Url("/zero")), L"before");
    EXPECT_EQ(FetchUrlText(server_.Url("/missing")), L"<html>Not here</html>");
    // A body the server cut short keeps what arrived.
    EXPECT_EQ(FetchUrlText(server_.Url("/cut")), L"[playlist]\nFile1=http://s/one\n");
    // The scheme is recognised in capitals.
    std::wstring upper = server_.Url("/utf8");
    upper.replace(0, 4, L"HTTP");
    EXPECT_EQ(FetchUrlText(upper), L"caf\u00e9 \u20ac");
    EXPECT_EQ(FetchUrlText(L"ftp://127.0.0.1/x"), L"");
    EXPECT_EQ(FetchUrlText(server_.ClosedPortUrl("/x")), L"");

    // What goes out: our agent, any type accepted unless the caller asks
    // for one (WinINet lets the caller's Accept line stand for both), the
    // caller's lines, nothing from a cache.
    FetchUrlText(server_.Url("/utf8"));
    EXPECT_EQ(HeaderValues(server_.Requests("/utf8").back(), "Accept"), (std::vector<std::string>{"*/*"}));
    FetchUrlText(server_.Url("/utf8"), L"Accept: application/json\r\nX-Extra: 1\r\n");
    std::string head = server_.Requests("/utf8").back();
    EXPECT_EQ(HeaderValues(head, "User-Agent"), (std::vector<std::string>{"Velmora/1.0"}));
    EXPECT_EQ(HeaderValues(head, "Accept").back(), "application/json");
    EXPECT_EQ(HeaderValues(head, "X-Extra"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(server_.Requests("/utf8").size(), 4u);
}

TEST_F(RadioNetwork, HostileServersCannotHoldAFetch)
{
    // Silent after the request; a byte at a time for ever; an endless body
    // as fast as it goes; a live stream at its own pace.
    auto waitForStop = [](const std::atomic<bool>& stop) {
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    server_.Add("/silent", Raw([&](http_test::Sockets&, SOCKET, const std::string&, const std::atomic<bool>& stop) {
                    waitForStop(stop);
                }));
    server_.Add("/drip", Raw([](http_test::Sockets& ws, SOCKET client, const std::string&, const auto& stop) {
                    if (!ws.SendAll(client, "HTTP/1.0 200 OK\r\nContent-Type: audio/x-scpls\r\n\r\n"))
                        return;
                    while (!stop && ws.SendAll(client, "["))
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }));
    server_.Add("/flood", Raw([](http_test::Sockets& ws, SOCKET client, const std::string&, const auto& stop) {
                    std::string block(65536, 'x');
                    if (ws.SendAll(client, "HTTP/1.0 200 OK\r\n\r\n[playlist]\nFile1=http://s/one\n"))
                        while (!stop && ws.SendAll(client, block)) {
                        }
                }));
    // A playlist's start, then nothing: the wait for more runs out, and
    // half an answer is not taken for a whole one.
    server_.Add("/stall", Raw([&](http_test::Sockets& ws, SOCKET client, const std::string&, const auto& stop) {
                    if (ws.SendAll(client, "HTTP/1.0 200 OK\r\n\r\n[playlist]\nFile1=http://s/one\n"))
                        waitForStop(stop);
                }));
    Route live;
    live.body = std::string(4096, '\xFF');
    live.withLength = false;
    live.endless = true;
    server_.Add("/live.pls", live);

    // Limits far below the real ones, so the test is quick.
    RadioFetchLimits limits;
    limits.receiveTimeoutMs = 1000;
    limits.requestTimeoutMs = 1500;
    limits.maxBodyBytes = 256 * 1024;
    SetRadioFetchLimits(limits);
    for (const char* path : {"/silent", "/drip", "/stall", "/flood", "/live.pls"})
        EXPECT_EQ(FetchUrlText(server_.Url(path)), L"") << path;
    // A playlist link that serves a live stream leads nowhere, and a
    // community-directory station keeps its own URL for playback to judge.
    StationSearchResult station;
    station.url = server_.Url("/live.pls");
    EXPECT_EQ(ResolveStationStream(station), server_.Url("/live.pls"));
}

TEST_F(RadioNetwork, OneBudgetBoundsAllTheFetchesOfAnAction)
{
    server_.Add("/silent", Raw([](http_test::Sockets&, SOCKET, const std::string&, const std::atomic<bool>& stop) {
                    while (!stop)
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }));
    server_.Add("/ok", Text("fine"));
    {
        RadioFetchBudget budget(500);
        EXPECT_EQ(FetchUrlText(server_.Url("/silent")), L"");
        // Spent: the next fetch does not even go out.
        EXPECT_EQ(FetchUrlText(server_.Url("/ok")), L"");
        EXPECT_TRUE(server_.Requests("/ok").empty());
        {
            RadioFetchBudget inner(60000);  // never outlasts the outer one
            EXPECT_EQ(FetchUrlText(server_.Url("/ok")), L"");
        }
    }
    EXPECT_EQ(FetchUrlText(server_.Url("/ok")), L"fine");
}

TEST_F(RadioNetwork, CommunityDirectorySearch)
{
    server_.Add("/json/stations/search",
                Text("[{\"name\":\"Jazz One\",\"url\":\"http://j/raw\",\"url_resolved\":\"http://j/one\","
                     "\"country\":\"Germany\",\"bitrate\":128},"
                     "{\"name\":\"Jazz Two\",\"url\":\"http://j/two\",\"url_resolved\":\"\",\"country\":\"\","
                     "\"bitrate\":0},"
                     "{\"name\":\"No Stream\",\"url\":\"\",\"url_resolved\":\"\"},"
                     "{\"name\":\"\",\"url\":\"http://j/nameless\"},"
                     "{\"name\":\"Cut"));
    std::vector<StationSearchResult> results(3);
    EXPECT_TRUE(SearchRadioBrowser(L"jazz", L"", results));
    EXPECT_EQ(Stations(results), "Jazz One|http://j/one||Germany|128|0;Jazz Two|http://j/two|||0|0;");
    SearchRadioBrowser(L"", L"Germany", results);
    SearchRadioBrowser(L"rock & roll", L"C\u00f4te d'Ivoire", results);
    EXPECT_EQ(Targets("/json/stations/search"),
              (std::vector<std::string>{
                  "/json/stations/search?limit=100&hidebroken=true&name=jazz",
                  "/json/stations/search?limit=100&hidebroken=true&country=Germany&order=clickcount&reverse=true",
                  "/json/stations/search?limit=100&hidebroken=true&name=rock+%26+roll&country=C%C3%B4te+d%27Ivoire",
              }));

    server_.Add("/json/stations/search", Text("<html>Service Unavailable</html>", "text/html"));
    EXPECT_FALSE(SearchRadioBrowser(L"jazz", L"", results));
    EXPECT_TRUE(results.empty());
    SetEndpointBase(ENDPOINT_RADIO_DIRECTORY, server_.ClosedPortUrl(""));
    results.resize(2);
    EXPECT_FALSE(SearchRadioBrowser(L"jazz", L"", results));
    EXPECT_TRUE(results.empty());
}

TEST_F(RadioNetwork, OpmlDirectorySearch)
{
    server_.Add("/Search.ashx",
                Text("<?xml version=\"1.0\"?><opml><body>"
                     "<outline type=\"link\" text=\"Jazz stations\" URL=\"http://t/browse\"/>"
                     "<outline type=\"audio\" text=\"Rock &amp;amp; Roll &apos;n&apos; &quot;Blues&quot; caf&#233;\" "
                     "URL=\"http://t/Tune.ashx?id=s1&amp;formats=mp3\" bitrate=\"128\" "
                     "subtext=\"Paris &amp; more &lt;3\"/>"
                     "<outline type=\"audio\" text=\"No Rate\" URL=\"http://t/Tune.ashx?id=s2\"/>"
                     "<outline type=\"audio\" text=\"No Link\"/>"
                     "<outline text=\"Group\" type=\"link\">"
                     "<outline type=\"audio\" text=\"Child\" URL=\"http://t/child\" bitrate=\"64\"/>"
                     "<outline type=\"audio\" text=\"Second Child\" URL=\"http://t/second\"/></outline>"
                     "</body></opml>",
                     "text/xml"));
    std::vector<StationSearchResult> results;
    EXPECT_TRUE(SearchTuneIn(L"jazz & blues", results));
    // A station inside a group is named by its own text; the group, a
    // link, is none.
    EXPECT_EQ(Stations(results),
              "Rock & Roll 'n' \"Blues\" caf\xC3\xA9|http://t/Tune.ashx?id=s1&formats=mp3||Paris & more <3|128|1;"
              "No Rate|http://t/Tune.ashx?id=s2|||0|1;"
              "Child|http://t/child|||64|1;"
              "Second Child|http://t/second|||0|1;");
    EXPECT_EQ(Targets("/Search.ashx"), (std::vector<std::string>{"/Search.ashx?query=jazz+%26+blues"}));

    server_.Add("/Search.ashx", Text("<opml><body></body></opml>", "text/xml"));
    EXPECT_FALSE(SearchTuneIn(L"jazz", results));
    EXPECT_TRUE(results.empty());
}

TEST_F(RadioNetwork, IHeartSearchAndItsFallback)
{
    const std::string hits =
        "{\"hits\":[{\"id\":101,\"name\":\"WXYZ-FM\",\"callLetters\":\"WXYZ\",\"city\":\"Boston\",\"state\":\"MA\"},"
        "{\"id\":\"s102\",\"name\":\"Hits 101\",\"callLetters\":\"WABC\",\"city\":\"New York\"},"
        "{\"id\":103,\"description\":\"Described\",\"state\":\"TX\"},"
        "{\"id\":104,\"name\":\"Nowhere\",\"logo\":{\"name\":\"logo\"}},"
        "{\"name\":\"No Identifier\"}],\"total\":5}";
    server_.Add("/api/v2/content/liveStations", Text(hits));
    std::vector<StationSearchResult> results;
    EXPECT_TRUE(SearchIHeart(L"hits", results));
    EXPECT_EQ(Stations(results),
              "WXYZ-FM||101|Boston, MA|0|2;"
              "WABC - Hits 101||s102|New York|0|2;"
              "Described||103|TX|0|2;"
              "Nowhere||104||0|2;");
    EXPECT_EQ(Targets("/api/v2/content/liveStations"),
              (std::vector<std::string>{"/api/v2/content/liveStations?countryCode=US&limit=20&q=hits"}));
    EXPECT_TRUE(Targets("/api/v3/search/all").empty());
    std::string head = server_.Requests("/api/v2/content/liveStations").back();
    EXPECT_EQ(HeaderValues(head, "Accept").back(), "application/json");

    // No "hits" in the first answer: the second endpoint, whose station
    // array sits under stations and results.
    server_.Add("/api/v2/content/liveStations", Text("{\"error\":\"gone\"}"));
    server_.Add("/api/v3/search/all",
                Text("{\"stations\":{\"count\":1},\"results\":[{\"id\":7,\"name\":\"Second\",\"city\":\"Austin\"}]}"));
    EXPECT_TRUE(SearchIHeart(L"rock & roll", results));
    EXPECT_EQ(Stations(results), "Second||7|Austin|0|2;");
    EXPECT_EQ(Targets("/api/v3/search/all"),
              (std::vector<std::string>{"/api/v3/search/all?keywords=rock+%26+roll&startIndex=0&maxRows=20"}));

    // Stations without results, a marker without an array, and an array
    // cut off: what can be read is read.
    struct Case {
        const char* answer;
        const char* stations;
    };
    const Case cases[] = {
        {"{\"stations\":[{\"id\":8,\"name\":\"Plain\"}]}", "Plain||8||0|2;"},
        {"{\"stations\":\"none\",\"results\":\"none\"}", ""},
        {"{\"stations\":[{\"id\":9,\"name\":\"Cut]\"},{\"id\":10,\"name\":\"Open", "Cut]||9||0|2;"},
        {"", ""},
    };
    for (const Case& c : cases) {
        server_.Add("/api/v3/search/all", Text(c.answer));
        SearchIHeart(L"x", results);
        EXPECT_EQ(Stations(results), c.stations) << c.answer;
    }
    // The second answer is used even when it is empty.
    EXPECT_FALSE(SearchIHeart(L"x", results));
}

TEST_F(RadioNetwork, PlaylistsAreUnwrappedAtMostThreeFetchesDeep)
{
    server_.Add("/a.pls", Text("[playlist]\nFile1=" + Url("/b.m3u") + "\n", "audio/x-scpls"));
    server_.Add("/b.m3u", Text("#EXTM3U\n" + Url("/c.pls") + "\n", "audio/x-mpegurl"));
    server_.Add("/c.pls", Text("[playlist]\nFile1=" + Url("/d.m3u") + "\n", "audio/x-scpls"));
    server_.Add("/d.m3u", Text(Url("/stream") + "\n", "audio/x-mpegurl"));
    EXPECT_EQ(UnwrapPlaylistUrl(server_.Url("/a.pls")), server_.Url("/d.m3u"));
    EXPECT_EQ(server_.Requests("/a.pls").size() + server_.Requests("/b.m3u").size() + server_.Requests("/c.pls").size(),
              3u);
    EXPECT_TRUE(server_.Requests("/d.m3u").empty());
    EXPECT_EQ(UnwrapPlaylistUrl(server_.Url("/c.pls")), server_.Url("/stream"));

    // A level that leads nowhere ends it all: the URL found before is not
    // handed back in its place.
    server_.Add("/e.pls", Text("[playlist]\nFile1=" + Url("/empty.m3u") + "\n"));
    server_.Add("/empty.m3u", Text("#EXTM3U\n"));
    EXPECT_EQ(UnwrapPlaylistUrl(server_.Url("/e.pls")), L"");

    // An HLS list names its variants absolutely, or relatively.
    server_.Add("/live.m3u8", Text("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n" + Url("/hi.aac") + "\n"));
    server_.Add("/rel.m3u8", Text("#EXTM3U\n#EXTINF:10,\nsegment1.aac\n"));
    StationSearchResult community;
    community.url = server_.Url("/live.m3u8");
    EXPECT_EQ(ResolveStationStream(community), server_.Url("/hi.aac"));
    community.url = server_.Url("/rel.m3u8");
    EXPECT_EQ(ResolveStationStream(community), server_.Url("/rel.m3u8"));
    // A plain stream is handed on without a fetch.
    community.url = server_.Url("/plain.mp3");
    EXPECT_EQ(ResolveStationStream(community), server_.Url("/plain.mp3"));
    EXPECT_TRUE(server_.Requests("/plain.mp3").empty());
}

TEST_F(RadioNetwork, TuneInStreamsWithoutPlaylistLinksOrRepeats)
{
    server_.Add("/Tune.ashx", Text(Url("/s1") + "\n" + Url("/s2") + "\n" + Url("/s1") + "\n" + Url("/x.pls") + "\n",
                                   "audio/x-mpegurl"));
    EXPECT_EQ(Choices(ListTuneInStreams(server_.Url("/Tune.ashx?id=s1"))),
              "Stream 1=" + Url("/s1") + ";Stream 2=" + Url("/s2") + ";");

    // A link that answers with one playlist link: that playlist's streams.
    server_.Add("/one.ashx", Text(Url("/inner.pls") + "\n"));
    server_.Add("/inner.pls", Text("[playlist]\nFile1=" + Url("/hi") + "\nTitle1=High\nFile2=" + Url("/lo") +
                                   "\nTitle2=Low\nFile3=" + Url("/hi") + "\n"));
    EXPECT_EQ(Choices(ListTuneInStreams(server_.Url("/one.ashx"))), "High=" + Url("/hi") + ";Low=" + Url("/lo") + ";");

    // Only playlist links, more than one: nothing to offer.
    server_.Add("/two.ashx", Text(Url("/a.pls") + "\n" + Url("/b.pls") + "\n"));
    EXPECT_EQ(Choices(ListTuneInStreams(server_.Url("/two.ashx"))), "");
    EXPECT_TRUE(server_.Requests("/a.pls").empty());
    EXPECT_EQ(Choices(ListTuneInStreams(server_.Url("/nothing"))), "");
}

TEST_F(RadioNetwork, IHeartStationDetails)
{
    const std::string details =
        "{\"hits\":[{\"id\":5,\"name\":\"Five\",\"streams\":{"
        "\"shoutcast_stream\":\"" +
        Url("/sc") + "\",\"secure_shoutcast_stream\":\"" + Url("/sc") +
        "\","
        "\"pls_stream\":\"" +
        Url("/five.pls") + "\",\"hls_stream\":\"" + Url("/five.m3u8") +
        "\","
        "\"stw_stream\":\"\",\"secure_hls_stream\":\"" +
        Url("/secure-hls") + "\"}}]}";
    server_.Add("/api/v2/content/liveStations/5", Text(details));
    server_.Add("/five.pls", Text("[playlist]\nFile1=" + Url("/from-pls") + "\n"));
    EXPECT_EQ(Choices(ListIHeartStreams(L"5")), "Shoutcast=" + Url("/sc") + ";PLS=" + Url("/five.pls") + ";HLS=" +
                                                    Url("/five.m3u8") + ";HLS (Secure)=" + Url("/secure-hls") + ";");
    std::string head = server_.Requests("/api/v2/content/liveStations/5").back();
    EXPECT_EQ(HeaderValues(head, "Accept").back(), "application/json");

    // Playlist choices are unwrapped where they lead somewhere and keep
    // their label; the HLS list that leads nowhere stays as it is.
    StationSearchResult station;
    station.source = STATION_SOURCE_IHEART;
    station.stationId = L"5";
    EXPECT_EQ(Choices(ListStationStreams(station)), "Shoutcast=" + Url("/sc") + ";PLS=" + Url("/from-pls") +
                                                        ";HLS=" + Url("/five.m3u8") +
                                                        ";HLS (Secure)=" + Url("/secure-hls") + ";");

    // An identifier from an answer can only name one station's details.
    ListIHeartStreams(L"12 34/../../admin?x=1#y");
    EXPECT_EQ(Targets("/api/v2/content/liveStations/12%2034%2F%2E%2E%2F%2E%2E%2Fadmin%3Fx%3D1%23y"),
              (std::vector<std::string>{"/api/v2/content/liveStations/12%2034%2F%2E%2E%2F%2E%2E%2Fadmin%3Fx%3D1%23y"}));
    EXPECT_TRUE(server_.Requests("/admin").empty());

    server_.Add("/api/v2/content/liveStations/6", Text("{\"hits\":[{\"id\":6,\"name\":\"No streams\"}]}"));
    server_.Add("/api/v2/content/liveStations/7", Text("\"streams\""));
    EXPECT_EQ(Choices(ListIHeartStreams(L"6")), "");
    EXPECT_EQ(Choices(ListIHeartStreams(L"7")), "");
}
