// Searches of the three station directories: the community directory
// (JSON, by name and/or country), the OPML directory and the iHeartRadio
// station interface (JSON, two endpoints). Each empties `results`, sends
// its request (iHeartRadio at most two) and keeps the stations that carry
// what is needed to play them later (the answers are read in
// online/feeds/station_answers). Network failures and answers without
// stations look the same: no results. UI thread (synchronous; the caller
// shows the wait cursor).
#pragma once

#include <string>
#include <vector>

#include "online/feeds/station_answers.h"

using feeds::STATION_SOURCE_IHEART;
using feeds::STATION_SOURCE_RADIO_BROWSER;
using feeds::STATION_SOURCE_TUNEIN;
using feeds::StationSearchResult;
using feeds::StationSource;

// At least one of name and country is not empty (the caller checks).
bool SearchRadioBrowser(const std::wstring& name, const std::wstring& country,
                        std::vector<StationSearchResult>& results);
bool SearchTuneIn(const std::wstring& query, std::vector<StationSearchResult>& results);
bool SearchIHeart(const std::wstring& query, std::vector<StationSearchResult>& results);

// The one header line the iHeartRadio requests add.
extern const wchar_t kIHeartAcceptHeader[];
