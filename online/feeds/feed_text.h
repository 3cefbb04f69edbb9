// Text pieces of podcast feeds: element texts with their entities and
// titles with their blanks, XML attribute references, and episode
// descriptions written in HTML turned into plain text. Malformed text gives
// fewer fields or none, never a read past the end. Portable: no Win32. Any
// thread.
#pragma once

#include <string>
#include <string_view>

namespace feeds {

// An element's content as text: every piece of text and every CDATA
// section, in order, each with its entities decoded kind by kind (a doubly
// escaped "&amp;amp;" ends as "&"), then HTML's named characters
// ("&eacute;", "&rsquo;"), then numeric references to any character, emoji
// included. Comments and processing instructions are dropped; the markup of
// child elements is kept as written (an HTML description) or dropped.
std::wstring DecodeElementContent(std::wstring_view content, bool keepMarkup);

// Every occurrence of the pattern replaced by one character, looking again
// at the character just put in, so that "&amp;amp;" becomes "&" in one
// call; linear in the text's length.
std::wstring ReplaceRescanning(std::wstring_view text, std::wstring_view pattern, wchar_t replacement);

// Runs of blanks, tabs and line breaks as one blank, none at either end:
// a title as it is shown and spoken.
std::wstring CollapseBlanks(std::wstring_view text);

// One decoding of an XML attribute value: the five predefined entities and
// decimal or hexadecimal character references; anything else stays as
// written. "&amp;lt;" becomes "&lt;", so that what an escaping writer put
// out comes back exactly.
std::wstring DecodeXmlReferences(std::wstring_view text);

// The description pane's text: line breaks for <br>, </p> and </div>, every
// other tag removed, the common entities decoded, runs of blank lines cut
// to one, and CR LF line ends.
std::wstring ConvertHtmlToText(std::wstring_view html);

// The description as shown after an episode's title in the list: tags
// removed, entities decoded, leading blanks and line breaks dropped, and
// cut to 147 characters and "..." when longer than 150.
std::wstring CleanDescriptionForLine(std::wstring_view description);

}  // namespace feeds
