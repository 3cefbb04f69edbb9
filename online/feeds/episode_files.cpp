#include "online/feeds/episode_files.h"

#include <set>

#include "online/feeds/feed_text.h"

namespace feeds {

namespace {

std::wstring FoldAscii(std::wstring text)
{
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z')
            c = wchar_t(c - L'A' + L'a');
    return text;
}

void TrimTrailingBlanksAndDots(std::wstring& name)
{
    while (!name.empty() && (name.back() == L' ' || name.back() == L'.'))
        name.pop_back();
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices, with any extension
// and with blanks before it.
bool IsReservedDeviceName(const std::wstring& name)
{
    std::wstring stem = FoldAscii(name.substr(0, name.find(L'.')));
    while (!stem.empty() && stem.back() == L' ')
        stem.pop_back();
    if (stem == L"con" || stem == L"prn" || stem == L"aux" || stem == L"nul")
        return true;
    return stem.size() == 4 && (stem.compare(0, 3, L"com") == 0 || stem.compare(0, 3, L"lpt") == 0) &&
           stem[3] >= L'1' && stem[3] <= L'9';
}

}  // namespace

std::wstring SanitizeFileName(std::wstring_view name)
{
    std::wstring out;
    out.reserve(name.size());
    for (wchar_t c : name) {
        if (c < 32 || c == 127)
            continue;
        switch (c) {
        case L'/':
        case L'\\':
        case L':':
        case L'*':
        case L'?':
        case L'"':
        case L'<':
        case L'>':
        case L'|': out += L'_'; break;
        default: out += c;
        }
    }
    TrimTrailingBlanksAndDots(out);
    if (IsReservedDeviceName(out) && !out.empty())
        out.insert(out.begin(), L'_');
    if (out.size() > kMaxFileNameLength) {
        size_t keep = kMaxFileNameLength;
        if (out[keep - 1] >= 0xD800 && out[keep - 1] <= 0xDBFF)
            --keep;
        out.resize(keep);
        TrimTrailingBlanksAndDots(out);
    }
    return out;
}

std::wstring EpisodeDownloadFolder(const std::wstring& downloadsPath, const std::wstring& feedFolderName)
{
    std::wstring folder = downloadsPath;
    if (folder.empty() || folder.back() != L'\\')
        folder += L'\\';
    std::wstring feed = SanitizeFileName(feedFolderName);
    if (!feed.empty())
        folder += feed + L'\\';
    return folder;
}

DownloadPlan PlanEpisodeDownloads(const std::vector<PodcastEpisode>& episodes, const std::vector<int>& indexes,
                                  const std::wstring& folder,
                                  const std::function<bool(const std::wstring& target)>& targetTaken)
{
    DownloadPlan plan;
    std::set<std::wstring> given;  // folded names handed out during this press
    for (int index : indexes) {
        if (index < 0 || size_t(index) >= episodes.size())
            continue;
        const PodcastEpisode& episode = episodes[size_t(index)];
        if (episode.enclosureUrl.empty()) {
            ++plan.skipped;
            continue;
        }
        std::wstring base = SanitizeFileName(episode.title);
        if (base.empty())
            base = L"episode";
        std::wstring extension = GetEpisodeFileExtension(episode.enclosureUrl);
        std::wstring name = base + extension;
        if (targetTaken(folder + name)) {
            ++plan.skipped;
            continue;
        }
        for (int counter = 2; given.count(FoldAscii(name)); ++counter)
            name = base + L" (" + std::to_wstring(counter) + L")" + extension;
        given.insert(FoldAscii(name));
        plan.requests.push_back({folder + name, episode.enclosureUrl});
    }
    return plan;
}

}  // namespace feeds
