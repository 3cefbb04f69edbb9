/*
 * Pulls a playlist, channel or video id out of pasted text by plain substring search, and builds
 * watch and playlist links on the site address from the endpoint table.
 */
#include "online/youtube_links.h"

#include <cwchar>

#include "foundation/text.h"
#include "online/endpoints.h"

namespace {

// ContainsVideoSiteDomain matches these against lower-cased text. ParseYouTubeLink also uses the
// short-link domain, followed by "/", to find a video id.
constexpr wchar_t kSiteDomain[] = L"youtube.com";
constexpr wchar_t kShortLinkDomain[] = L"youtu.be";

// From `from` up to the first of the stop characters (or the end).
std::wstring TakeUntil(const std::wstring& text, size_t from, const wchar_t* stops)
{
    size_t end = text.find_first_of(stops, from);
    return text.substr(from, end == std::wstring::npos ? std::wstring::npos : end - from);
}

}  // namespace

bool ParseYouTubeLink(const std::wstring& text, std::wstring* id, bool* isPlaylist, bool* isChannel)
{
    id->clear();
    *isPlaylist = false;
    *isChannel = false;
    size_t at;
    // The order decides mixed links: a watch link that also carries list= is a playlist, so
    // "watch?v=abc&list=PL1" gives the id PL1.
    if (text.size() >= 5 && (at = text.find(L"list=")) != std::wstring::npos) {
        *isPlaylist = true;
        *id = TakeUntil(text, at + 5, L"&# ");
    } else if (text.find(L"/channel/") != std::wstring::npos || text.find(L"/@") != std::wstring::npos) {
        *isChannel = true;
        at = text.find(L"/channel/");
        // "/channel/" wins when both forms occur. Otherwise the name starts two characters after
        // "/@", so "youtube.com/@name/videos" gives "name".
        size_t start = at != std::wstring::npos ? at + 9 : text.find(L"/@") + 2;
        *id = TakeUntil(text, start, L"/?# ");
    } else if ((at = text.find(L"v=")) != std::wstring::npos) {
        *id = TakeUntil(text, at + 2, L"&# ");
    } else if ((at = text.find(std::wstring(kShortLinkDomain) + L"/")) != std::wstring::npos) {
        *id = TakeUntil(text, at + wcslen(kShortLinkDomain) + 1, L"?# ");
    } else {
        return false;
    }
    // A rule that matched but found nothing, such as text ending in "v=", still returns false,
    // with its flag already set.
    return !id->empty();
}

bool ContainsVideoSiteDomain(const std::wstring& text)
{
    std::wstring lower = ToLowerText(text);
    return lower.find(kSiteDomain) != std::wstring::npos || lower.find(kShortLinkDomain) != std::wstring::npos;
}

std::wstring MakeYouTubeWatchUrl(const std::wstring& videoId)
{
    return EndpointUrl(ENDPOINT_YOUTUBE_SITE, L"/watch?v=" + videoId);
}

std::wstring MakeYouTubePlaylistUrl(const std::wstring& listId)
{
    return EndpointUrl(ENDPOINT_YOUTUBE_SITE, L"/playlist?list=" + listId);
}
