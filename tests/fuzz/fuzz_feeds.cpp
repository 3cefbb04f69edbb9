// libFuzzer target over the readers of what the online services send: the
// input, as document bytes and as UTF-8 text, is handed to every reader of
// outside text (feeds, OPML, chapter lists, podcast and station directory
// answers, JSON scanned as text, descriptions, addresses, titles made into
// file names).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "online/feeds/episode_files.h"
#include "online/feeds/feed_text.h"
#include "online/feeds/fetch_report.h"
#include "online/feeds/json_text.h"
#include "online/feeds/opml.h"
#include "online/feeds/podcast_json.h"
#include "online/feeds/rss_feed.h"
#include "online/feeds/station_answers.h"
#include "online/feeds/web_address.h"
#include "online/feeds/wide_utf8.h"
#include "online/feeds/xml_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::wstring text = feeds::Utf8BytesToWide(bytes);

    feeds::ParsedFeed feed = feeds::ParseFeed(feeds::DecodeXmlDocument(bytes), L"https://h.example/a/feed.xml");
    for (const feeds::PodcastEpisode& e : feed.episodes) {
        (void)feeds::FormatEpisodeLine(e);
        (void)feeds::ConvertHtmlToText(e.description);
        // A relative address is only ever made into a web address.
        if (!e.enclosureUrl.empty() && !feeds::IsWebAddress(e.enclosureUrl) &&
            feeds::IsWebAddress(feeds::ResolveAddress(L"https://h.example/a/feed.xml", e.enclosureUrl)))
            __builtin_trap();
    }
    (void)feeds::ParseFeed(text);
    feeds::DownloadPlace place;
    place.folder = L"C:\\D\\";
    place.feedAddress = L"https://h.example/a/feed.xml";
    place.nameKey = [](const std::wstring& name) { return name; };
    place.targetTaken = [](const std::wstring& t) { return t.size() % 3 == 0; };
    (void)feeds::PlanEpisodeDownloads(feed.episodes, {0, 1, 2, 0}, place);

    std::vector<feeds::OpmlEntry> entries = feeds::ParseOpmlFeeds(text);
    std::string written = feeds::BuildOpmlDocument(entries);
    std::vector<feeds::OpmlEntry> back = feeds::ParseOpmlFeeds(feeds::Utf8BytesToWide(written.substr(3)));
    // Every entry the writer puts out must be read back.
    if (back.size() != entries.size())
        __builtin_trap();

    (void)feeds::ParseChapterDocument(text);
    (void)feeds::ParseDirectoryAnswer(text);
    // What the station list shows and plays is never empty.
    for (const auto& answer : {feeds::ReadRadioBrowserAnswer(text), feeds::ReadTuneInAnswer(text)})
        for (const feeds::StationSearchResult& r : answer)
            if (r.name.empty() || r.url.empty())
                __builtin_trap();
    for (const feeds::StationSearchResult& r : feeds::ReadIHeartAnswer(text))
        if (r.name.empty() || r.stationId.empty())
            __builtin_trap();
    (void)feeds::HasIHeartHits(text);
    (void)feeds::ReadCountryNames(text);
    (void)feeds::UrlEncodeTerm(text);
    (void)feeds::ConvertHtmlToText(text);
    (void)feeds::CleanDescriptionForLine(text);
    (void)feeds::GetEpisodeFileExtension(text, text);
    (void)feeds::SanitizeFileName(text);
    (void)feeds::EpisodeDownloadFolder(L"C:\\D", text);
    (void)feeds::DecodeXmlReferences(text);
    (void)feeds::ResolveAddress(L"http://h/a/b?q#f", text);
    (void)feeds::ResolveAddress(text, L"../x/./y?z");
    for (size_t at = 0; std::optional<feeds::XmlTag> tag = feeds::NextXmlTag(text, at); at = tag->end) {
        if (tag->end <= at || tag->end > text.size())
            __builtin_trap();
        (void)feeds::FindXmlAttribute(tag->attributes, L"url");
    }
    (void)feeds::JsonMemberString(text, L"title");
    (void)feeds::JsonValueText(text, feeds::FindJsonMember(text, L"items"));
    feeds::ForEachJsonElement(text, feeds::FindJsonMember(text, L"items"), [](std::wstring_view item) {
        (void)feeds::HtmlEscapedDisplayText(feeds::JsonMemberString(item, L"title"));
    });
    (void)feeds::WideToUtf8Bytes(text);
    feeds::FeedFetchReport report;
    report.responsePreview = text.substr(0, 400);
    (void)feeds::FormatFetchReport(text, report);
    return 0;
}
