// Reading the playlist texts that stations hand out. Bytes, not text: the
// bodies are UTF-8 (or anything else; nothing is rejected).
#include "online/radio_streams.h"

#include "foundation/text.h"

namespace {

// As many streams as a station offers, and a menu the user can go through.
constexpr size_t kMaxChoices = 20;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string TrimBlanks(const std::string& text)
{
    size_t end = text.size();
    // Only spaces and tabs count as blanks here, unlike TrimLine, which also drops carriage
    // returns.
    while (end > 0 && IsBlank(text[end - 1]))
        --end;
    size_t start = 0;
    while (start < end && IsBlank(text[start]))
        ++start;
    return text.substr(start, end - start);
}

// A line as both readers see it: leading blanks off, trailing blanks and CRs off.
std::string TrimLine(const std::string& line)
{
    // Dropping a trailing CR makes CRLF and LF bodies read alike.
    size_t end = line.size();
    while (end > 0 && (IsBlank(line[end - 1]) || line[end - 1] == '\r'))
        --end;
    size_t start = 0;
    while (start < end && IsBlank(line[start]))
        ++start;
    return line.substr(start, end - start);
}

std::vector<std::string> TrimmedLines(const std::string& body)
{
    std::vector<std::string> lines;
    // Splits at every LF; the text after the last LF is a line of its own, so "a\nb\n" gives "a",
    // "b" and "", and an empty body gives one empty line.
    size_t start = 0;
    for (;;) {
        size_t end = body.find('\n', start);
        lines.push_back(TrimLine(body.substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

// rfind starting at 0 matches only at position 0, so this is a prefix test.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool IsPlsBody(const std::string& body, const std::string& lower)
{
    // At least ten bytes, the length of the marker, and the marker found anywhere, in any letter
    // case.
    return body.size() >= 10 && lower.find("[playlist]") != std::string::npos;
}

// The trimmed value after the first `key` (looked up in the lower-case
// copy) up to the end of its line; "" when the key is missing.
std::string PlsValue(const std::string& body, const std::string& lower, const std::string& key)
{
    // The position found in the lower-case copy is used in the body, as ASCII lower-casing keeps
    // every byte in its place.
    size_t at = lower.find(key);
    if (at == std::string::npos)
        return std::string();
    size_t start = at + key.size();
    size_t end = body.find_first_of("\r\n", start);
    return TrimBlanks(body.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

}  // namespace

bool IsPlaylistUrl(const std::wstring& url)
{
    // The query is dropped before the ending is checked, so "a.pls?x=1" counts; each minimum needs
    // at least one character before the dot.
    std::wstring lower = ToLowerText(url.substr(0, url.find(L'?')));
    auto endsWith = [&](const wchar_t* suffix, size_t minimum) {
        std::wstring s(suffix);
        return lower.size() >= minimum && lower.compare(lower.size() - s.size(), s.size(), s) == 0;
    };
    return endsWith(L".m3u", 5) || endsWith(L".pls", 5) || endsWith(L".m3u8", 6);
}

std::wstring FirstStreamInPlaylist(const std::string& body)
{
    std::string lower = ToLowerAscii(body);
    // The PLS File1 entry comes first; otherwise, or when its value is empty, the first line
    // starting "http" that is not a comment.
    if (IsPlsBody(body, lower) && lower.find("file1=") != std::string::npos) {
        std::string url = PlsValue(body, lower, "file1=");
        if (!url.empty())
            return Utf8ToWide(url);
    }
    for (const std::string& line : TrimmedLines(body))
        if (line.size() >= 4 && line[0] != '#' && StartsWith(line, "http"))
            return Utf8ToWide(line);
    return std::wstring();
}

std::vector<StreamChoice> ParsePlaylistEntries(const std::string& body)
{
    std::vector<StreamChoice> choices;
    std::string lower = ToLowerAscii(body);
    if (IsPlsBody(body, lower)) {
        // File1 to File20 are tried one by one and gaps are skipped: File1 and File3 give two
        // choices, the second titled "Stream 3" when it has no Title3.
        for (int n = 1; n <= static_cast<int>(kMaxChoices); ++n) {
            std::string number = std::to_string(n);
            std::string url = PlsValue(body, lower, "file" + number + "=");
            if (url.empty())
                continue;
            std::string title = PlsValue(body, lower, "title" + number + "=");
            choices.push_back({Utf8ToWide(url), title.empty() ? L"Stream " + Utf8ToWide(number) : Utf8ToWide(title)});
        }
        if (!choices.empty())
            return choices;
    }
    std::string pendingTitle;
    int count = 1;
    for (const std::string& line : TrimmedLines(body)) {
        if (line.empty())
            continue;
        // The title after the first comma is kept for the next URL line and is cleared only once
        // that URL is taken.
        if (line.size() >= 8 && StartsWith(line, "#EXTINF:")) {
            size_t comma = line.find(',');
            if (comma != std::string::npos && comma + 1 < line.size())
                pendingTitle = line.substr(comma + 1);
            continue;
        }
        if (line[0] == '#' || line.size() < 4)
            continue;
        if (StartsWith(line, "http")) {
            // Unnamed streams are numbered by the URLs taken so far, starting at 1.
            std::wstring title = pendingTitle.empty() ? L"Stream " + std::to_wstring(count) : Utf8ToWide(pendingTitle);
            choices.push_back({Utf8ToWide(line), title});
            if (choices.size() == kMaxChoices)
                break;
            pendingTitle.clear();
            ++count;
        }
    }
    return choices;
}
