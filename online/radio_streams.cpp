/*
 * Turns a search result into the URLs handed to playback. A community result's single URL is
 * unwrapped when it is a playlist link. A TuneIn result is fetched and read as a playlist, and an
 * iHeartRadio result is read by fetching the station's details and picking each known stream kind.
 * ListStationStreams then unwraps every choice that is still a playlist link, keeping the link
 * itself when unwrapping yields nothing.
 */
#include "online/radio_streams.h"

#include "foundation/text.h"
#include "online/endpoints.h"
#include "online/feeds/json_text.h"
#include "online/radio_fetch.h"
#include "online/radio_scan.h"

namespace {

// The number of fetches UnwrapPlaylistUrl makes at most; the answer to the last one is returned as
// it stands.
constexpr int kMaxUnwrapFetches = 3;

// The fetched body as the playlist readers take it; "" when nothing came.
std::string FetchPlaylistBody(const std::wstring& url) { return WideToUtf8(FetchUrlText(url)); }

// The iHeartRadio details' stream kinds, in the order they are offered.
struct StreamKind {
    const wchar_t* key;
    const wchar_t* label;
};
const StreamKind kIHeartStreamKinds[] = {
    {L"shoutcast_stream", L"Shoutcast"},
    {L"secure_shoutcast_stream", L"Shoutcast (Secure)"},
    {L"pls_stream", L"PLS"},
    {L"hls_stream", L"HLS"},
    {L"stw_stream", L"STW"},
    {L"flv_stream", L"FLV"},
    {L"secure_pls_stream", L"PLS (Secure)"},
    {L"secure_hls_stream", L"HLS (Secure)"},
};

bool HasUrl(const std::vector<StreamChoice>& choices, const std::wstring& url)
{
    for (const StreamChoice& c : choices)
        if (c.url == url)
            return true;
    return false;
}

std::wstring TrimmedId(const std::wstring& id)
{
    size_t start = id.find_first_not_of(L" \t\r\n");
    if (start == std::wstring::npos)
        return std::wstring();
    return id.substr(start, id.find_last_not_of(L" \t\r\n") - start + 1);
}

}  // namespace

std::wstring UnwrapPlaylistUrl(const std::wstring& url)
{
    std::wstring current = url;
    // `fetch` counts the request being made: for a playlist that leads to a playlist that leads to
    // a playlist, fetches 1 and 2 move on, and fetch 3 returns its first stream even when it is a
    // playlist link.
    for (int fetch = 1;; ++fetch) {
        std::string body = FetchPlaylistBody(current);
        if (body.empty())
            return std::wstring();
        std::wstring stream = FirstStreamInPlaylist(body);
        if (stream.empty() || !IsPlaylistUrl(stream) || fetch == kMaxUnwrapFetches)
            return stream;
        current = stream;
    }
}

std::wstring ResolveStationStream(const StationSearchResult& result)
{
    std::wstring url = result.url;
    // When unwrapping leads nowhere, the playlist link itself is returned.
    if (!url.empty() && IsPlaylistUrl(url)) {
        std::wstring unwrapped = UnwrapPlaylistUrl(url);
        if (!unwrapped.empty())
            url = unwrapped;
    }
    return url;
}

std::vector<StreamChoice> ListTuneInStreams(const std::wstring& url)
{
    std::string body = FetchPlaylistBody(url);
    if (body.empty())
        return {};
    std::vector<StreamChoice> listed = ParsePlaylistEntries(body);
    // A link that answers with one playlist link: that playlist's entries.
    if (listed.size() == 1 && IsPlaylistUrl(listed[0].url)) {
        std::string inner = FetchPlaylistBody(listed[0].url);
        if (!inner.empty()) {
            std::vector<StreamChoice> innerChoices = ParsePlaylistEntries(inner);
            if (!innerChoices.empty())
                listed = std::move(innerChoices);
        }
    }
    std::vector<StreamChoice> choices;
    // Playlist links left after the one-level descent are dropped rather than unwrapped, and for a
    // duplicate URL the first entry and its label are kept.
    for (StreamChoice& c : listed)
        if (!IsPlaylistUrl(c.url) && !HasUrl(choices, c.url))
            choices.push_back(std::move(c));
    return choices;
}

std::vector<StreamChoice> ListIHeartStreams(const std::wstring& stationId)
{
    // The identifier comes from a directory's answer: encoded, it can only
    // ever name one station.
    std::wstring path = L"/api/v2/content/liveStations/" + UrlEncodePathSegment(TrimmedId(stationId));
    std::wstring answer = FetchUrlText(EndpointUrl(ENDPOINT_IHEART, path), kIHeartAcceptHeader);
    size_t marker = answer.find(L"\"streams\"");
    if (answer.size() < 9 || marker == std::wstring::npos)
        return {};
    // Only the text from the "streams" member on is searched for the stream kinds.
    std::wstring streams = answer.substr(marker);
    std::vector<StreamChoice> choices;
    // The kinds are tried in table order, so a URL shared by two kinds keeps the first kind's
    // label.
    for (const StreamKind& kind : kIHeartStreamKinds) {
        std::wstring url = feeds::JsonMemberString(streams, kind.key);
        if (!url.empty() && !HasUrl(choices, url))
            choices.push_back({url, kind.label});
    }
    return choices;
}

std::vector<StreamChoice> ListStationStreams(const StationSearchResult& result)
{
    std::vector<StreamChoice> choices;
    // Only TuneIn and iHeartRadio results are listed; any other source gives an empty list.
    if (result.source == STATION_SOURCE_TUNEIN)
        choices = ListTuneInStreams(result.url);
    else if (result.source == STATION_SOURCE_IHEART)
        choices = ListIHeartStreams(result.stationId);
    for (StreamChoice& c : choices) {
        if (!IsPlaylistUrl(c.url))
            continue;
        std::wstring unwrapped = UnwrapPlaylistUrl(c.url);
        if (!unwrapped.empty())
            c.url = unwrapped;
    }
    return choices;
}
