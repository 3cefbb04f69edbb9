// The podcast directory's search and the export of the subscriptions as an
// OPML file. Blocking; the search may run on any thread, the export touches
// only the file it writes.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "foundation/database.h"
#include "online/feeds/podcast_json.h"

using feeds::PodcastSearchResult;

// Empties `results` and fills them from the directory's answer for the
// term (at most 25 podcasts); true when there is at least one.
bool SearchITunesPodcasts(const std::wstring& term, std::vector<PodcastSearchResult>& results,
                          const std::atomic<bool>* cancel = nullptr);

// Writes the subscriptions, in their order, as an OPML 2.0 file at the
// path, replacing what is there only once the whole file is written. False
// when it cannot be written (the old file, if any, is left as it was).
bool ExportOpmlFile(const std::wstring& path, const std::vector<PodcastSubscription>& subscriptions);
