/*
 * Defines the dialog's shared state, starting with no subscription shown and no caret reported.
 */
#include "online/podcast_state.h"

std::vector<PodcastSubscription> gPodcastSubscriptions;
std::vector<PodcastEpisode> gPodcastEpisodes;
std::vector<PodcastSearchResult> gPodcastSearchResults;
int gCurrentSubscriptionId = -1;
int gPodcastLastCaret = -1;
