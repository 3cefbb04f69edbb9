// JSON read as a stream of events, never as a tree, for the documents the
// podcast component fetches (chapter lists, directory answers): a reader
// keeps only what it wants, so a large answer costs no more memory than
// the parts kept. Strings are read with their escapes, so braces, brackets
// and quotes inside them never end anything. It is forgiving: the reading
// stops at a malformed or cut-off spot, and every container open there is
// ended as incomplete. Portable: no Win32. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace feeds {

class JsonEvents {
public:
    // An object's member name; the next value event is its value.
    virtual void Key(std::wstring&& key) = 0;
    virtual void Open(bool object) = 0;
    // The innermost open container ends: complete, or cut off there.
    virtual void Close(bool complete) = 0;
    virtual void String(std::wstring&& text) = 0;
    virtual void Number(double value) = 0;
    // true, false or null.
    virtual void Literal() = 0;

protected:
    ~JsonEvents() = default;
};

// The first value of the text (after a byte order mark), as events. Nesting
// deeper than 64 levels ends the reading there. Time grows with the text's
// length alone.
void ReadJsonEvents(std::wstring_view text, JsonEvents& events);

}  // namespace feeds
