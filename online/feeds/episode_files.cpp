/*
 * Turns a feed's episodes into download requests. Titles become safe file names, each name gets a
 * media extension from its address or its enclosure type, repeated names within one press are
 * numbered, and each request carries a guid key and an address key only when no other episode of
 * the feed shares them. PlanEpisodeDownloads drives the rest, while the caller's DownloadPlace
 * decides how names compare and which targets are taken. The helpers work only on their arguments.
 */
#include "online/feeds/episode_files.h"

#include <set>
#include <unordered_map>

namespace feeds {

namespace {

// Only A to Z are folded, enough to compare against the lower-case extension, type and device
// tables.
std::wstring FoldAscii(std::wstring text)
{
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z')
            c = wchar_t(c - L'A' + L'a');
    return text;
}

void TrimTrailingBlanksAndDots(std::wstring& name)
{
    // Both blanks and dots go, so "name. ." becomes "name".
    while (!name.empty() && (name.back() == L' ' || name.back() == L'.'))
        name.pop_back();
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices, with any extension
// and with blanks before it.
bool IsReservedDeviceName(const std::wstring& name)
{
    // The stem is everything before the first dot, blanks trimmed: "nul.tar.gz" gives "nul", "Com3
    // .txt" gives "com3".
    std::wstring stem = FoldAscii(name.substr(0, name.find(L'.')));
    while (!stem.empty() && stem.back() == L' ')
        stem.pop_back();
    if (stem == L"con" || stem == L"prn" || stem == L"aux" || stem == L"nul")
        return true;
    // Exactly four characters with a digit 1 to 9: "com0" and "com10" are not reserved.
    return stem.size() == 4 && (stem.compare(0, 3, L"com") == 0 || stem.compare(0, 3, L"lpt") == 0) &&
           stem[3] >= L'1' && stem[3] <= L'9';
}

// What the player plays, audio and video, in lower case without the dot.
constexpr std::wstring_view kMediaExtensions[] = {
    L"mp3",  L"mp2", L"mp1",  L"m4a", L"m4b", L"m4r", L"mp4",  L"aac",  L"wav",  L"ogg",  L"oga",  L"opus",
    L"flac", L"wma", L"aiff", L"aif", L"ape", L"wv",  L"alac", L"mid",  L"midi", L"rmi",  L"kar",  L"dff",
    L"dsf",  L"mod", L"s3m",  L"xm",  L"it",  L"mtm", L"umx",  L"mkv",  L"avi",  L"mov",  L"webm", L"wmv",
    L"flv",  L"ts",  L"m2ts", L"vob", L"ogv", L"3gp", L"mpg",  L"mpeg", L"m4v",  L"divx", L"rmvb",
};

// The types feeds give their enclosures, and the extension each is saved under.
struct TypeExtension {
    std::wstring_view type;
    const wchar_t* extension;
};
// Types are compared after folding, so each entry's type must be written in lower case; each
// extension carries its dot.
constexpr TypeExtension kTypeExtensions[] = {
    {L"audio/mpeg", L".mp3"},      {L"audio/mp3", L".mp3"},        {L"audio/mpeg3", L".mp3"},
    {L"audio/x-mpeg", L".mp3"},    {L"audio/x-mp3", L".mp3"},      {L"audio/mp4", L".m4a"},
    {L"audio/x-m4a", L".m4a"},     {L"audio/m4a", L".m4a"},        {L"audio/x-m4b", L".m4b"},
    {L"audio/aac", L".aac"},       {L"audio/x-aac", L".aac"},      {L"audio/aacp", L".aac"},
    {L"audio/ogg", L".ogg"},       {L"audio/x-ogg", L".ogg"},      {L"application/ogg", L".ogg"},
    {L"audio/vorbis", L".ogg"},    {L"audio/opus", L".opus"},      {L"audio/flac", L".flac"},
    {L"audio/x-flac", L".flac"},   {L"audio/wav", L".wav"},        {L"audio/x-wav", L".wav"},
    {L"audio/wave", L".wav"},      {L"audio/vnd.wave", L".wav"},   {L"audio/x-ms-wma", L".wma"},
    {L"audio/aiff", L".aiff"},     {L"audio/x-aiff", L".aiff"},    {L"audio/webm", L".webm"},
    {L"video/webm", L".webm"},     {L"video/mp4", L".mp4"},        {L"video/x-m4v", L".m4v"},
    {L"video/quicktime", L".mov"}, {L"video/x-matroska", L".mkv"}, {L"video/mpeg", L".mpg"},
    {L"video/x-msvideo", L".avi"}, {L"video/x-ms-wmv", L".wmv"},   {L"video/3gpp", L".3gp"},
    {L"video/ogg", L".ogv"},       {L"video/x-flv", L".flv"},      {L"video/mp2t", L".ts"},
};

bool IsMediaExtension(std::wstring_view extension)
{
    std::wstring folded = FoldAscii(std::wstring(extension));
    for (std::wstring_view known : kMediaExtensions)
        if (folded == known)
            return true;
    return false;
}

const wchar_t* ExtensionOfType(std::wstring_view type)
{
    // Parameters after ';' and surrounding blanks are dropped: " Audio/MPEG; charset=x" becomes
    // "audio/mpeg" and gives ".mp3"; an unknown type gives nullptr.
    type = type.substr(0, type.find(L';'));
    while (!type.empty() && (type.back() == L' ' || type.back() == L'\t'))
        type.remove_suffix(1);
    while (!type.empty() && (type.front() == L' ' || type.front() == L'\t'))
        type.remove_prefix(1);
    std::wstring folded = FoldAscii(std::wstring(type));
    for (const TypeExtension& known : kTypeExtensions)
        if (folded == known.type)
            return known.extension;
    return nullptr;
}

}  // namespace

std::wstring SanitizeFileName(std::wstring_view name)
{
    std::wstring out;
    out.reserve(name.size());
    for (wchar_t c : name) {
        // Control characters are dropped, not replaced.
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
    // Checked after trimming, so "CON." becomes "CON" and then "_CON".
    if (IsReservedDeviceName(out) && !out.empty())
        out.insert(out.begin(), L'_');
    if (out.size() > kMaxFileNameLength) {
        size_t keep = kMaxFileNameLength;
        // With 120 units, keep starts at 100; if unit 99 is a high surrogate it goes too, so the
        // name never ends in half a pair.
        if (out[keep - 1] >= 0xD800 && out[keep - 1] <= 0xDBFF)
            --keep;
        out.resize(keep);
        // The cut may leave a blank or dot at the end, so they are trimmed again.
        TrimTrailingBlanksAndDots(out);
    }
    return out;
}

std::wstring EpisodeDownloadFolder(const std::wstring& downloadsPath, const std::wstring& feedFolderName)
{
    std::wstring folder = downloadsPath;
    // An empty downloadsPath yields just "\".
    if (folder.empty() || folder.back() != L'\\')
        folder += L'\\';
    std::wstring feed = SanitizeFileName(feedFolderName);
    // A feed name that sanitises to nothing adds no sub-folder, and the files land in the
    // downloads folder itself.
    if (!feed.empty())
        folder += feed + L'\\';
    return folder;
}

std::wstring GetEpisodeFileExtension(std::wstring_view url, std::wstring_view type)
{
    std::wstring_view path = url.substr(0, url.find_first_of(L"?#"));
    size_t dot = path.rfind(L'.');
    size_t slash = path.rfind(L'/');
    if (dot != std::wstring_view::npos && (slash == std::wstring_view::npos || dot > slash) &&
        IsMediaExtension(path.substr(dot + 1)))
        return std::wstring(path.substr(dot));
    const wchar_t* typed = ExtensionOfType(type);
    return typed ? typed : L".mp3";
}

std::wstring AddressWithoutQuery(std::wstring_view url)
{
    return std::wstring(url.substr(0, url.find_first_of(L"?#")));
}

std::wstring EpisodeGuidScope(std::wstring_view feedAddress)
{
    return L"guid:" + AddressWithoutQuery(feedAddress) + L"#";
}

std::wstring EpisodeGuidKey(std::wstring_view feedAddress, std::wstring_view guid)
{
    if (guid.empty())
        return std::wstring();
    std::wstring key = EpisodeGuidScope(feedAddress);
    for (wchar_t c : guid)
        key += c < 32 || c == 127 ? L' ' : c;
    return key;
}

DownloadPlan PlanEpisodeDownloads(const std::vector<PodcastEpisode>& episodes, const std::vector<int>& indexes,
                                  const DownloadPlace& place)
{
    // A guid or an address that two episodes of the feed share tells
    // neither of them apart.
    std::unordered_map<std::wstring, int> guids, addresses;
    // Counted over the whole feed, not only the indexes pressed for.
    for (const PodcastEpisode& episode : episodes) {
        if (!episode.guid.empty())
            ++guids[episode.guid];
        if (!episode.enclosureUrl.empty())
            ++addresses[AddressWithoutQuery(episode.enclosureUrl)];
    }
    DownloadPlan plan;
    std::set<std::wstring> given;  // keys of the names handed out during this press
    for (int index : indexes) {
        // An index outside the list is ignored and not counted as skipped.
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
        std::wstring extension = GetEpisodeFileExtension(episode.enclosureUrl, episode.enclosureType);
        std::wstring name = base + extension;
        // Only the first name is checked against the place; a taken one is counted skipped rather
        // than numbered.
        if (place.targetTaken(place.folder + name)) {
            ++plan.skipped;
            continue;
        }
        // Two episodes titled "News" with ".mp3" get "News.mp3" and "News (2).mp3"; names are
        // compared by nameKey, so "news.mp3" and "News.mp3" collide where the file system folds
        // case.
        for (int counter = 2; given.count(place.nameKey(name)); ++counter)
            name = base + L" (" + std::to_wstring(counter) + L")" + extension;
        given.insert(place.nameKey(name));
        DownloadRequest request;
        request.targetPath = place.folder + name;
        request.url = episode.enclosureUrl;
        // The guid is non-empty here, so operator[] finds the entry counted above; a count of 2 or
        // more leaves guidKey empty.
        if (!episode.guid.empty() && guids[episode.guid] == 1)
            request.guidKey = EpisodeGuidKey(place.feedAddress, episode.guid);
        std::wstring address = AddressWithoutQuery(episode.enclosureUrl);
        // The enclosure address is non-empty here, so it was counted above.
        if (addresses[address] == 1)
            request.addressKey = address;
        plan.requests.push_back(std::move(request));
    }
    return plan;
}

}  // namespace feeds
