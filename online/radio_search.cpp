#include "online/radio_search.h"

#include <cstdlib>

#include "online/endpoints.h"
#include "online/feeds/feed_text.h"
#include "online/feeds/json_text.h"
#include "online/radio_fetch.h"
#include "online/radio_scan.h"

const wchar_t kIHeartAcceptHeader[] = L"Accept: application/json\r\n";

namespace {

// Every occurrence of `from` replaced, again and again until none is left
// (a doubly encoded "&amp;amp;" becomes "&").
void ReplaceUntilGone(std::wstring& text, const std::wstring& from, const std::wstring& to)
{
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from))
        text.replace(at, from.size(), to);
}

// The quoted marker "name" in the text.
size_t FindMarker(const std::wstring& text, const wchar_t* name, size_t from = 0)
{
    return text.find(std::wstring(L"\"") + name + L"\"", from);
}

// The text of the station array of an iHeartRadio answer, from its "[" to
// the matching "]" (or the end of the answer); "" when there is none.
std::wstring IHeartStationArray(const std::wstring& answer)
{
    size_t open = std::wstring::npos;
    size_t hits = FindMarker(answer, L"hits");
    if (hits != std::wstring::npos)
        open = answer.find(L'[', hits);
    size_t stations = FindMarker(answer, L"stations");
    if (open == std::wstring::npos && stations != std::wstring::npos) {
        size_t results = FindMarker(answer, L"results", stations);
        if (results != std::wstring::npos)
            open = answer.find(L'[', results);
        if (open == std::wstring::npos)
            open = answer.find(L'[', stations);
    }
    if (open == std::wstring::npos)
        return std::wstring();
    size_t end = feeds::JsonValueEnd(answer, open);
    return answer.substr(open, end == feeds::kJsonNone ? std::wstring::npos : end - open);
}

// Calls visit with the text of every complete object in json.
template <typename Visit>
void ForEachJsonObject(const std::wstring& json, Visit visit)
{
    size_t from = 0;
    while (auto span = ScanJsonObject(json, from)) {
        visit(json.substr(span->first, span->last - span->first + 1));
        from = span->last + 1;
    }
}

}  // namespace

bool SearchRadioBrowser(const std::wstring& name, const std::wstring& country,
                        std::vector<StationSearchResult>& results)
{
    results.clear();
    std::wstring query = L"/json/stations/search?limit=100&hidebroken=true";
    if (!name.empty())
        query += L"&name=" + UrlEncodeQuery(name);
    if (!country.empty()) {
        query += L"&country=" + UrlEncodeQuery(country);
        // A country alone lists its most listened stations first.
        if (name.empty())
            query += L"&order=clickcount&reverse=true";
    }
    std::wstring answer = FetchUrlText(EndpointUrl(ENDPOINT_RADIO_DIRECTORY, query));
    ForEachJsonObject(answer, [&](const std::wstring& object) {
        StationSearchResult r;
        r.name = ExtractJsonString(object, L"name");
        r.url = ExtractJsonString(object, L"url_resolved");
        if (r.url.empty())
            r.url = ExtractJsonString(object, L"url");
        r.location = ExtractJsonString(object, L"country");
        r.bitrate = ExtractJsonInt(object, L"bitrate");
        r.source = STATION_SOURCE_RADIO_BROWSER;
        if (!r.name.empty() && !r.url.empty())
            results.push_back(std::move(r));
    });
    return !results.empty();
}

bool SearchTuneIn(const std::wstring& query, std::vector<StationSearchResult>& results)
{
    results.clear();
    std::wstring answer = FetchUrlText(EndpointUrl(ENDPOINT_TUNEIN, L"/Search.ashx?query=" + UrlEncodeQuery(query)));
    size_t from = 0;
    for (;;) {
        size_t start = answer.find(L"<outline", from);
        if (start == std::wstring::npos)
            break;
        size_t end = answer.find(L"/>", start);
        if (end == std::wstring::npos)
            end = answer.find(L"</outline>", start);
        if (end == std::wstring::npos)
            break;
        // An outline that holds others reaches to the end of its first
        // child; the walk goes on inside it.
        std::wstring element = answer.substr(start, end + 2 - start);
        from = end + 1;
        if (element.find(L"type=\"audio\"") == std::wstring::npos)
            continue;
        StationSearchResult r;
        r.name = ExtractXmlAttribute(element, L"text");
        r.url = ExtractXmlAttribute(element, L"URL");
        r.location = ExtractXmlAttribute(element, L"subtext");
        std::wstring bitrate = ExtractXmlAttribute(element, L"bitrate");
        r.bitrate = bitrate.empty() ? 0 : _wtoi(bitrate.c_str());
        r.source = STATION_SOURCE_TUNEIN;
        // The directory writes XML: its references stand for characters in
        // the name and place the user hears and in the link fetched next
        // ("...Tune.ashx?id=s1&amp;formats=mp3"). A doubly encoded
        // ampersand in a name is one ampersand too.
        ReplaceUntilGone(r.name, L"&amp;", L"&");
        r.name = feeds::DecodeXmlReferences(r.name);
        r.url = feeds::DecodeXmlReferences(r.url);
        r.location = feeds::DecodeXmlReferences(r.location);
        if (!r.name.empty() && !r.url.empty())
            results.push_back(std::move(r));
    }
    return !results.empty();
}

bool SearchIHeart(const std::wstring& query, std::vector<StationSearchResult>& results)
{
    results.clear();
    std::wstring encoded = UrlEncodeQuery(query);
    std::wstring answer = FetchUrlText(
        EndpointUrl(ENDPOINT_IHEART, L"/api/v2/content/liveStations?countryCode=US&limit=20&q=" + encoded),
        kIHeartAcceptHeader);
    if (answer.empty() || FindMarker(answer, L"hits") == std::wstring::npos)
        answer = FetchUrlText(
            EndpointUrl(ENDPOINT_IHEART, L"/api/v3/search/all?keywords=" + encoded + L"&startIndex=0&maxRows=20"),
            kIHeartAcceptHeader);
    ForEachJsonObject(IHeartStationArray(answer), [&](const std::wstring& object) {
        StationSearchResult r;
        r.name = ExtractJsonString(object, L"name");
        if (r.name.empty())
            r.name = ExtractJsonString(object, L"description");
        r.stationId = ExtractJsonValue(object, L"id");
        r.location = ExtractJsonString(object, L"city");
        std::wstring state = ExtractJsonString(object, L"state");
        if (!state.empty())
            r.location += (r.location.empty() ? L"" : L", ") + state;
        std::wstring callLetters = ExtractJsonString(object, L"callLetters");
        if (!callLetters.empty() && r.name.find(callLetters) == std::wstring::npos)
            r.name = callLetters + L" - " + r.name;
        r.source = STATION_SOURCE_IHEART;
        if (!r.name.empty() && !r.stationId.empty())
            results.push_back(std::move(r));
    });
    return !results.empty();
}
