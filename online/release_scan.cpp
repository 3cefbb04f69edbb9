/*
 * Scans the release feed's JSON by hand with a few position helpers. SkipString, MatchingEnd and
 * ValueEnd return the end of a token, or npos when the text stops first, and ForEachMember walks
 * one object's top-level members with them. The public functions use these to cut the first
 * release out of the list, read string fields, sort the download assets and pull markers out of
 * the notes. They also compare dotted version numbers.
 */
#include "online/release_scan.h"

#include <climits>

#include "foundation/text.h"
#include "online/file_digest.h"

namespace {

constexpr size_t npos = std::string::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

size_t SkipBlanks(const std::string& text, size_t at)
{
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    return at;
}

// From the opening quote at `at`, the position just after the closing one;
// npos when the string never ends.
size_t SkipString(const std::string& text, size_t at)
{
    for (size_t i = at + 1; i < text.size(); ++i) {
        // A backslash skips the next character, so an escaped quote does not end the string.
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return npos;
}

// From the "{" or "[" at `at`, the position of its matching closer; npos
// when the text ends first.
size_t MatchingEnd(const std::string& text, size_t at)
{
    int depth = 0;
    for (size_t i = at; i < text.size(); ++i) {
        char c = text[i];
        // Strings are jumped over whole, so brackets inside them are not counted; next - 1 because
        // the loop's ++i adds the one back.
        if (c == '"') {
            size_t next = SkipString(text, i);
            if (next == npos)
                return npos;
            i = next - 1;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            // Braces and brackets share one depth counter; the closer that brings it back to zero
            // is taken as the match.
            if (--depth == 0)
                return i;
        }
    }
    return npos;
}

// The end (one past) of the value starting at `at`: a string, an object or
// array, or a bare literal.
size_t ValueEnd(const std::string& text, size_t at)
{
    if (at >= text.size())
        return npos;
    if (text[at] == '"')
        return SkipString(text, at);
    if (text[at] == '{' || text[at] == '[') {
        size_t end = MatchingEnd(text, at);
        return end == npos ? npos : end + 1;
    }
    size_t end = at;
    // A bare literal runs to the next comma, closer or blank; at a comma or closer itself the end
    // equals the start.
    while (end < text.size() && text[end] != ',' && text[end] != '}' && text[end] != ']' && !IsBlank(text[end]))
        ++end;
    return end;
}

// Calls visit(key, valueStart, valueEnd) for each member of the object that
// begins at `at`, until visit returns false or the object ends.
template <typename Visit>
void ForEachMember(const std::string& text, size_t at, Visit visit)
{
    at = SkipBlanks(text, at);
    if (at >= text.size() || text[at] != '{')
        return;
    size_t i = at + 1;
    for (;;) {
        i = SkipBlanks(text, i);
        if (i >= text.size() || text[i] != '"')
            return;
        size_t keyEnd = SkipString(text, i);
        if (keyEnd == npos)
            return;
        // keyEnd is one past the closing quote, so subtracting 2 drops both quotes; escapes in the
        // key are kept as they stand.
        std::string key = text.substr(i + 1, keyEnd - i - 2);
        i = SkipBlanks(text, keyEnd);
        if (i >= text.size() || text[i] != ':')
            return;
        size_t valueStart = SkipBlanks(text, i + 1);
        size_t valueEnd = ValueEnd(text, valueStart);
        if (valueEnd == npos)
            return;
        if (!visit(key, valueStart, valueEnd))
            return;
        i = SkipBlanks(text, valueEnd);
        // Anything but a comma after a value ends the walk, the object's closing brace included.
        if (i >= text.size() || text[i] != ',')
            return;
        ++i;
    }
}

bool ContainsAny(const std::string& text, std::initializer_list<const char*> parts)
{
    for (const char* part : parts)
        if (text.find(part) != npos)
            return true;
    return false;
}

// "https://" and more, in any case, as the updater's fetch takes it.
bool IsSecureAddress(const std::string& url) { return url.size() > 8 && ToLowerAscii(url.substr(0, 8)) == "https://"; }

// The run of characters accepted by `accept` after the first occurrence of
// `marker` that is followed by at least one of them.
template <typename Accept>
std::string RunAfterMarker(const std::string& text, const std::string& marker, Accept accept)
{
    for (size_t at = text.find(marker); at != npos; at = text.find(marker, at + 1)) {
        size_t start = at + marker.size();
        size_t end = start;
        while (end < text.size() && accept(text[end]))
            ++end;
        if (end > start)
            return text.substr(start, end - start);
    }
    return std::string();
}

}  // namespace

std::string FirstReleaseObject(const std::string& json)
{
    size_t list = SkipBlanks(json, 0);
    // A byte-order mark before the list is no reason to refuse it.
    if (json.compare(list, 3, "\xEF\xBB\xBF") == 0)
        list = SkipBlanks(json, list + 3);
    if (list >= json.size() || json[list] != '[')
        return std::string();
    size_t start = SkipBlanks(json, list + 1);
    if (start >= json.size() || json[start] != '{')
        return std::string();
    size_t end = MatchingEnd(json, start);
    return end == npos ? json.substr(start) : json.substr(start, end - start + 1);
}

std::string ExtractReleaseField(const std::string& object, const char* key)
{
    std::string value;
    ForEachMember(object, 0, [&](const std::string& name, size_t start, size_t end) {
        if (name != key)
            return true;
        // Only a string value is taken, without its quotes; finding the key stops the walk either
        // way, so a later member with the same key is never read.
        if (object[start] == '"')
            value = object.substr(start + 1, end - start - 2);
        return false;
    });
    return value;
}

ReleaseAssets ChooseReleaseAssets(const std::string& release)
{
    ReleaseAssets chosen;
    ReleaseAsset fallbackZip;
    bool markedZip = false;
    ForEachMember(release, 0, [&](const std::string& name, size_t start, size_t end) {
        if (name != "assets")
            return true;
        // An "assets" member that is not an array ends the walk with no assets chosen.
        if (release[start] != '[')
            return false;
        size_t i = start + 1;
        while (i < end) {
            i = SkipBlanks(release, i);
            if (i >= end || release[i] != '{')
                break;
            size_t objectEnd = MatchingEnd(release, i);
            // An asset whose closer lies at or past the array's end stops the scan, so every asset
            // is read from inside the array's span.
            if (objectEnd == npos || objectEnd >= end)
                break;
            std::string asset = release.substr(i, objectEnd - i + 1);
            i = SkipBlanks(release, objectEnd + 1);
            if (i < end && release[i] == ',')
                ++i;

            std::string assetName = ToLowerAscii(ExtractReleaseField(asset, "name"));
            ReleaseAsset entry{ExtractReleaseField(asset, "browser_download_url"),
                               ParseSha256Digest(ExtractReleaseField(asset, "digest"))};
            // Only what the updater can fetch is offered.
            if (!IsSecureAddress(entry.url) || ContainsAny(assetName, {"linux", "macos", "darwin", "mac-", "-mac"}))
                continue;
            // Example: "App-Setup.exe" lowered holds "setup" and ".exe", so it replaces any
            // earlier installer; "app-win64.zip" becomes the marked zip, while "app.zip" only
            // fills fallbackZip when no unmarked zip came before.
            if (ContainsAny(assetName, {"setup", "installer"}) && assetName.find(".exe") != npos) {
                chosen.installer = entry;
            } else if (assetName.find(".zip") != npos) {
                if (ContainsAny(assetName, {"windows", "win64", "win32", "win-", "-win"})) {
                    chosen.zip = entry;
                    markedZip = true;
                } else if (fallbackZip.url.empty()) {
                    fallbackZip = entry;
                }
            }
        }
        return false;
    });
    // A marked zip beats the fallback whatever their order; with neither, zip stays empty.
    if (!markedZip)
        chosen.zip = fallbackZip;
    return chosen;
}

std::string FindCommitInNotes(const std::string& notes)
{
    // Only lower-case hex is accepted, so after "commit ABC" the search moves on to the next
    // "commit ".
    return RunAfterMarker(notes, "commit ", [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string FindVersionInNotes(const std::string& notes)
{
    return RunAfterMarker(notes, "**Version:** ", [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

std::vector<int> ParseVersionNumbers(const std::string& text)
{
    std::vector<int> numbers;
    size_t i = 0;
    if (i < text.size() && (text[i] == 'v' || text[i] == 'V'))
        ++i;
    for (;;) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9')
            break;
        long long value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + (text[i] - '0');
            // Clamping on each digit keeps the value from overflowing: "99999999999" gives
            // INT_MAX.
            if (value > INT_MAX)
                value = INT_MAX;
            ++i;
        }
        numbers.push_back(static_cast<int>(value));
        if (i >= text.size() || text[i] != '.')
            break;
        ++i;
    }
    return numbers;
}

bool IsVersionNewer(const std::string& candidate, const std::string& current)
{
    std::vector<int> a = ParseVersionNumbers(candidate);
    std::vector<int> b = ParseVersionNumbers(current);
    size_t n = a.size() > b.size() ? a.size() : b.size();
    a.resize(n, 0);
    b.resize(n, 0);
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return a[i] > b[i];
    return false;
}
