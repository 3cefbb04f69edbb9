// Where the episodes of one Download press are saved, settled against the
// disk, the download record and the downloads under way, each read once
// for the whole press: a recorded file counts as an episode's own only when
// the record knows it by that episode's guid or address; a file of the
// episode's name that the record does not know (from before the record)
// counts as the episode's.
// UI thread.
#pragma once

#include <string>

#include "online/feeds/episode_files.h"

// `plan` holds the press's requests with the names the press alone gives
// (feeds::PlanEpisodeDownloads), all in `folder`. A request whose episode
// is already downloaded into the folder (under whatever name, or under its
// own name without a record) or is being downloaded is dropped and counted
// skipped; one whose name is taken by another file (another episode's
// recorded one, one a download under way will write) gets the next number
// " (2)", " (3)"... that is free.
void SettleEpisodeTargets(feeds::DownloadPlan& plan, const std::wstring& folder);
