// A small JSON reader for the documents the podcast component fetches
// (chapter lists, directory answers): strings are read with their escapes,
// so braces, brackets and quotes inside them never end an object. It is
// forgiving: text after a malformed or cut-off spot is dropped, and the
// objects and arrays open at that spot are kept but marked incomplete.
// Portable: no Win32. Any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace feeds {

struct JsonMember;

struct JsonValue {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool complete = true;             // false for a container that was cut off
    double number = 0.0;              // Number (and Bool: 1 or 0)
    std::wstring text;                // String, escapes decoded
    std::vector<JsonValue> items;     // Array
    std::vector<JsonMember> members;  // Object, in order

    // The first member of that name, null when there is none.
    const JsonValue* Member(std::wstring_view name) const;
    // The member's text when it is a string, else "".
    std::wstring StringMember(std::wstring_view name) const;
};

struct JsonMember {
    std::wstring key;
    JsonValue value;
};

// The first value of the text. Nesting deeper than 64 levels ends the
// reading there.
JsonValue ParseJson(std::wstring_view text);

}  // namespace feeds
