#include "online/feeds/podcast_json.h"

#include "online/feeds/json_value.h"
#include "online/feeds/wide_utf8.h"

namespace feeds {

namespace {

// The first "chapters" array of an object, looking into nested objects
// when the top one has none.
const JsonValue* FindChaptersArray(const JsonValue& value)
{
    if (value.kind != JsonValue::Object)
        return nullptr;
    const JsonValue* chapters = value.Member(L"chapters");
    if (chapters && chapters->kind == JsonValue::Array)
        return chapters;
    for (const auto& member : value.members)
        if (const JsonValue* nested = FindChaptersArray(member.value))
            return nested;
    return nullptr;
}

void CollectResults(const JsonValue& value, std::vector<PodcastSearchResult>& results)
{
    if (value.kind == JsonValue::Object) {
        PodcastSearchResult result{value.StringMember(L"collectionName"), value.StringMember(L"feedUrl"),
                                   value.StringMember(L"artistName")};
        if (value.complete && !result.name.empty() && !result.feedUrl.empty())
            results.push_back(std::move(result));
        for (const auto& member : value.members)
            CollectResults(member.value, results);
    } else if (value.kind == JsonValue::Array) {
        for (const JsonValue& item : value.items)
            CollectResults(item, results);
    }
}

}  // namespace

std::vector<ChapterEntry> ParseChapterDocument(std::wstring_view text)
{
    std::vector<ChapterEntry> chapters;
    JsonValue root = ParseJson(text);
    const JsonValue* list = FindChaptersArray(root);
    if (!list)
        return chapters;
    for (const JsonValue& item : list->items) {
        if (item.kind != JsonValue::Object || !item.complete)
            continue;
        ChapterEntry chapter;
        const JsonValue* start = item.Member(L"startTime");
        if (start && start->kind == JsonValue::Number)
            chapter.startSeconds = start->number;
        chapter.title = item.StringMember(L"title");
        chapters.push_back(std::move(chapter));
    }
    return chapters;
}

std::vector<PodcastSearchResult> ParseDirectoryAnswer(std::wstring_view text)
{
    std::vector<PodcastSearchResult> results;
    CollectResults(ParseJson(text), results);
    return results;
}

std::wstring UrlEncodeTerm(std::wstring_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::wstring out;
    for (unsigned char b : WideToUtf8Bytes(text)) {
        bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
                    b == '.' || b == '_' || b == '~';
        if (keep) {
            out += wchar_t(b);
        } else if (b == ' ') {
            out += L'+';
        } else {
            out += L'%';
            out += wchar_t(kHex[b >> 4]);
            out += wchar_t(kHex[b & 15]);
        }
    }
    return out;
}

}  // namespace feeds
