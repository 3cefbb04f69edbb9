// JSON read as text, without building a tree, for the web services'
// answers: strings are passed over as strings (escapes honoured, so braces
// and quotes inside them never count), white space may stand between any
// two tokens, and a key is told from a value by the colon after it. Nothing
// is read past the end of the text; a value the end cuts off is not found.
// Portable: no Win32. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace feeds {

constexpr size_t kJsonNone = std::wstring_view::npos;

// Reads the string whose opening quote is at `at` into *out (when given)
// with every escape decoded, a pair of \u escapes as one character and a
// lone surrogate as U+FFFD. Returns the position after its closing quote;
// kJsonNone when the text ends first or an escape is broken.
size_t ReadJsonString(std::wstring_view text, size_t at, std::wstring* out);

// The position after blanks from `at`.
size_t SkipJsonBlanks(std::wstring_view text, size_t at);

// One past the value that starts at `at` (blanks before it skipped): a
// string, an object or array with all it holds, or a literal up to the
// next blank, ',', '}' or ']'. kJsonNone when it is cut off.
size_t JsonValueEnd(std::wstring_view text, size_t at);

// The value of the first member with that key at any depth from `from` on
// (its first character, blanks skipped); kJsonNone when there is none.
size_t FindJsonMember(std::wstring_view text, std::wstring_view key, size_t from = 0);

// The whole value that starts at `at`, kJsonNone giving "".
std::wstring_view JsonValueText(std::wstring_view text, size_t at);

// The decoded string that starts at `at`; "" when there is none there.
std::wstring JsonStringAt(std::wstring_view text, size_t at);

// The string value of the first member with that key, decoded; "" when it
// is missing or not a string.
std::wstring JsonMemberString(std::wstring_view text, std::wstring_view key);

// The value of the first member with that key read as an integer the way
// _wtoi reads it (blanks, a sign, the leading digits; saturating); 0 when
// it is missing or no number ("128" in quotes, null and true give 0).
int JsonMemberInt(std::wstring_view text, std::wstring_view key);

// Calls visit(object) for each complete object of the text from `from` on,
// in order: the first '{', the whole object it begins (braces inside
// strings do not count), then the next '{' after it. An object the end
// cuts off ends the walk.
template <class Visit>
void ForEachJsonObject(std::wstring_view text, Visit visit, size_t from = 0)
{
    for (size_t open = text.find(L'{', from); open != kJsonNone; open = text.find(L'{', open)) {
        size_t end = JsonValueEnd(text, open);
        if (end == kJsonNone)
            return;
        visit(text.substr(open, end - open));
        open = end;
    }
}

// Calls visit(element) for each element of the array at `at`, in order,
// until the array or the text ends.
template <class Visit>
void ForEachJsonElement(std::wstring_view text, size_t at, Visit visit)
{
    at = SkipJsonBlanks(text, at);
    if (at >= text.size() || text[at] != L'[')
        return;
    size_t i = SkipJsonBlanks(text, at + 1);
    while (i < text.size() && text[i] != L']') {
        size_t end = JsonValueEnd(text, i);
        if (end == kJsonNone)
            return;
        visit(text.substr(i, end - i));
        i = SkipJsonBlanks(text, end);
        if (i < text.size() && text[i] == L',')
            i = SkipJsonBlanks(text, i + 1);
        else
            return;
    }
}

// Control characters (line breaks, tabs) as blanks: a decoded string as it
// is shown on one line and spoken.
std::wstring ControlsAsBlanks(std::wstring_view text);

// Text for the user from a service that escapes its strings as HTML (the
// video search's titles): the entities and character references decoded
// once, then control characters as blanks.
std::wstring HtmlEscapedDisplayText(std::wstring_view text);

}  // namespace feeds
