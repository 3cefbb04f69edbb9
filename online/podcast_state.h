// What the Podcasts dialog shows, kept between its openings. Owned by the
// dialog; UI thread only.
#pragma once

#include <vector>

#include "foundation/database.h"
#include "online/podcast_directory.h"
#include "online/podcast_feed.h"

// The subscriptions in the order of the subscriptions list (line i is
// element i); refreshed from the database after every change.
extern std::vector<PodcastSubscription> gPodcastSubscriptions;
// The episodes of the feed last loaded (line i of the episodes list).
extern std::vector<PodcastEpisode> gPodcastEpisodes;
// The directory's results of the last search (line i of the results list).
extern std::vector<PodcastSearchResult> gPodcastSearchResults;
// Id of the subscription whose episodes are shown; -1 when none.
extern int gCurrentSubscriptionId;
// Caret index of the episodes list last reported; -1 after a load.
extern int gPodcastLastCaret;
