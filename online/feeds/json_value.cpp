/*
 * Builds a JsonValue tree by recursive descent. Value looks at the first character and hands off
 * to the object, array, string or number reader, and these call Value again one level deeper for
 * each member or element. Reading stops at the first malformed or missing spot, and what was read
 * up to then stays in the tree, with each unfinished object or array marked incomplete. ParseJson
 * strips a byte order mark and reads only the first value; Member and StringMember look up keys
 * afterwards.
 */
#include "online/feeds/json_value.h"

#include <charconv>
#include <cmath>

#include "online/feeds/json_text.h"

namespace feeds {

namespace {

// Value fails once depth passes 64, so values at depths 0 through 64 can be read and the recursion
// stays bounded.
constexpr int kMaxDepth = 64;

class Reader {
public:
    explicit Reader(std::wstring_view text) : text_(text) {}

    // Reads one value into `out`; false at a malformed or missing spot, after
    // which nothing more is read.
    bool Value(JsonValue& out, int depth)
    {
        SkipBlanks();
        if (at_ >= text_.size() || depth > kMaxDepth)
            return false;
        wchar_t c = text_[at_];
        if (c == L'{')
            return ObjectValue(out, depth);
        if (c == L'[')
            return ArrayValue(out, depth);
        if (c == L'"') {
            out.kind = JsonValue::String;
            return StringValue(out.text);
        }
        if (Word(L"true")) {
            out.kind = JsonValue::Bool;
            // true is told from false by number 1; false keeps whatever number the value already
            // had.
            out.number = 1;
            return true;
        }
        if (Word(L"false")) {
            out.kind = JsonValue::Bool;
            return true;
        }
        // null sets nothing and leaves out as it was made.
        if (Word(L"null"))
            return true;
        return NumberValue(out);
    }

private:
    void SkipBlanks() { at_ = SkipJsonBlanks(text_, at_); }

    bool Word(std::wstring_view word)
    {
        if (text_.substr(at_, word.size()) != word)
            return false;
        at_ += word.size();
        return true;
    }

    bool ObjectValue(JsonValue& out, int depth)
    {
        out.kind = JsonValue::Object;
        // Set false on entry and true only at the closing brace, so any failure inside leaves it
        // false.
        out.complete = false;
        ++at_;
        SkipBlanks();
        if (at_ < text_.size() && text_[at_] == L'}') {
            ++at_;
            out.complete = true;
            return true;
        }
        for (;;) {
            SkipBlanks();
            std::wstring key;
            if (at_ >= text_.size() || text_[at_] != L'"' || !StringValue(key))
                return false;
            SkipBlanks();
            if (at_ >= text_.size() || text_[at_] != L':')
                return false;
            ++at_;
            // The member is added before its value is read, so a cut-off value still shows in the
            // tree as far as it got; duplicate keys are all kept.
            out.members.push_back({std::move(key), JsonValue()});
            if (!Value(out.members.back().value, depth + 1))
                return false;
            SkipBlanks();
            if (at_ < text_.size() && text_[at_] == L',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == L'}') {
                ++at_;
                out.complete = true;
                return true;
            }
            return false;
        }
    }

    bool ArrayValue(JsonValue& out, int depth)
    {
        out.kind = JsonValue::Array;
        out.complete = false;
        ++at_;
        SkipBlanks();
        if (at_ < text_.size() && text_[at_] == L']') {
            ++at_;
            out.complete = true;
            return true;
        }
        for (;;) {
            // As with members, the element exists before it is read, so "[1," leaves two items,
            // the second a fresh JsonValue.
            out.items.emplace_back();
            if (!Value(out.items.back(), depth + 1))
                return false;
            SkipBlanks();
            if (at_ < text_.size() && text_[at_] == L',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == L']') {
                ++at_;
                out.complete = true;
                return true;
            }
            return false;
        }
    }

    bool StringValue(std::wstring& out)
    {
        size_t end = ReadJsonString(text_, at_, &out);
        if (end == kJsonNone) {
            at_ = text_.size();
            return false;
        }
        at_ = end;
        return true;
    }

    bool NumberValue(JsonValue& out)
    {
        size_t start = at_;
        while (at_ < text_.size() &&
               ((text_[at_] >= L'0' && text_[at_] <= L'9') || text_[at_] == L'-' || text_[at_] == L'+' ||
                text_[at_] == L'.' || text_[at_] == L'e' || text_[at_] == L'E'))
            ++at_;
        if (at_ == start)
            return false;
        std::string ascii(text_.begin() + long(start), text_.begin() + long(at_));
        const char* first = ascii.c_str();
        if (*first == '+')
            ++first;
        double value = 0.0;
        auto [end, error] = std::from_chars(first, ascii.c_str() + ascii.size(), value);
        // An out-of-range number such as 1e999 fails in from_chars, and a non-finite result is
        // refused too, so a Number value is always finite.
        if (error != std::errc() || end == first || !std::isfinite(value))
            return false;
        out.kind = JsonValue::Number;
        out.number = value;
        return true;
    }

    std::wstring_view text_;
    size_t at_ = 0;
};

}  // namespace

const JsonValue* JsonValue::Member(std::wstring_view name) const
{
    // A linear search in member order, so with duplicate keys the first one wins.
    for (const JsonMember& member : members)
        if (member.key == name)
            return &member.value;
    return nullptr;
}

std::wstring JsonValue::StringMember(std::wstring_view name) const
{
    const JsonValue* value = Member(name);
    // A missing member, a non-string and an empty string all give "".
    return value && value->kind == String ? value->text : std::wstring();
}

JsonValue ParseJson(std::wstring_view text)
{
    JsonValue root;
    if (!text.empty() && text[0] == 0xFEFF)
        text.remove_prefix(1);
    Reader(text).Value(root, 0);
    return root;
}

}  // namespace feeds
