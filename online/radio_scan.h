// Reading the radio directories' answers as text, without a parser: the
// first occurrence of a key anywhere in the text given (a key, not a string
// value that reads like one; white space allowed around its colon), string
// values with their escapes decoded. Callers narrow the text first (one
// object, one element, the part after a marker) so that the first
// occurrence is the wanted one. No state; any thread.
#pragma once

#include <cstddef>
#include <optional>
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

// The key's value as an integer, as _wtoi reads it; 0 when missing or not
// a number ("128" in quotes, null, true give 0).
int ExtractJsonInt(const std::wstring& json, const std::wstring& key);

// The key's string value, decoded; "" when missing, cut off or not a string.
std::wstring ExtractJsonString(const std::wstring& json, const std::wstring& key);

// The key's string value decoded, or the text of any other value (a number,
// true, null; a whole object or array); "" when missing.
std::wstring ExtractJsonValue(const std::wstring& json, const std::wstring& key);

// The value after name=" up to the next double quote; "" when missing or
// unterminated. The name also matches the end of a longer attribute name
// (text matches subtext).
std::wstring ExtractXmlAttribute(const std::wstring& text, const std::wstring& name);

// The first and last position of one JSON object.
struct JsonObjectSpan {
    size_t first = 0;  // its "{"
    size_t last = 0;   // its matching "}"
};

// The next complete object at or after start: braces counted outside
// strings, which are passed over with their escapes. None when no "{"
// follows or the text ends inside the object.
std::optional<JsonObjectSpan> ScanJsonObject(const std::wstring& json, size_t start);
