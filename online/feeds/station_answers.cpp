#include "online/feeds/station_answers.h"

#include <algorithm>
#include <optional>

#include "online/feeds/feed_text.h"
#include "online/feeds/json_text.h"
#include "online/feeds/xml_scan.h"

namespace feeds {

namespace {

constexpr size_t npos = std::wstring_view::npos;

// The quoted marker "name" in the text.
size_t FindMarker(std::wstring_view text, std::wstring_view name, size_t from = 0)
{
    return text.find(L"\"" + std::wstring(name) + L"\"", from);
}

// The text of the station array of an iHeartRadio answer, from its "[" to
// the matching "]" (or the end of the answer); "" when there is none.
std::wstring_view IHeartStationArray(std::wstring_view answer)
{
    size_t open = npos;
    size_t hits = FindMarker(answer, L"hits");
    if (hits != npos)
        open = answer.find(L'[', hits);
    size_t stations = FindMarker(answer, L"stations");
    if (open == npos && stations != npos) {
        size_t results = FindMarker(answer, L"results", stations);
        if (results != npos)
            open = answer.find(L'[', results);
        if (open == npos)
            open = answer.find(L'[', stations);
    }
    if (open == npos)
        return std::wstring_view();
    size_t end = JsonValueEnd(answer, open);
    return answer.substr(open, end == kJsonNone ? npos : end - open);
}

// The leading digits as a number, as _wtoi reads an attribute's value.
int LeadingNumber(std::wstring_view text)
{
    long long value = 0;
    for (size_t i = 0; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = std::min(2147483647LL, value * 10 + (text[i] - L'0'));
    return static_cast<int>(value);
}

}  // namespace

std::vector<StationSearchResult> ReadRadioBrowserAnswer(std::wstring_view answer)
{
    std::vector<StationSearchResult> results;
    ForEachJsonObject(answer, [&](std::wstring_view object) {
        StationSearchResult r;
        r.name = JsonMemberString(object, L"name");
        r.url = JsonMemberString(object, L"url_resolved");
        if (r.url.empty())
            r.url = JsonMemberString(object, L"url");
        r.location = JsonMemberString(object, L"country");
        r.bitrate = JsonMemberInt(object, L"bitrate");
        r.source = STATION_SOURCE_RADIO_BROWSER;
        if (!r.name.empty() && !r.url.empty())
            results.push_back(std::move(r));
    });
    return results;
}

std::vector<StationSearchResult> ReadTuneInAnswer(std::wstring_view answer)
{
    std::vector<StationSearchResult> results;
    size_t at = 0;
    while (std::optional<XmlTag> tag = NextXmlTag(answer, at)) {
        at = tag->end;
        if (tag->kind == XmlTag::End || tag->name != L"outline" ||
            XmlAttributeText(tag->attributes, L"type") != L"audio")
            continue;
        StationSearchResult r;
        // The directory writes XML: its references stand for characters in
        // the name and place the user hears and in the link fetched next
        // ("...Tune.ashx?id=s1&amp;formats=mp3"). A doubly encoded
        // ampersand in a name is one ampersand too.
        if (std::optional<XmlAttributeValue> text = FindXmlAttribute(tag->attributes, L"text"))
            r.name = DecodeXmlReferences(ReplaceRescanning(text->raw, L"&amp;", L'&'));
        r.url = XmlAttributeText(tag->attributes, L"URL");
        r.location = XmlAttributeText(tag->attributes, L"subtext");
        r.bitrate = LeadingNumber(XmlAttributeText(tag->attributes, L"bitrate"));
        r.source = STATION_SOURCE_TUNEIN;
        if (!r.name.empty() && !r.url.empty())
            results.push_back(std::move(r));
    }
    return results;
}

bool HasIHeartHits(std::wstring_view answer) { return FindMarker(answer, L"hits") != npos; }

std::vector<StationSearchResult> ReadIHeartAnswer(std::wstring_view answer)
{
    std::vector<StationSearchResult> results;
    ForEachJsonObject(IHeartStationArray(answer), [&](std::wstring_view object) {
        StationSearchResult r;
        r.name = JsonMemberString(object, L"name");
        if (r.name.empty())
            r.name = JsonMemberString(object, L"description");
        // An identifier is a number or a string: null or true names no
        // station.
        size_t id = FindJsonMember(object, L"id");
        if (id != kJsonNone && object[id] == L'"')
            r.stationId = JsonStringAt(object, id);
        else if (id != kJsonNone && (object[id] == L'-' || (object[id] >= L'0' && object[id] <= L'9')))
            r.stationId = std::wstring(JsonValueText(object, id));
        r.location = JsonMemberString(object, L"city");
        std::wstring state = JsonMemberString(object, L"state");
        if (!state.empty())
            r.location += (r.location.empty() ? L"" : L", ") + state;
        std::wstring callLetters = JsonMemberString(object, L"callLetters");
        if (!callLetters.empty() && r.name.find(callLetters) == std::wstring::npos)
            r.name = callLetters + L" - " + r.name;
        r.source = STATION_SOURCE_IHEART;
        if (!r.name.empty() && !r.stationId.empty())
            results.push_back(std::move(r));
    });
    return results;
}

std::vector<std::wstring> ReadCountryNames(std::wstring_view answer)
{
    std::vector<std::wstring> names;
    ForEachJsonObject(answer, [&](std::wstring_view object) {
        std::wstring name = JsonMemberString(object, L"name");
        if (!name.empty())
            names.push_back(std::move(name));
    });
    return names;
}

}  // namespace feeds
