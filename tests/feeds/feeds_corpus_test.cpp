// The real-looking feeds of tests/feeds/corpus (iTunes tags, CDATA titles,
// relative enclosures, single quotes, entity-laden titles with HTML's names
// among them, Latin-1 and Windows-1252, a doctype, comments, CR LF) read as
// the program reads a fetched feed: every channel title and every episode's
// title and audio address as expected.txt lists them. Run from the corpus
// folder (ctest sets it).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "online/feeds/rss_feed.h"
#include "online/feeds/wide_utf8.h"
#include "online/feeds/xml_scan.h"

using namespace feeds;

namespace {

struct ExpectedFeed {
    std::string file;
    std::string address;
    std::string channelTitle;
    std::vector<std::string> episodes;  // "title | audio address"
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    return fields;
}

std::vector<ExpectedFeed> ReadExpected()
{
    std::vector<ExpectedFeed> feeds;
    std::istringstream lines(ReadFile("expected.txt"));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f = Fields(line);
        if (f.size() == 4 && f[0] == "feed")
            feeds.push_back({f[1], f[2], f[3], {}});
        else if (f.size() == 3 && f[0] == "episode" && !feeds.empty())
            feeds.back().episodes.push_back(f[1] + " | " + f[2]);
    }
    return feeds;
}

}  // namespace

TEST(FeedCorpus, EveryEpisodeOfTheRealLookingFeedsReadsRight)
{
    std::vector<ExpectedFeed> expected = ReadExpected();
    ASSERT_EQ(expected.size(), 11u) << "run from tests/feeds/corpus";
    size_t episodes = 0, right = 0;
    for (const ExpectedFeed& e : expected) {
        SCOPED_TRACE(e.file);
        std::string bytes = ReadFile(e.file);
        ASSERT_FALSE(bytes.empty());
        ParsedFeed feed = ParseFeed(DecodeXmlDocument(bytes), Utf8BytesToWide(e.address));
        EXPECT_EQ(WideToUtf8Bytes(feed.channelTitle), e.channelTitle);
        std::vector<std::string> got;
        for (const PodcastEpisode& episode : feed.episodes)
            got.push_back(WideToUtf8Bytes(episode.title) + " | " + WideToUtf8Bytes(episode.enclosureUrl));
        EXPECT_EQ(got, e.episodes);
        episodes += e.episodes.size();
        for (size_t i = 0; i < e.episodes.size() && i < got.size(); ++i)
            right += got[i] == e.episodes[i];
    }
    EXPECT_EQ(episodes, 61u);
    EXPECT_EQ(right, episodes);
}
