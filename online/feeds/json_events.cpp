/*
 * Reads JSON text with a loop-driven reader that calls the JsonEvents methods as it meets each
 * token, with no tree and no recursion. Value opens containers in a loop and returns after the
 * first scalar or empty container. Read then takes the comma or closer that follows. Both track
 * the open containers in open_, a stack of object-or-array flags. A failure leaves open_ as it
 * was, and Run closes each entry still held as incomplete.
 */
#include "online/feeds/json_events.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "online/feeds/json_text.h"

namespace feeds {

namespace {

// Checked against the open-container count before each value, so a 65th container can still open
// but any value inside it ends the reading.
constexpr size_t kMaxDepth = 64;

class Reader {
public:
    Reader(std::wstring_view text, JsonEvents& events) : text_(text), events_(events) {}

    void Run()
    {
        if (Read())
            return;
        // Cut off or malformed: what is open ends here, innermost first.
        for (size_t n = open_.size(); n > 0; --n)
            events_.Close(false);
    }

private:
    // False at a malformed or missing spot, leaving open_ as it was there.
    bool Read()
    {
        for (;;) {
            if (!Value())
                return false;
            // After a value: the next one of its container, or its end.
            for (;;) {
                // The top-level value is done, and whatever follows it in the text is never looked
                // at.
                if (open_.empty())
                    return true;
                SkipBlanks();
                if (at_ >= text_.size())
                    return false;
                wchar_t c = text_[at_];
                if (c == L',') {
                    ++at_;
                    // In an object a comma must be followed by a key and colon; in an array the
                    // next Value call decides, and a trailing comma fails there on the ']'.
                    if (open_.back() && !KeyAndColon())
                        return false;
                    break;
                }
                // The closer must match the innermost container's kind, so "[1}" stops here.
                if (c != (open_.back() ? L'}' : L']'))
                    return false;
                ++at_;
                open_.pop_back();
                events_.Close(true);
            }
        }
    }

    // One value; a container is opened and its first member (or element)
    // is read next, an empty one is closed at once.
    bool Value()
    {
        for (;;) {
            SkipBlanks();
            if (at_ >= text_.size() || open_.size() > kMaxDepth)
                return false;
            wchar_t c = text_[at_];
            if (c != L'{' && c != L'[')
                return Scalar(c);
            bool object = c == L'{';
            ++at_;
            open_.push_back(object);
            events_.Open(object);
            SkipBlanks();
            if (at_ < text_.size() && text_[at_] == (object ? L'}' : L']')) {
                ++at_;
                open_.pop_back();
                events_.Close(true);
                return true;
            }
            // For an object the key comes first; the loop then reads its value, which may open yet
            // another container.
            if (object && !KeyAndColon())
                return false;
        }
    }

    bool Scalar(wchar_t c)
    {
        if (c == L'"') {
            std::wstring text;
            if (!StringAt(text))
                return false;
            events_.String(std::move(text));
            return true;
        }
        // Matched as a prefix, so inside a container "trueish" gives a literal and then fails in
        // Read at the 'i'.
        for (std::wstring_view word : {L"true", L"false", L"null"}) {
            if (text_.substr(at_, word.size()) == word) {
                at_ += word.size();
                events_.Literal();
                return true;
            }
        }
        return NumberValue();
    }

    bool KeyAndColon()
    {
        SkipBlanks();
        std::wstring key;
        if (at_ >= text_.size() || text_[at_] != L'"' || !StringAt(key))
            return false;
        SkipBlanks();
        if (at_ >= text_.size() || text_[at_] != L':')
            return false;
        ++at_;
        events_.Key(std::move(key));
        return true;
    }

    bool StringAt(std::wstring& out)
    {
        size_t end = ReadJsonString(text_, at_, &out);
        if (end == kJsonNone) {
            // Moving to the end means nothing after a broken string is read.
            at_ = text_.size();
            return false;
        }
        at_ = end;
        return true;
    }

    bool NumberValue()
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
        // std::from_chars takes no leading '+', so it is stepped over; the narrowing copy keeps
        // the characters, since the scan admits only digits, signs, '.', 'e' and 'E'.
        if (*first == '+')
            ++first;
        double value = 0.0;
        auto [end, error] = std::from_chars(first, ascii.c_str() + ascii.size(), value);
        if (error != std::errc() || end == first || !std::isfinite(value))
            return false;
        events_.Number(value);
        return true;
    }

    void SkipBlanks() { at_ = SkipJsonBlanks(text_, at_); }

    std::wstring_view text_;
    JsonEvents& events_;
    size_t at_ = 0;
    std::vector<bool> open_;  // the open containers, innermost last: true for an object
};

}  // namespace

void ReadJsonEvents(std::wstring_view text, JsonEvents& events)
{
    if (!text.empty() && text[0] == 0xFEFF)
        text.remove_prefix(1);
    Reader(text, events).Run();
}

}  // namespace feeds
