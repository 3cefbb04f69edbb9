// The texts the tag view shows (Shift+1 to Shift+0) for the current media:
// the tags of the player's streams, worded by platform/tags. UI thread.
#pragma once

#include <string>

std::wstring GetTitleText();
std::wstring GetArtistText();
std::wstring GetAlbumText();
std::wstring GetYearText();
std::wstring GetTrackText();
std::wstring GetGenreText();
std::wstring GetCommentText();
std::wstring GetBitrateText();
std::wstring GetDurationText();
std::wstring GetFileNameText();
