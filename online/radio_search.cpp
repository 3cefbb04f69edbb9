/*
 * Sends the searches of the three station directories, each emptying the caller's vector and
 * filling it with the stations the matching answer reader keeps, so true means at least one
 * station. The community search combines the name and country filters, and the iHeartRadio search
 * falls back from its live-stations endpoint to its general search.
 */
#include "online/radio_search.h"

#include "online/endpoints.h"
#include "online/radio_fetch.h"
#include "online/radio_scan.h"

const wchar_t kIHeartAcceptHeader[] = L"Accept: application/json\r\n";

bool SearchRadioBrowser(const std::wstring& name, const std::wstring& country,
                        std::vector<StationSearchResult>& results)
{
    results.clear();
    // The fixed part of every community query: at most 100 stations, with hidebroken=true; the
    // name and country follow as encoded parameters.
    std::wstring query = L"/json/stations/search?limit=100&hidebroken=true";
    if (!name.empty())
        query += L"&name=" + UrlEncodeQuery(name);
    if (!country.empty()) {
        query += L"&country=" + UrlEncodeQuery(country);
        // A country alone lists its most listened stations first.
        if (name.empty())
            query += L"&order=clickcount&reverse=true";
    }
    results = feeds::ReadRadioBrowserAnswer(FetchUrlText(EndpointUrl(ENDPOINT_RADIO_DIRECTORY, query)));
    return !results.empty();
}

bool SearchTuneIn(const std::wstring& query, std::vector<StationSearchResult>& results)
{
    results.clear();
    results = feeds::ReadTuneInAnswer(
        FetchUrlText(EndpointUrl(ENDPOINT_TUNEIN, L"/Search.ashx?query=" + UrlEncodeQuery(query))));
    return !results.empty();
}

bool SearchIHeart(const std::wstring& query, std::vector<StationSearchResult>& results)
{
    results.clear();
    std::wstring encoded = UrlEncodeQuery(query);
    std::wstring answer = FetchUrlText(
        EndpointUrl(ENDPOINT_IHEART, L"/api/v2/content/liveStations?countryCode=US&limit=20&q=" + encoded),
        kIHeartAcceptHeader);
    // A failed fetch (an empty answer) or an answer without hits sends the second request, and its
    // answer is read even when it is empty too.
    if (answer.empty() || !feeds::HasIHeartHits(answer))
        answer = FetchUrlText(
            EndpointUrl(ENDPOINT_IHEART, L"/api/v3/search/all?keywords=" + encoded + L"&startIndex=0&maxRows=20"),
            kIHeartAcceptHeader);
    results = feeds::ReadIHeartAnswer(answer);
    return !results.empty();
}
