#include "online/podcast_directory.h"

#include <windows.h>

#include "online/endpoints.h"
#include "online/podcast_fetch.h"
#include "online/feeds/opml.h"

bool SearchITunesPodcasts(const std::wstring& term, std::vector<PodcastSearchResult>& results,
                          const std::atomic<bool>* cancel)
{
    results.clear();
    std::wstring url = EndpointUrl(ENDPOINT_PODCAST_SEARCH,
                                   L"/search?term=" + feeds::UrlEncodeTerm(term) + L"&media=podcast&limit=25");
    std::wstring answer = FetchUrlWithReport(url, nullptr, cancel);
    if (answer.empty())
        return false;
    results = feeds::ParseDirectoryAnswer(answer);
    return !results.empty();
}

bool ExportOpmlFile(const std::wstring& path, const std::vector<PodcastSubscription>& subscriptions)
{
    std::vector<feeds::OpmlEntry> entries;
    for (const PodcastSubscription& s : subscriptions)
        entries.push_back({s.name, s.feed_url});
    std::string bytes = feeds::BuildOpmlDocument(entries);

    // Written beside the target first, so a full disk never leaves half a
    // list in place of the user's old file.
    std::wstring temporary = path + L".tmp";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size() && FlushFileBuffers(file);
    CloseHandle(file);
    if (ok)
        ok = MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok)
        DeleteFileW(temporary.c_str());
    return ok;
}
