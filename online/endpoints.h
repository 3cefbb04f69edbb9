// The base address (scheme, host and, where not the scheme's default, port;
// no trailing slash) of every web service the program talks to. The paths
// and query keys belong to the modules that build the requests. The values
// are the real public hosts; the tests point a service at a loopback server,
// in process with SetEndpointBase, or for a whole run of Velmora.exe with an
// environment variable VELMORA_ENDPOINT_<NAME> (the names below).
#pragma once

#include <string>

enum Endpoint {
    ENDPOINT_RADIO_DIRECTORY,  // RADIO_DIRECTORY: the community station directory (JSON)
    ENDPOINT_TUNEIN,           // TUNEIN: the OPML radio directory
    ENDPOINT_IHEART,           // IHEART: the iHeartRadio station interface
    ENDPOINT_PODCAST_SEARCH,   // PODCAST_SEARCH: the podcast directory search
    ENDPOINT_YOUTUBE_API,      // YOUTUBE_API: the YouTube Data API
    ENDPOINT_YOUTUBE_SITE,     // YOUTUBE_SITE: the video site's watch and playlist links
    ENDPOINT_RELEASES_API,     // RELEASES_API: the code-hosting service's API (releases)
    ENDPOINT_RELEASES_WEB,     // RELEASES_WEB: its web host (release downloads)
    ENDPOINT_COUNT
};

// The base address of a service. Any thread; the first call reads the
// environment overrides.
std::wstring EndpointBase(Endpoint endpoint);
// The base address with a path and query appended ("/json/search?x=1").
std::wstring EndpointUrl(Endpoint endpoint, const std::wstring& pathAndQuery);
// Points a service elsewhere for the rest of the process (tests). UI thread,
// before any request of that service runs.
void SetEndpointBase(Endpoint endpoint, const std::wstring& base);
