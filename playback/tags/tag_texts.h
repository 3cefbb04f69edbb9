// The texts of the tag view for the current media. Filled in later.
// UI thread.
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
