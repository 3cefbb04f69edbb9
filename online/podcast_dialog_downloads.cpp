// The Download and Download All buttons: episodes of the loaded feed turned
// into requests for the download manager, with what the user hears.
#include <windows.h>

#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/text.h"
#include "online/download_manager.h"
#include "online/episode_targets.h"
#include "online/network_addresses.h"
#include "online/podcast_state.h"
#include "online/podcast_dialog_parts.h"
#include "online/feeds/episode_files.h"
#include "resources/podcasts_ids.h"

namespace {

// The subscription whose episodes are shown; null when none.
const PodcastSubscription* CurrentSubscription()
{
    if (gCurrentSubscriptionId >= 0)
        for (const PodcastSubscription& s : gPodcastSubscriptions)
            if (s.id == gCurrentSubscriptionId)
                return &s;
    return nullptr;
}

// The folder of this press; the feed's own folder is created here (one
// level), the downloads folder itself is the user's to make.
std::wstring TargetFolder()
{
    const PodcastSubscription* feed = gOrganizeDownloadsByFeed ? CurrentSubscription() : nullptr;
    std::wstring feedName = feed ? feed->name : std::wstring();
    std::wstring folder = feeds::EpisodeDownloadFolder(gDownloadsPath, feedName);
    if (!feeds::SanitizeFileName(feedName).empty())
        CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// The plan of one press; *refused (when given) counts the episodes whose
// audio is no web address: refused, said and skipped.
feeds::DownloadPlan Plan(const std::vector<int>& indexes, int* refusedOut = nullptr)
{
    std::vector<int> fetchable;
    int refused = 0;
    for (int index : indexes) {
        bool known = index >= 0 && static_cast<size_t>(index) < gPodcastEpisodes.size();
        const std::wstring* url = known ? &gPodcastEpisodes[static_cast<size_t>(index)].enclosureUrl : nullptr;
        if (url && !url->empty() && !AcceptNetworkAddress(*url))
            ++refused;
        else
            fetchable.push_back(index);
    }
    feeds::DownloadPlace place;
    place.folder = TargetFolder();
    const PodcastSubscription* feed = CurrentSubscription();
    place.feedAddress = feed ? feed->feed_url : std::wstring();
    place.nameKey = FileNameKey;
    // The press gives the names; what is on disk or being downloaded
    // settles them.
    place.targetTaken = [](const std::wstring&) { return false; };
    feeds::DownloadPlan plan = feeds::PlanEpisodeDownloads(gPodcastEpisodes, fetchable, place);
    SettleEpisodeTargets(plan, place.folder);
    plan.skipped += refused;
    if (refusedOut)
        *refusedOut = refused;
    return plan;
}

// Queues the plan's requests and says how many went, counting any the
// manager refused among the skipped: none is dropped without a word.
// False when none went.
bool EnqueueAndSay(const feeds::DownloadPlan& plan)
{
    int count = GetDownloadManager().EnqueueBatch(plan.requests);
    int skipped = plan.skipped + static_cast<int>(plan.requests.size()) - count;
    if (count == 0)
        return false;
    if (skipped == 0)
        SayPodcastCount("Downloading %d episodes", count, 256);
    else
        SayPodcastCounts("Downloading %d episodes, %d skipped", count, skipped, 256);
    return true;
}

}  // namespace

void DownloadSelectedEpisodes(HWND dialog)
{
    HWND list = GetDlgItem(dialog, IDC_PODCAST_EPISODES);
    int selected = static_cast<int>(SendMessageW(list, LB_GETSELCOUNT, 0, 0));
    if (selected <= 0) {
        SayPodcastText("No episode selected");
        return;
    }
    if (gDownloadsPath.empty()) {
        SayPodcastText("Please set a downloads folder in Options");
        return;
    }
    std::vector<int> lines(static_cast<size_t>(selected));
    selected = static_cast<int>(
        SendMessageW(list, LB_GETSELITEMS, lines.size(), reinterpret_cast<LPARAM>(lines.data())));
    lines.resize(static_cast<size_t>(selected > 0 ? selected : 0));
    int refused = 0;
    feeds::DownloadPlan plan = Plan(lines, &refused);
    bool queued = false;
    if (plan.requests.size() == 1) {
        queued = GetDownloadManager().Enqueue(plan.requests[0]);
        if (queued)
            SayPodcastText("Downloading");
        else
            ++plan.skipped;
    } else if (!plan.requests.empty()) {
        queued = EnqueueAndSay(plan);
        if (!queued)
            plan.skipped += static_cast<int>(plan.requests.size());
    }
    if (queued)
        return;
    // Refused addresses have been said already.
    if (plan.skipped > refused)
        SayPodcastText("All selected episodes already downloaded");
    else if (refused == 0)
        SayPodcastText("No episodes to download");
}

void DownloadAllEpisodes(HWND /*dialog*/)
{
    if (gPodcastEpisodes.empty()) {
        SayPodcastText("No episodes loaded");
        return;
    }
    if (gDownloadsPath.empty()) {
        SayPodcastText("Please set a downloads folder in Options");
        return;
    }
    std::vector<int> all(gPodcastEpisodes.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<int>(i);
    if (!EnqueueAndSay(Plan(all)))
        SayPodcastText("No episodes to download");
}
