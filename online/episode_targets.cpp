#include "online/episode_targets.h"

#include <unordered_set>
#include <vector>

#include "foundation/text.h"
#include "online/download_manager.h"
#include "online/download_record.h"

namespace {

// "Name (3)" -> "Name": the numbers go on from the name itself.
std::wstring WithoutNumber(const std::wstring& stem)
{
    size_t open = stem.rfind(L" (");
    if (open == std::wstring::npos || stem.size() < open + 4 || stem.back() != L')')
        return stem;
    for (size_t i = open + 2; i + 1 < stem.size(); ++i)
        if (stem[i] < L'0' || stem[i] > L'9')
            return stem;
    return stem.substr(0, open);
}

}  // namespace

void SettleEpisodeTargets(feeds::DownloadPlan& plan, const std::wstring& folder)
{
    const FolderDownloads there(folder);
    const DownloadReservations held = GetDownloadManager().Reservations();
    std::vector<feeds::DownloadRequest> requests;
    for (feeds::DownloadRequest& request : plan.requests) {
        std::wstring name = ExtractFileName(request.targetPath);
        // A file of the episode's own name that the record knows nothing of
        // (downloaded before the record was kept) is taken for the episode,
        // as it always was: a whole archive is never fetched a second time.
        if (held.HoldsEpisode(request) || !there.FindEpisode(request).empty() ||
            (there.Has(name) && !there.IsRecorded(name)))
            ++plan.skipped;
        else
            requests.push_back(std::move(request));
    }
    auto taken = [&](const std::wstring& target) {
        return there.Has(ExtractFileName(target)) || held.HoldsTarget(target);
    };
    // The names of this press, as the file system compares them.
    std::unordered_set<std::wstring> given;
    for (const feeds::DownloadRequest& request : requests)
        given.insert(FileNameKey(ExtractFileName(request.targetPath)));
    for (feeds::DownloadRequest& request : requests) {
        if (!taken(request.targetPath))
            continue;
        std::wstring name = ExtractFileName(request.targetPath);
        // The plan's extensions hold no dot of their own.
        std::wstring extension = GetFileExtension(name);
        std::wstring base = WithoutNumber(name.substr(0, name.size() - extension.size()));
        std::wstring prefix = request.targetPath.substr(0, request.targetPath.size() - name.size());
        for (int counter = 2;; ++counter) {
            name = base + L" (" + std::to_wstring(counter) + L")" + extension;
            if (!given.count(FileNameKey(name)) && !taken(prefix + name))
                break;
        }
        given.insert(FileNameKey(name));
        request.targetPath = prefix + name;
    }
    plan.requests = std::move(requests);
}
