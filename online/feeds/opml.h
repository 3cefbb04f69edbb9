// OPML subscription lists, read and written. Portable: no Win32. Any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace feeds {

struct OpmlEntry {
    std::wstring title;    // text, else title; may be empty
    std::wstring feedUrl;  // xmlUrl, else xmlurl
};

// Every outline element with a feed address, at any depth, in document
// order; group outlines carry none and are skipped, and so are outlines
// inside comments. Attributes are read as XML writes them (either quote,
// blanks around '=', a '>' inside a value), their values decoded once
// (entities and character references, line breaks as blanks), so a list
// this program wrote comes back exactly as it went out.
std::vector<OpmlEntry> ParseOpmlFeeds(std::wstring_view text);

// The OPML 2.0 document of the subscriptions, as the bytes of the file: a
// UTF-8 byte order mark, LF line ends, one outline per entry; & < > and the
// double quote escaped in both values, the apostrophe in the title only.
std::string BuildOpmlDocument(const std::vector<OpmlEntry>& entries);

}  // namespace feeds
