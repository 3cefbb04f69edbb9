// The two JSON documents of the podcast component: an episode's chapter
// list and the podcast directory's search answer. Portable: no Win32. Any
// thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace feeds {

struct ChapterEntry {
    double startSeconds = 0.0;
    std::wstring title;
};

// The objects of the document's "chapters" array, in document order (not
// sorted): startTime (a number; 0 when missing) and title ("" when
// missing). An object cut off by the end of the text is left out.
std::vector<ChapterEntry> ParseChapterDocument(std::wstring_view text);

struct PodcastSearchResult {
    std::wstring name;     // collectionName
    std::wstring feedUrl;  // feedUrl
    std::wstring artist;   // artistName; may be empty
};

// One result per object of the answer that holds both a collectionName and
// a feedUrl of its own, in the answer's order.
std::vector<PodcastSearchResult> ParseDirectoryAnswer(std::wstring_view text);

// The search term in URL form: UTF-8, ASCII letters, digits and "-._~"
// kept, a blank as '+', every other byte as %XX in upper case.
std::wstring UrlEncodeTerm(std::wstring_view text);

}  // namespace feeds
