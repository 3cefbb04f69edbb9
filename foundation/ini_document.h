// An INI text held in memory: sections of "name=value" entries, looked up
// the way the Win32 profile functions look them up (names ignoring case,
// the first of two equal keys wins, blanks around names and values dropped,
// one pair of matching quotes around a value removed on reading). Lines
// that are not entries (comments, a bare word) are kept as they stand, so a
// file read and written again keeps what we do not own. No state; any
// thread, one document per thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct IniEntry {
    std::wstring name;
    std::wstring value;
    bool hasValue = true;  // false: a line without '=' (kept verbatim in name)
};

struct IniSection {
    std::wstring name;  // "" for lines before the first section header
    std::vector<IniEntry> entries;
};

struct IniDocument {
    std::vector<IniSection> sections;
};

// Longest value (and bare line) kept when a text is parsed; the rest of an
// over-long line is dropped, so a damaged file cannot make every save slow.
constexpr size_t kMaxIniLineChars = 32767;

IniDocument ParseIniText(const std::wstring& text);
// "[name]" and "name=value" lines, each ended by CR LF, sections in order.
std::wstring SerializeIniText(const IniDocument& document);

// Section and key names are equal when they differ at most in the case of
// ASCII letters, as the profile functions in our locale compare them.
bool SameIniName(const std::wstring& a, const std::wstring& b);

// The raw value of a key, or null when the section or the key is missing.
const std::wstring* FindIniValue(const IniDocument& document, const std::wstring& section, const std::wstring& key);
// The value as the profile reader returns it: matching quotes removed.
std::wstring UnquoteIniValue(const std::wstring& value);
// The entries of a section in file order; empty when it is missing.
std::vector<IniEntry> GetIniSection(const IniDocument& document, const std::wstring& section);
// The raw values of the numbered keys prefix0 .. prefix(count - 1) that the
// section holds, in index order: what looking each key up in turn would
// find (names ignoring case, the first of two equal keys), in one pass over
// the section, so that a count edited by hand to any size costs no more
// than the keys that are there. "Hotkey01" is not key 1 of "Hotkey".
std::vector<const std::wstring*> FindNumberedIniValues(const IniDocument& document, const std::wstring& section,
                                                       const std::wstring& prefix, int count);

// Sets a key, creating its section at the end and the key at the end of its
// section when missing. The value is cut at its first line break or NUL, so
// that it can never inject keys or sections.
void SetIniValue(IniDocument& document, const std::wstring& section, const std::wstring& key,
                 const std::wstring& value);
// Replaces every entry of a section (created at the end when missing); the
// values are cut as above.
void ReplaceIniSection(IniDocument& document, const std::wstring& section,
                       const std::vector<std::pair<std::wstring, std::wstring>>& entries);
void RemoveIniSection(IniDocument& document, const std::wstring& section);
