// The texts of the tag view: one bare value per field, no label, with the
// fallback texts when nothing is found. Results are UTF-16 (the Windows side
// copies them into std::wstring). Fixed texts go through the caller's
// translate function (TranslateToUtf8: English key in, UTF-8 out); the
// English keys are the ones named below. UI thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "tag_source.h"

namespace tags {

using TagTextTranslate = std::function<std::string(const char* english)>;

// tagHandle is the tag source of the current stream, null when nothing is
// open (or a video plays): then each returns "Nothing playing".
// Fallbacks: "No title", "No artist", "No album", "No year", "No track",
// "No genre", "No comment".
std::u16string GetTitleText(const TagSource* tagHandle, const TagTextTranslate& translate);
std::u16string GetArtistText(const TagSource* tagHandle, const TagTextTranslate& translate);
// The station name, bare, when there is no album.
std::u16string GetAlbumText(const TagSource* tagHandle, const TagTextTranslate& translate);
std::u16string GetYearText(const TagSource* tagHandle, const TagTextTranslate& translate);
std::u16string GetTrackText(const TagSource* tagHandle, const TagTextTranslate& translate);
std::u16string GetGenreText(const TagSource* tagHandle, const TagTextTranslate& translate);
std::u16string GetCommentText(const TagSource* tagHandle, const TagTextTranslate& translate);

// What the engine tells about the tag handle's stream.
struct StreamFormatFacts {
    bool infoOk = false;  // the engine gave the stream's information
    int sampleRate = 0;
    int channels = 0;
    float bitrateKbps = 0;  // 0 when the attribute cannot be read
};

// "%.0f kbps, %d Hz, %s" (translated) with "Mono", "Stereo" or
// "Multi-channel", at most 127 characters; "Unknown bitrate" otherwise.
std::u16string GetBitrateText(const TagSource* tagHandle, const StreamFormatFacts& facts,
                              const TagTextTranslate& translate);

struct DurationFacts {
    bool processorActive = false;  // a tempo processor exists and is active
    double processorLengthSeconds = 0;
    bool engineLengthKnown = false;  // the tag handle's byte length is not -1
    double engineLengthSeconds = 0;
};

// h:mm:ss or m:ss from the processor (even 0:00), else from the engine's
// length, else "Unknown duration".
std::u16string GetDurationText(const TagSource* tagHandle, const DurationFacts& facts,
                               const TagTextTranslate& translate);

// The playlist entry's file name (EntryName), or the whole entry for a URL;
// entry is null when the current index lies outside the playlist, which
// gives "Nothing playing" untranslated.
std::u16string GetFileNameText(const std::u16string* entry);

// The one place a playlist entry is cut to its name, for the file-name
// view, the spoken file name and the track announcement alike: the text
// after the last backslash, else after the last slash, else the whole entry.
std::u16string EntryName(std::u16string_view entry);

// True when a translated printf format asks for the same arguments in the
// same order as its English key, so that it can be trusted with them.
bool SameConversions(std::string_view translated, std::string_view english);

// Whole seconds as "%d:%02d:%02d" from one hour on, else "%d:%02d".
std::string FormatTagViewTime(double seconds);

}  // namespace tags
