// The feed, chapter and OPML readers on top of the fetch and the file
// system: a feed URL into its channel title and episodes, an episode's
// chapter document into chapters for the player, an OPML file into the
// feeds it lists. Blocking; any thread (they touch no shared state).
#pragma once

#include <string>
#include <vector>

#include "online/podcast_fetch.h"
#include "online/feeds/opml.h"
#include "online/feeds/rss_feed.h"
#include "playback/chapters.h"

using feeds::PodcastEpisode;

// Empties `episodes`, fetches the feed (with the user name and password
// for this one fetch when given, within FeedFetchLimits) and reads it in
// the encoding it declares, relative addresses against the address it came
// from. True when at least one episode was kept. A feed that did not arrive
// whole, or whose channel never ends, is a failure that keeps nothing, and
// the report says why. `channelTitle` is written only on success when the
// channel holds an item; the report, when given, gets the fetch's stages
// and, once a whole body arrived, the item and episode counts.
bool FetchPodcastFeed(const std::wstring& url, std::wstring& channelTitle, std::vector<PodcastEpisode>& episodes,
                      const std::wstring& userName, const std::wstring& password, FeedFetchReport* report,
                      const std::atomic<bool>* cancel = nullptr);

// Empties `chapters` and fills it from the chapter document at the URL;
// true when it is not empty. An empty URL fetches nothing.
bool FetchPodcastChapters(const std::wstring& url, std::vector<Chapter>& chapters,
                          const std::atomic<bool>* cancel = nullptr);

// The feeds an OPML file lists, read in the encoding it declares; empty
// when the file cannot be read or is empty or larger than 10 MiB.
std::vector<feeds::OpmlEntry> ReadOpmlFeeds(const std::wstring& path);

// The largest OPML file read.
constexpr unsigned long long kMaxOpmlBytes = 10ull * 1024 * 1024;
