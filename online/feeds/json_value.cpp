#include "online/feeds/json_value.h"

#include <charconv>
#include <cmath>

#include "online/feeds/wide_utf8.h"

namespace feeds {

namespace {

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
            out.number = 1;
            return true;
        }
        if (Word(L"false")) {
            out.kind = JsonValue::Bool;
            return true;
        }
        if (Word(L"null"))
            return true;
        return NumberValue(out);
    }

private:
    void SkipBlanks()
    {
        while (at_ < text_.size() &&
               (text_[at_] == L' ' || text_[at_] == L'\t' || text_[at_] == L'\n' || text_[at_] == L'\r'))
            ++at_;
    }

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

    int Hex4(size_t from) const
    {
        if (from + 4 > text_.size())
            return -1;
        int value = 0;
        for (size_t i = from; i < from + 4; ++i) {
            wchar_t c = text_[i];
            int digit = (c >= L'0' && c <= L'9')   ? c - L'0'
                        : (c >= L'a' && c <= L'f') ? c - L'a' + 10
                        : (c >= L'A' && c <= L'F') ? c - L'A' + 10
                                                   : -1;
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }
        return value;
    }

    bool StringValue(std::wstring& out)
    {
        ++at_;  // the opening quote
        while (at_ < text_.size()) {
            wchar_t c = text_[at_++];
            if (c == L'"')
                return true;
            if (c != L'\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size())
                return false;
            wchar_t e = text_[at_++];
            switch (e) {
            case L'n': out += L'\n'; break;
            case L't': out += L'\t'; break;
            case L'r': out += L'\r'; break;
            case L'b': out += L'\b'; break;
            case L'f': out += L'\f'; break;
            case L'u': {
                int unit = Hex4(at_);
                if (unit < 0)
                    return false;
                at_ += 4;
                char32_t code = char32_t(unit);
                // A pair written as two escapes is one character.
                if (unit >= 0xD800 && unit <= 0xDBFF && text_.substr(at_, 2) == L"\\u") {
                    int low = Hex4(at_ + 2);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        code = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
                        at_ += 6;
                    }
                }
                AppendCodePoint(out, code);
                break;
            }
            default: out += e; break;  // \" \\ \/ and anything else as itself
            }
        }
        return false;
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
    for (const JsonMember& member : members)
        if (member.key == name)
            return &member.value;
    return nullptr;
}

std::wstring JsonValue::StringMember(std::wstring_view name) const
{
    const JsonValue* value = Member(name);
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
