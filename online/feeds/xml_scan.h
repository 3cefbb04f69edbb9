// XML read as a stream of tags, as the feed and OPML readers need it: no
// tree is built and nothing is validated, but the text is cut where XML
// cuts it, so markup inside comments and CDATA sections is no markup, a
// '>' inside a quoted attribute value does not end its tag, and attributes
// are read in every form XML allows. Also the bytes of a document turned
// into text by the encoding it declares. Portable: no Win32. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace feeds {

struct XmlTag {
    enum Kind { Start, End, Empty } kind = Start;  // <a ...>, </a>, <a .../>
    std::wstring_view name;                        // as written, prefix included ("itunes:image")
    std::wstring_view attributes;                  // between the name and the closing '>' or "/>"
    size_t begin = 0;                              // its '<'
    size_t end = 0;                                // one past its '>'
};

// What the '<' at a position begins, and one past its end.
struct XmlMarkup {
    enum Kind {
        Tag,          // <a ...>, </a>, <a .../>
        Comment,      // <!-- ... -->
        Cdata,        // <![CDATA[ ... ]]>
        Instruction,  // <? ... ?>
        Declaration,  // <!DOCTYPE ... [ internal subset ]>
        Stray,        // a '<' in text ("x < y"): end is just past it
        CutOff,       // the text ends inside it: end is the text's end
    } kind = Stray;
    size_t end = 0;
};
XmlMarkup XmlMarkupAt(std::wstring_view text, size_t at);

// The next start, end or empty-element tag at or after `from`. Comments,
// CDATA sections, processing instructions and declarations (a DOCTYPE with
// its internal subset) are passed over whole, and so is a '<' that begins
// none of these (a stray "x < y"). Nothing when no complete tag follows.
std::optional<XmlTag> NextXmlTag(std::wstring_view text, size_t from);

struct XmlAttributeValue {
    std::wstring value;     // references decoded once; tabs and line breaks read as blanks
    std::wstring_view raw;  // as written between the quotes
    wchar_t quote = L'"';
};

// The attribute of that name (matched exactly) among a tag's attributes,
// written in any legal form: blanks around '=', either quote. Nothing when
// it is not there or its value is cut off.
std::optional<XmlAttributeValue> FindXmlAttribute(std::wstring_view attributes, std::wstring_view name);

// The value of that attribute, "" when it is missing.
std::wstring XmlAttributeText(std::wstring_view attributes, std::wstring_view name);

// The text without the blanks, tabs and line breaks at either end.
std::wstring TrimXmlBlanks(std::wstring_view text);

// The text of an XML document's bytes: after a UTF-8 or UTF-16 (either
// order) byte order mark in that encoding; else in the encoding its
// declaration names when that is ISO-8859-1 or Windows-1252 (read as
// Windows-1252 both, as browsers do, under any of their usual labels); else
// as UTF-8.
std::wstring DecodeXmlDocument(std::string_view bytes);

}  // namespace feeds
