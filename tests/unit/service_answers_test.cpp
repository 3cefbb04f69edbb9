// Answers in the shapes the web services really send, against loopback
// servers: the video search's pages pretty-printed as the service sends
// them and compact, with long descriptions and thumbnails between each id
// and its channel, HTML entities and JSON escapes in the titles; the
// downloader's listing lines with their escapes; the station directories'
// answers with escaped quotes and pretty-printed objects. Every field the
// user hears is written out as it must come out.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "foundation/text.h"
#include "http_test_server.h"
#include "online/endpoints.h"
#include "online/radio_fetch.h"
#include "online/radio_search.h"
#include "online/youtube_search.h"

namespace {

// The answer without the white space outside its strings.
std::string Compact(const std::string& json)
{
    std::string out;
    bool inString = false;
    for (size_t i = 0; i < json.size(); ++i) {
        char c = json[i];
        if (inString) {
            out += c;
            // A backslash copies the character after it too, so an escaped quote never ends the
            // string and the spaces inside titles are kept.
            if (c == '\\' && i + 1 < json.size())
                out += json[++i];
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
            out += c;
        } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
            out += c;
        }
    }
    return out;
}

void Replace(std::string& text, const std::string& from, const std::string& to)
{
    // The search resumes after the text just put in, so a replacement that contains the marker is
    // not replaced again and the loop ends.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The raw fields are pasted into the JSON unchanged, so they carry the service's escapes and HTML
// entities; the heard fields are what the parser must give back.
struct Video {
    const char* id;
    const char* title;        // as the service writes it
    const char* channel;      // as the service writes it
    const char* description;  // as the service writes it
    std::wstring heardTitle;
    std::wstring heardChannel;
};

// One item as the search service sends it, indented.
std::string Item(const Video& v)
{
    // A long description and three thumbnails lie between the videoId and the channelTitle, and
    // @ID also appears in each thumbnail URL, so each field has to be read from its own item.
    std::string item = R"(    {
      "kind": "youtube#searchResult",
      "etag": "q8Ykl4fJ2HsrYcT6eF0pRLo1Xn4",
      "id": {
        "kind": "youtube#video",
        "videoId": "@ID"
      },
      "snippet": {
        "publishedAt": "2023-11-02T17:00:11Z",
        "channelId": "UCx9Qm1dP0y7kRkZ3nVt8wLg",
        "title": "@TITLE",
        "description": "@DESCRIPTION",
        "thumbnails": {
          "default": {
            "url": "https://i.ytimg.example/vi/@ID/default.jpg",
            "width": 120,
            "height": 90
          },
          "medium": {
            "url": "https://i.ytimg.example/vi/@ID/mqdefault.jpg",
            "width": 320,
            "height": 180
          },
          "high": {
            "url": "https://i.ytimg.example/vi/@ID/hqdefault.jpg",
            "width": 480,
            "height": 360
          }
        },
        "channelTitle": "@CHANNEL",
        "liveBroadcastContent": "none",
        "publishTime": "2023-11-02T17:00:11Z"
      }
    })";
    // Each marker is replaced everywhere it appears, @ID in four places.
    Replace(item, "@ID", v.id);
    Replace(item, "@TITLE", v.title);
    Replace(item, "@DESCRIPTION", v.description);
    Replace(item, "@CHANNEL", v.channel);
    return item;
}

std::string SearchPage(const std::vector<Video>& videos)
{
    // The nextPageToken here is what the search must hand back as the next page.
    std::string page =
        "{\n  \"kind\": \"youtube#searchListResponse\",\n  \"etag\": \"f3Zk\",\n"
        "  \"nextPageToken\": \"CBkQAA\",\n  \"regionCode\": \"GB\",\n"
        "  \"pageInfo\": {\n    \"totalResults\": 1000000,\n    \"resultsPerPage\": 25\n  },\n"
        "  \"items\": [\n";
    // Items are joined by commas, with none after the last, so the page stays valid JSON.
    for (size_t i = 0; i < videos.size(); ++i)
        page += Item(videos[i]) + (i + 1 < videos.size() ? ",\n" : "\n");
    return page + "  ]\n}\n";
}

http_test::Route Json(const std::string& body)
{
    http_test::Route route;
    route.body = body;
    route.contentType = "application/json; charset=UTF-8";
    return route;
}

// The JSON escapes in this text stay escapes in the served body, and the same long text sits in
// two items.
const char kLongDescription[] =
    "Full album stream. Tracklist: 00:00 Intro 03:12 Harbour Lights 07:40 \\u0026 Then Some 11:05 Night "
    "Bus 15:22 Salt \\u0026 Stone 19:48 Last Ferry 24:10 Outro. Recorded live at the Old Custom House, "
    "mixed by R. Okafor. Support the band: https://band.example/shop \\u003d merch, vinyl and tickets. "
    "Lyrics and credits in the pinned comment. #live #fullalbum #folk";

}  // namespace

TEST(ServiceAnswers, VideoSearchTakesEachFieldFromItsOwnItemPrettyOrCompact)
{
    const std::vector<Video> videos = {
        {"dQw4w9WgXcQ", "Rock &amp; Roll Tonight", "The Late Show", "Live from the studio.", L"Rock & Roll Tonight",
         L"The Late Show"},
        {"kJQP7kiw5Fk", "Don&#39;t Stop &quot;Believin&#39;&quot; (Live)", "Journey Tribute Band", kLongDescription,
         L"Don't Stop \"Believin'\" (Live)", L"Journey Tribute Band"},
        {"9bZkp7q19f0", "Cooking with Dad \\ud83d\\udc68\\u200d\\ud83c\\udf73 Pancakes", "Family Kitchen \\u0026 Co",
         kLongDescription, L"Cooking with Dad \U0001F468\u200d\U0001F373 Pancakes", L"Family Kitchen & Co"},
        {"3JZ_D3ELwOQ", "Caf\\u00e9 Jazz \\u2013 3 Hours", "Caf\\u00e9 Music BGM channel",
         "Relaxing \\\"caf\\u00e9\\\" jazz\\nfor work \\u0026 study", L"Caf\u00e9 Jazz \u2013 3 Hours",
         L"Caf\u00e9 Music BGM channel"},
        {"L_jWHffIx5E", "Smash &lt;3 &amp;amp; friends", "Mouth \\\"Official\\\"", "", L"Smash <3 &amp; friends",
         L"Mouth \"Official\""},
    };
    http_test::Server server;
    ASSERT_TRUE(server.Ready());
    // The API base points at the loopback server, so the search request reaches the routes added
    // below.
    SetEndpointBase(ENDPOINT_YOUTUBE_API, server.Url(""));
    std::string pretty = SearchPage(videos);
    // The same page is served pretty-printed and then compact; the compact copy is shorter, which
    // is how the trace label tells the runs apart.
    for (const std::string& body : {pretty, Compact(pretty)}) {
        SCOPED_TRACE(body.size() == pretty.size() ? "pretty-printed" : "compact");
        server.Add("/youtube/v3/search", Json(body));
        std::vector<YouTubeResult> results;
        std::wstring next;
        // The results and the next page token come back through the two pointers.
        ASSERT_TRUE(SearchYouTubeDataApi(L"music", &results, &next, L"", L"KEY", nullptr));
        ASSERT_EQ(results.size(), videos.size());
        for (size_t i = 0; i < videos.size(); ++i) {
            // Ids are compared as UTF-8 against the raw ids, which need no decoding.
            EXPECT_EQ(WideToUtf8(results[i].videoId), videos[i].id) << i;
            EXPECT_EQ(results[i].title, videos[i].heardTitle) << i;
            EXPECT_EQ(results[i].channel, videos[i].heardChannel) << i;
        }
        EXPECT_EQ(next, L"CBkQAA");
    }
}

TEST(ServiceAnswers, DownloaderListingLinesHaveTheirEscapesDecoded)
{
    // --flat-playlist --dump-json writes every character outside ASCII as
    // an escape, and a duration as a number.
    std::wstring output =
        L"{\"_type\": \"url\", \"ie_key\": \"Youtube\", \"id\": \"9bZkp7q19f0\", \"url\": "
        L"\"https://www.youtube.example/watch?v=9bZkp7q19f0\", \"title\": \"Cooking with Dad "
        L"\\ud83d\\udc68\\u200d\\ud83c\\udf73 \\\"Pancakes\\\"\", \"description\": null, \"duration\": 623.0, "
        L"\"channel_id\": \"UCx9Qm1dP0y7kRkZ3nVt8wLg\", \"channel\": \"Family Kitchen \\u0026 Co\", "
        L"\"thumbnails\": [{\"url\": \"https://i.ytimg.example/vi/9bZkp7q19f0/hq720.jpg\", \"height\": 202}], "
        L"\"duration_string\": \"10:23\"}\n"
        L"{\"_type\": \"url\", \"id\": \"3JZ_D3ELwOQ\", \"title\": \"Caf\\u00e9 Jazz \\u2013 3 Hours\", "
        L"\"duration\": 10800.0, \"channel\": \"Caf\\u00e9 Music\"}\n";
    // Each line of the listing is one JSON object and gives one result.
    std::vector<YouTubeResult> results;
    ParseYtdlpListing(output, &results);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].title, L"Cooking with Dad \U0001F468\u200d\U0001F373 \"Pancakes\"");
    EXPECT_EQ(results[0].channel, L"Family Kitchen & Co");
    // duration_string fills duration as it stands; a numeric duration alone gives empty text, as
    // the second line shows.
    EXPECT_EQ(results[0].duration, L"10:23");
    EXPECT_EQ(results[1].title, L"Caf\u00e9 Jazz \u2013 3 Hours");
    EXPECT_EQ(results[1].channel, L"Caf\u00e9 Music");
    EXPECT_EQ(results[1].duration, L"");  // a number, not a duration text
}

TEST(ServiceAnswers, StationDirectoriesNamesDecodedAndTheirAnswersPrettyOrNot)
{
    http_test::Server server;
    ASSERT_TRUE(server.Ready());
    // Both directories point at one server; their paths differ, so each search hits only its own
    // route.
    for (Endpoint e : {ENDPOINT_RADIO_DIRECTORY, ENDPOINT_IHEART})
        SetEndpointBase(e, server.Url(""));
    // Limits go back to a default-constructed RadioFetchLimits before the searches.
    SetRadioFetchLimits(RadioFetchLimits());
    // The first station has escaped quotes and slashes and both URLs. The second lacks most
    // fields, has an empty url_resolved and puts spaces around a colon.
    server.Add(
        "/json/stations/search",
        Json(
            R"([{"changeuuid":"5a1f","stationuuid":"96062a7b","serveruuid":null,"name":"Radio \"Paradise\" \u2013 Main Mix",)"
            R"("url":"http:\/\/stream.paradise.example\/mp3-192","url_resolved":"https:\/\/stream.paradise.example\/mp3-192",)"
            R"("homepage":"https://paradise.example/","favicon":"","tags":"eclectic,rock,\"world\"",)"
            R"("country":"The United States Of America","countrycode":"US","state":"California","language":"english",)"
            R"("votes":42,"codec":"MP3","bitrate":192,"hls":0,"lastcheckok":1},)"
            R"({"name":"Caf\u00e9 del Mar","url":"https://stream.cafe.example/live","url_resolved":"",)"
            R"("country":"Spain","bitrate" : 128}])"));
    std::vector<StationSearchResult> stations;
    ASSERT_TRUE(SearchRadioBrowser(L"paradise", L"", stations));
    ASSERT_EQ(stations.size(), 2u);
    EXPECT_EQ(stations[0].name, L"Radio \"Paradise\" \u2013 Main Mix");
    // The url_resolved value is taken when present, while the second station, whose url_resolved
    // is empty, keeps its url.
    EXPECT_EQ(stations[0].url, L"https://stream.paradise.example/mp3-192");
    // The location is the country alone for this directory.
    EXPECT_EQ(stations[0].location, L"The United States Of America");
    EXPECT_EQ(stations[0].bitrate, 192);
    EXPECT_EQ(stations[1].name, L"Caf\u00e9 del Mar");
    EXPECT_EQ(stations[1].url, L"https://stream.cafe.example/live");
    EXPECT_EQ(stations[1].bitrate, 128);

    // This directory's answer is pretty-printed with spaces around each colon, and its description
    // holds escaped quotes.
    server.Add("/api/v2/content/liveStations", Json(R"({
  "total": 1,
  "hits": [
    {
      "id" : 1469,
      "name" : "Z100",
      "description" : "New York's #1 Hit Music Station \u2013 \"Z100\"",
      "callLetters" : "WHTZ-FM",
      "city" : "New York",
      "state" : "NY",
      "logo" : "https://i.iheart.example/logo.png"
    }
  ]
})"));
    ASSERT_TRUE(SearchIHeart(L"z100", stations));
    ASSERT_EQ(stations.size(), 1u);
    // The name joins callLetters and name with a dash, the numeric id becomes text, and the
    // location joins city and state.
    EXPECT_EQ(stations[0].name, L"WHTZ-FM - Z100");
    EXPECT_EQ(stations[0].stationId, L"1469");
    EXPECT_EQ(stations[0].location, L"New York, NY");
}
