// Text helpers of the YouTube features: what makes ids, queries and titles
// safe for a command line, an output template and a file name, the JSON
// string reader used on the downloader's lines and the Data API's answers,
// and the percent-encoding of query values. No state; any thread.
#pragma once

#include <initializer_list>
#include <string>

// The text without any of " % & < > ^ |; everything else stays, in order.
std::wstring StripShellChars(const std::wstring& text);

// A file-name stem made from a video title: " * / : < > ? \ | become
// blanks, control characters go, white space is trimmed, at most 150
// characters stay (never half of a surrogate pair), a reserved device name
// (CON, NUL, COM1 ...) gets a "_" in front; "video" when nothing is left.
std::wstring MakeSafeFileTitle(const std::wstring& title);

// The downloader's output templates treat "%" as the start of a field: a
// literal text (a folder, a title) has each one doubled.
std::wstring EscapeOutputTemplateText(const std::wstring& text);

// A video id: exactly 11 of A-Z a-z 0-9 _ -. A playlist id: 1 to 64 of them.
// Nothing else reaches a command line or a file name.
bool IsValidYouTubeVideoId(const std::wstring& id);
bool IsValidYouTubeListId(const std::wstring& id);

// The string value of the first key "key" anywhere in the text (nested
// objects too; white space allowed around the colon), every escape
// decoded (a \u pair as one character) and control characters (line
// breaks, tabs) as blanks. "" when not found, cut off or not a string.
std::wstring ExtractJsonStringUnescaped(const std::wstring& json, const std::wstring& key);
// The first non-empty value over the keys, in order; "".
std::wstring ExtractFirstJsonString(const std::wstring& json, std::initializer_list<const wchar_t*> keys);

// The text as UTF-8 with every byte but A-Z a-z 0-9 - . _ ~ written as "%"
// and two upper-case hexadecimal digits (a blank too).
std::wstring PercentEncodeUtf8(const std::wstring& text);
