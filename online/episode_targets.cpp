#include "online/episode_targets.h"

#include <windows.h>

#include <set>
#include <vector>

#include "foundation/text.h"
#include "online/download_manager.h"
#include "online/download_record.h"
#include "online/feeds/feed_text.h"

namespace {

bool IsTaken(const std::wstring& target)
{
    return GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES ||
           GetDownloadManager().IsTargetReserved(target);
}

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
    DownloadManager& manager = GetDownloadManager();
    std::vector<feeds::DownloadRequest> requests;
    for (feeds::DownloadRequest& request : plan.requests) {
        // A file of the episode's own name that the record knows nothing of
        // (downloaded before the record was kept) is taken for the episode,
        // as it always was: a whole archive is never fetched a second time.
        if (manager.IsUrlReserved(request.url) || !FindDownloadedFile(folder, request.url).empty() ||
            (GetFileAttributesW(request.targetPath.c_str()) != INVALID_FILE_ATTRIBUTES &&
             !IsRecordedDownload(request.targetPath)))
            ++plan.skipped;
        else
            requests.push_back(std::move(request));
    }
    // The names of this press, as the file system compares them.
    std::set<std::wstring> given;
    for (const feeds::DownloadRequest& request : requests)
        given.insert(ToLowerText(ExtractFileName(request.targetPath)));
    for (feeds::DownloadRequest& request : requests) {
        if (!IsTaken(request.targetPath))
            continue;
        std::wstring name = ExtractFileName(request.targetPath);
        std::wstring extension = feeds::GetEpisodeFileExtension(request.url);
        if (name.size() < extension.size() || name.compare(name.size() - extension.size(), extension.size(), extension))
            extension = GetFileExtension(name);
        std::wstring base = WithoutNumber(name.substr(0, name.size() - extension.size()));
        std::wstring prefix = request.targetPath.substr(0, request.targetPath.size() - name.size());
        for (int counter = 2;; ++counter) {
            name = base + L" (" + std::to_wstring(counter) + L")" + extension;
            if (!given.count(ToLowerText(name)) && !IsTaken(prefix + name))
                break;
        }
        given.insert(ToLowerText(name));
        request.targetPath = prefix + name;
    }
    plan.requests = std::move(requests);
}
