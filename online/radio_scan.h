// Texts made safe for the radio's requests. (Its answers are read in
// online/feeds/station_answers.) No state; any thread.
#pragma once

#include <string>

// A text made safe as a query-string value: letters, digits and "-._~"
// stay, a blank becomes "+", everything else is "%XX" of its UTF-8 bytes
// (upper-case hex; a surrogate pair is one character, a lone surrogate
// counts as U+FFFD).
std::wstring UrlEncodeQuery(const std::wstring& text);

// The same for a path segment: only letters, digits, "-" and "_" stay, so
// an identifier from a directory's answer can never add a path step, a
// query or a fragment to the request it goes into.
std::wstring UrlEncodePathSegment(const std::wstring& text);
