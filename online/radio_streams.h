// From a station found by a directory search to the URL handed to
// playback: playlist files (PLS, M3U, HLS) fetched and read, playlists that
// lead to playlists followed at most three fetches deep, a station's
// several streams listed without duplicates, and the menu in which the user
// picks one. Network and format failures give empty results. UI thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "online/radio_search.h"

struct StreamChoice {
    std::wstring url;
    std::wstring label;  // a stream kind, or a title from the playlist
};

// The URL to play for a community-directory result: its own URL, unwrapped
// when it is a playlist link that leads to a stream; "" when it has none.
std::wstring ResolveStationStream(const StationSearchResult& result);
// The streams of a TuneIn or iHeartRadio result, playlist links unwrapped
// where they lead somewhere.
std::vector<StreamChoice> ListStationStreams(const StationSearchResult& result);
// The streams a TuneIn station link answers with: playlist links dropped,
// each URL once.
std::vector<StreamChoice> ListTuneInStreams(const std::wstring& url);
// The stream kinds of an iHeartRadio station's details, each URL once.
std::vector<StreamChoice> ListIHeartStreams(const std::wstring& stationId);

// The stream a playlist link leads to, following playlists at most three
// fetches deep (the third answer's URL is returned even when it is again a
// playlist link); "" when a level leads nowhere.
std::wstring UnwrapPlaylistUrl(const std::wstring& url);
// The URL (without its query) ends in .m3u, .pls or .m3u8, ignoring case.
bool IsPlaylistUrl(const std::wstring& url);
// The first stream of a playlist text (UTF-8): a PLS File1 entry, else the
// first line beginning with "http"; "" when none.
std::wstring FirstStreamInPlaylist(const std::string& body);
// Every stream of a playlist text: PLS entries 1 to 20 with their titles
// ("Stream N" without), else the first 20 M3U lines with their #EXTINF
// titles.
std::vector<StreamChoice> ParsePlaylistEntries(const std::string& body);

// The URL the user picks from a popup menu at the mouse pointer; no menu
// for a single choice (its URL), "" for none or a dismissed menu. When the
// menu cannot be made, the first choice.
std::wstring ChooseStreamFromMenu(HWND owner, const std::vector<StreamChoice>& choices);
