/*
 * Builds each result in a single pass over the characters, with no shared state. MakeSafeFileTitle
 * replaces, trims and cuts the title before checking it for a device name last.
 */
#include "online/youtube_text.h"

#include <cwctype>

#include "foundation/text.h"
#include "online/feeds/json_text.h"

namespace {

constexpr size_t kMaxTitleCharacters = 150;

bool IsIdCharacter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_' || c == L'-';
}

bool IsIdText(const std::wstring& id, size_t minLength, size_t maxLength)
{
    if (id.size() < minLength || id.size() > maxLength)
        return false;
    for (wchar_t c : id)
        if (!IsIdCharacter(c))
            return false;
    return true;
}

// The system takes these names, with any extension, for devices.
bool IsReservedDeviceName(const std::wstring& stem)
{
    // Only the part before the first dot counts, with trailing blanks dropped: "Com1 .txt" gives
    // "com1" and is reserved.
    std::wstring name = stem.substr(0, stem.find(L'.'));
    while (!name.empty() && name.back() == L' ')
        name.pop_back();
    name = ToLowerText(name);
    for (const wchar_t* device : {L"con", L"prn", L"aux", L"nul"})
        if (name == device)
            return true;
    return name.size() == 4 && (name.compare(0, 3, L"com") == 0 || name.compare(0, 3, L"lpt") == 0) &&
           name[3] >= L'1' && name[3] <= L'9';
}

}  // namespace

std::wstring StripShellChars(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t c : text)
        if (std::wstring(L"\"%&<>^|").find(c) == std::wstring::npos)
            out += c;
    return out;
}

std::wstring MakeSafeFileTitle(const std::wstring& title)
{
    std::wstring out;
    for (wchar_t c : title) {
        // Forbidden characters become blanks rather than vanishing, so words stay apart;
        // characters below 32 are dropped.
        if (std::wstring(L"\"*/:<>?\\|").find(c) != std::wstring::npos)
            out += L' ';
        else if (c >= 32)
            out += c;
    }
    size_t first = 0;
    while (first < out.size() && std::iswspace(out[first]))
        ++first;
    size_t last = out.size();
    while (last > first && std::iswspace(out[last - 1]))
        --last;
    out = out.substr(first, last - first);
    // If the 150th character is a high surrogate, keeping it would split its pair, so only 149 are
    // kept.
    if (out.size() > kMaxTitleCharacters) {
        size_t cut = kMaxTitleCharacters;
        if (out[cut - 1] >= 0xD800 && out[cut - 1] <= 0xDBFF)
            --cut;
        out.resize(cut);
    }
    if (out.empty())
        return L"video";
    // Checked after trimming, so "  nul " becomes "_nul".
    if (IsReservedDeviceName(out))
        out = L"_" + out;
    return out;
}

std::wstring EscapeOutputTemplateText(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t c : text) {
        out += c;
        // "100%" becomes "100%%".
        if (c == L'%')
            out += L'%';
    }
    return out;
}

bool IsValidYouTubeVideoId(const std::wstring& id) { return IsIdText(id, 11, 11); }
bool IsValidYouTubeListId(const std::wstring& id) { return IsIdText(id, 1, 64); }

std::wstring ExtractJsonStringUnescaped(const std::wstring& json, const std::wstring& key)
{
    return feeds::ControlsAsBlanks(feeds::JsonMemberString(json, key));
}

std::wstring ExtractFirstJsonString(const std::wstring& json, std::initializer_list<const wchar_t*> keys)
{
    for (const wchar_t* key : keys) {
        std::wstring value = ExtractJsonStringUnescaped(json, key);
        if (!value.empty())
            return value;
    }
    return std::wstring();
}

std::wstring PercentEncodeUtf8(const std::wstring& text)
{
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring out;
    // Encodes the UTF-8 bytes, not the UTF-16 units: "é" gives "%C3%A9" and a blank gives "%20".
    for (unsigned char byte : WideToUtf8(text)) {
        bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                    byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (keep) {
            out += static_cast<wchar_t>(byte);
        } else {
            out += L'%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}
