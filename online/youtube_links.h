// YouTube links: taking apart what the user pastes, and making the watch
// and playlist links handed to the downloader and the video engine (the
// video site's address comes from the endpoint table). No state; any
// thread.
#pragma once

#include <string>

// Clears the outputs, then takes the first rule that applies, each looking
// anywhere in the text: "list=" (in a text of at least 5 characters) gives
// a playlist id up to "&", "#" or a blank; "/channel/" or "/@" marks a
// channel, its name up to "/", "?", "#" or a blank; "v=" gives a video id
// up to "&", "#" or a blank; the short-link domain and "/" give a video id
// up to "?", "#" or a blank. True when an id was found. The id is not
// checked here.
bool ParseYouTubeLink(const std::wstring& text, std::wstring* id, bool* isPlaylist, bool* isChannel);
// The text names the video site or its short-link domain (ignoring case).
bool ContainsVideoSiteDomain(const std::wstring& text);

// The video site, "/watch?v=" and the id; the site, "/playlist?list=" and
// the id. The id is put in as it is: callers pass only checked ids.
std::wstring MakeYouTubeWatchUrl(const std::wstring& videoId);
std::wstring MakeYouTubePlaylistUrl(const std::wstring& listId);
