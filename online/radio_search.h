// Searches of the three station directories: the community directory
// (JSON, by name and/or country), the OPML directory and the iHeartRadio
// station interface (JSON, two endpoints). Each empties `results`, sends
// its request (iHeartRadio at most two) and keeps the stations that carry
// what is needed to play them later. Network failures and answers without
// stations look the same: no results. UI thread (synchronous; the caller
// shows the wait cursor).
#pragma once

#include <string>
#include <vector>

enum StationSource { STATION_SOURCE_RADIO_BROWSER = 0, STATION_SOURCE_TUNEIN = 1, STATION_SOURCE_IHEART = 2 };

struct StationSearchResult {
    std::wstring name;       // never empty
    std::wstring url;        // RadioBrowser: the stream; TuneIn: the station's link; iHeartRadio: empty
    std::wstring stationId;  // iHeartRadio only, never empty there
    std::wstring location;   // country, subtext, or city and state; may be empty
    int bitrate = 0;         // kbps, 0 when not given
    int source = STATION_SOURCE_RADIO_BROWSER;
};

// At least one of name and country is not empty (the caller checks).
bool SearchRadioBrowser(const std::wstring& name, const std::wstring& country,
                        std::vector<StationSearchResult>& results);
bool SearchTuneIn(const std::wstring& query, std::vector<StationSearchResult>& results);
bool SearchIHeart(const std::wstring& query, std::vector<StationSearchResult>& results);

// The one header line the iHeartRadio requests add.
extern const wchar_t kIHeartAcceptHeader[];
