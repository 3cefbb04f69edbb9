/*
 * Parses INI text into an ordered list of sections and entries, writes it back, and reads and
 * edits keys with profile-style lookup, in which names are compared by SameIniName and the first
 * matching section or key wins. Parsing merges a repeated header into the first section of that
 * name. Lines before any header go into a nameless section at the front. Lines that are not
 * entries are kept as entries without a value, so serializing writes them out again. Readers
 * return pointers into the document, which hold only until its sections or entries next change.
 */
#include "foundation/ini_document.h"

#include <algorithm>
#include <cwctype>

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring Trim(const std::wstring& text)
{
    size_t first = 0;
    while (first < text.size() && IsBlank(text[first]))
        ++first;
    size_t last = text.size();
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

}  // namespace

// Profile names compare ignoring case; towlower in the C locale the program
// runs in folds ASCII letters only, and so these names are compared.
bool SameIniName(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

namespace {

std::wstring CutValue(const std::wstring& value)
{
    // The explicit length 3 puts the NUL into the search set, which a plain literal would end
    // before; "a\r\nb" becomes "a".
    size_t end = value.find_first_of(std::wstring(L"\r\n\0", 3));
    return end == std::wstring::npos ? value : value.substr(0, end);
}

IniSection* FindSection(IniDocument& document, const std::wstring& name)
{
    // The nameless section is never matched here, so no lookup by name reaches the lines before
    // the first header.
    for (IniSection& section : document.sections)
        if (!section.name.empty() && SameIniName(section.name, name))
            return &section;
    return nullptr;
}

const IniSection* FindSection(const IniDocument& document, const std::wstring& name)
{
    // The const overload reuses the mutable search and only hands the result back as const.
    return FindSection(const_cast<IniDocument&>(document), name);
}

IniSection& SectionForWriting(IniDocument& document, const std::wstring& name)
{
    if (IniSection* found = FindSection(document, name))
        return *found;
    document.sections.push_back(IniSection{name, {}});
    return document.sections.back();
}

}  // namespace

IniDocument ParseIniText(const std::wstring& text)
{
    IniDocument document;
    IniSection* current = nullptr;
    size_t position = 0;
    while (position < text.size()) {
        // Lines end at LF, and a CR before it is dropped below, so both CR LF and bare LF files
        // parse alike.
        size_t end = text.find(L'\n', position);
        if (end == std::wstring::npos)
            end = text.size();
        size_t length = end - position;
        if (length > 0 && text[end - 1] == L'\r')
            --length;
        // The cut comes before trimming, so a 40000-character line keeps its first 32767
        // characters, less any edge blanks.
        std::wstring line = Trim(text.substr(position, std::min(length, kMaxIniLineChars)));
        position = end + 1;
        if (line.empty())
            continue;
        if (line[0] == L'[') {
            size_t close = line.rfind(L']');
            // The name runs from after '[' to the last ']', so "[Main" gives "Main" and "[a]b]"
            // gives "a]b".
            std::wstring name = line.substr(1,
                                            close == std::wstring::npos || close == 0 ? std::wstring::npos : close - 1);
            // A header repeated later in the file adds to the first one, as
            // the profile reader only ever finds the first.
            current = name.empty() ? nullptr : FindSection(document, name);
            if (!current) {
                document.sections.push_back(IniSection{name, {}});
                current = &document.sections.back();
            }
            continue;
        }
        if (!current) {
            // Reached only before the first header, while the list is still empty, so the nameless
            // section is the first one.
            document.sections.insert(document.sections.begin(), IniSection{L"", {}});
            current = &document.sections.front();
        }
        size_t equals = line.find(L'=');
        // A line without '=' or starting with '=', such as "; note" or "=x", is kept whole and
        // written back unchanged.
        if (equals == std::wstring::npos || equals == 0) {
            current->entries.push_back(IniEntry{line, L"", false});
            continue;
        }
        // "Key = Value " is stored as the name "Key" and the value "Value".
        current->entries.push_back(IniEntry{Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)), true});
    }
    return document;
}

std::wstring SerializeIniText(const IniDocument& document)
{
    std::wstring text;
    size_t estimate = 0;
    for (const IniSection& section : document.sections)
        for (const IniEntry& entry : section.entries)
            estimate += entry.name.size() + entry.value.size() + 3;
    text.reserve(estimate + 64 * document.sections.size());
    for (const IniSection& section : document.sections) {
        if (!section.name.empty()) {
            text += L'[';
            text += section.name;
            text += L"]\r\n";
        }
        for (const IniEntry& entry : section.entries) {
            text += entry.name;
            if (entry.hasValue) {
                text += L'=';
                text += entry.value;
            }
            text += L"\r\n";
        }
    }
    return text;
}

const std::wstring* FindIniValue(const IniDocument& document, const std::wstring& section, const std::wstring& key)
{
    const IniSection* found = FindSection(document, section);
    if (!found)
        return nullptr;
    for (const IniEntry& entry : found->entries)
        if (entry.hasValue && SameIniName(entry.name, key))
            return &entry.value;
    return nullptr;
}

std::wstring UnquoteIniValue(const std::wstring& value)
{
    // Only a matching pair is removed: "'x'" gives x, while "\"x'" and a lone quote stay as they
    // are.
    if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::vector<IniEntry> GetIniSection(const IniDocument& document, const std::wstring& section)
{
    const IniSection* found = FindSection(document, section);
    // The entries are returned as a copy.
    return found ? found->entries : std::vector<IniEntry>();
}

std::vector<const std::wstring*> FindNumberedIniValues(const IniDocument& document, const std::wstring& section,
                                                       const std::wstring& prefix, int count)
{
    std::vector<std::pair<int, const std::wstring*>> numbered;
    const IniSection* found = FindSection(document, section);
    if (!found || count <= 0)
        return {};
    for (const IniEntry& entry : found->entries) {
        const std::wstring& name = entry.name;
        // At most 10 digits after the prefix, so the decimal value below cannot overflow a long
        // long.
        size_t digits = name.size() - std::min(name.size(), prefix.size());
        if (!entry.hasValue || digits == 0 || digits > 10 || !SameIniName(name.substr(0, prefix.size()), prefix))
            continue;
        // The key a loop would ask for is the index in plain decimal.
        if (digits > 1 && name[prefix.size()] == L'0')
            continue;
        long long index = 0;
        for (size_t i = prefix.size(); i < name.size() && index >= 0; ++i)
            index = name[i] >= L'0' && name[i] <= L'9' ? index * 10 + (name[i] - L'0') : -1;
        if (index >= 0 && index < count)
            numbered.emplace_back(static_cast<int>(index), &entry.value);
    }
    // Stable: of two equal keys the first in the file stays first.
    std::stable_sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const std::wstring*> values;
    values.reserve(numbered.size());
    // Only the first of each run of equal indexes is kept. Missing indexes leave no slot, so keys
    // 0 and 2 give a two-element result.
    for (size_t i = 0; i < numbered.size(); ++i)
        if (i == 0 || numbered[i].first != numbered[i - 1].first)
            values.push_back(numbered[i].second);
    return values;
}

void SetIniValue(IniDocument& document, const std::wstring& section, const std::wstring& key, const std::wstring& value)
{
    IniSection& target = SectionForWriting(document, section);
    std::wstring clean = CutValue(value);
    // Only the first matching key is updated; later duplicates stay, unread. Bare lines never
    // match.
    for (IniEntry& entry : target.entries) {
        if (entry.hasValue && SameIniName(entry.name, key)) {
            entry.value = std::move(clean);
            return;
        }
    }
    target.entries.push_back(IniEntry{key, std::move(clean), true});
}

void ReplaceIniSection(IniDocument& document, const std::wstring& section,
                       const std::vector<std::pair<std::wstring, std::wstring>>& entries)
{
    IniSection& target = SectionForWriting(document, section);
    // Clearing also drops the section's comments and bare lines.
    target.entries.clear();
    target.entries.reserve(entries.size());
    for (const auto& [name, value] : entries)
        target.entries.push_back(IniEntry{CutValue(name), CutValue(value), true});
}

void RemoveIniSection(IniDocument& document, const std::wstring& section)
{
    // Only the first matching named section is erased; the nameless one cannot be removed this
    // way.
    for (auto it = document.sections.begin(); it != document.sections.end(); ++it) {
        if (!it->name.empty() && SameIniName(it->name, section)) {
            document.sections.erase(it);
            return;
        }
    }
}
