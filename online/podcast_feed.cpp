/*
 * Turns fetched or stored bytes into feed, chapter and OPML data. A feed is fetched within
 * FeedFetchLimits, decoded as XML and parsed. Chapters are fetched within the default limits. An
 * OPML file is read from disk in one size-checked read. On failure the feed and OPML readers keep
 * nothing partial.
 */
#include "online/podcast_feed.h"

#include <windows.h>

#include "foundation/text.h"
#include "online/feeds/podcast_json.h"
#include "online/feeds/xml_scan.h"

bool FetchPodcastFeed(const std::wstring& url, std::wstring& channelTitle, std::vector<PodcastEpisode>& episodes,
                      const std::wstring& userName, const std::wstring& password, FeedFetchReport* report,
                      const std::atomic<bool>* cancel)
{
    episodes.clear();
    PodcastFetchResult fetched = FetchUrlWithCredentials(url, userName, password, report, FeedFetchLimits(cancel));
    if (!fetched.ok || fetched.body.empty())
        return false;
    // Relative addresses resolve against finalUrl, the address after redirects, not the one asked
    // for.
    feeds::ParsedFeed feed = feeds::ParseFeed(feeds::DecodeXmlDocument(fetched.body), fetched.finalUrl);
    if (report) {
        report->itemTags = feed.itemTags;
        report->episodesExtracted = static_cast<int32_t>(feed.episodes.size());
    }
    // The server closed after part of it: what came is not the feed.
    if (feed.cutShort) {
        if (report)
            report->errorText = L"The feed was cut off: its channel never ends";
        return false;
    }
    // Without a channel title, the caller's channelTitle is left as it was.
    if (feed.hasChannelTitle)
        channelTitle = feed.channelTitle;
    episodes = std::move(feed.episodes);
    return !episodes.empty();
}

bool FetchPodcastChapters(const std::wstring& url, std::vector<Chapter>& chapters, const std::atomic<bool>* cancel)
{
    chapters.clear();
    if (url.empty())
        return false;
    // A failed fetch gives the parser empty text, so the outcome then rests on what the parser
    // returns.
    std::wstring text = FetchUrlWithReport(url, nullptr, cancel);
    for (const feeds::ChapterEntry& entry : feeds::ParseChapterDocument(text))
        chapters.push_back(Chapter{entry.startSeconds, entry.title});
    return !chapters.empty();
}

std::vector<feeds::OpmlEntry> ReadOpmlFeeds(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    LARGE_INTEGER size{};
    std::string bytes;
    // An empty file, or one over kMaxOpmlBytes, is refused before anything is allocated. The cap
    // also keeps the size within one DWORD-sized ReadFile, and a short read fails.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 1 &&
              static_cast<unsigned long long>(size.QuadPart) <= kMaxOpmlBytes;
    if (ok) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size();
    }
    CloseHandle(file);
    if (!ok)
        return {};
    return feeds::ParseOpmlFeeds(feeds::DecodeXmlDocument(bytes));
}
