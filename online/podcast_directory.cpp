/*
 * Builds the directory's search address from the URL-encoded term and parses the answer into
 * results. The export turns the subscriptions into OPML entries of name and feed address, in list
 * order.
 */
#include "online/podcast_directory.h"

#include <windows.h>

#include "foundation/text_files.h"
#include "online/endpoints.h"
#include "online/podcast_fetch.h"
#include "online/feeds/opml.h"

bool SearchITunesPodcasts(const std::wstring& term, std::vector<PodcastSearchResult>& results,
                          const std::atomic<bool>* cancel)
{
    results.clear();
    std::wstring url = EndpointUrl(ENDPOINT_PODCAST_SEARCH,
                                   L"/search?term=" + feeds::UrlEncodeTerm(term) + L"&media=podcast&limit=25");
    // No report and the default limits. An empty answer, whether failed or not, returns false with
    // `results` left empty.
    std::wstring answer = FetchUrlWithReport(url, nullptr, cancel);
    if (answer.empty())
        return false;
    results = feeds::ParseDirectoryAnswer(answer);
    return !results.empty();
}

bool ExportOpmlFile(const std::wstring& path, const std::vector<PodcastSubscription>& subscriptions)
{
    std::vector<feeds::OpmlEntry> entries;
    for (const PodcastSubscription& s : subscriptions)
        entries.push_back({s.name, s.feed_url});
    // A full disk never leaves half a list in place of the user's old file.
    return ReplaceFileWithBytes(path, feeds::BuildOpmlDocument(entries));
}
