// The station directories' answers read into stations: the community
// directory's JSON list, the OPML directory's outlines and the iHeartRadio
// station array, and the community directory's country list. Time and
// memory grow with the answer's length alone, whatever its shape.
// Portable: no Win32. Any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace feeds {

enum StationSource { STATION_SOURCE_RADIO_BROWSER = 0, STATION_SOURCE_TUNEIN = 1, STATION_SOURCE_IHEART = 2 };

struct StationSearchResult {
    std::wstring name;       // never empty
    std::wstring url;        // RadioBrowser: the stream; TuneIn: the station's link; iHeartRadio: empty
    std::wstring stationId;  // iHeartRadio only, never empty there
    std::wstring location;   // country, subtext, or city and state; may be empty
    int bitrate = 0;         // kbps, 0 when not given
    int source = STATION_SOURCE_RADIO_BROWSER;
};

// Every complete object of the answer with a name and a stream: the
// object's first "name", its "url_resolved" or else "url", its "country"
// and "bitrate" (the first of each key anywhere in the object).
std::vector<StationSearchResult> ReadRadioBrowserAnswer(std::wstring_view answer);

// Every outline of type "audio" with its own text and URL (an outline
// inside a group is named by its own text, never the group's): the
// subtext as its place and the bitrate attribute. Attributes are read as
// XML writes them; the name has a doubly encoded "&amp;amp;" taken as one
// ampersand.
std::vector<StationSearchResult> ReadTuneInAnswer(std::wstring_view answer);

// True when the answer holds the "hits" marker of the first endpoint.
bool HasIHeartHits(std::wstring_view answer);

// The objects of the station array (after "hits", else the "results" after
// "stations", else "stations"), each with its first "name" (else
// "description"), its "id" when that is a number or a string, its "city"
// and "state", and its call letters put before a name that lacks them.
std::vector<StationSearchResult> ReadIHeartAnswer(std::wstring_view answer);

// The "name" of every object of the country list, in order, empty ones
// left out; escapes decoded.
std::vector<std::wstring> ReadCountryNames(std::wstring_view answer);

}  // namespace feeds
