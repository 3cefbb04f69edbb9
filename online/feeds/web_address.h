// Web addresses in text that came from the network: which of them may be
// fetched or played at all, and relative ones made whole against the
// address of the document they stand in. Portable: no Win32. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace feeds {

// True when the text begins with "http://" or "https://", ignoring case.
// Nothing else (a drive path, a share, "file:", any other scheme) is a web
// address.
bool IsWebAddress(std::wstring_view text);

// The reference made whole against the base, as a browser does (RFC 3986):
// "ep.mp3", "../a/ep.mp3", "/a/ep.mp3", "//host/ep.mp3", "?q" and "#f".
// Returned as written when it has a scheme of its own, holds a backslash
// (a path of this computer, never part of a web address), is empty, or when
// the base is not a web address.
std::wstring ResolveAddress(std::wstring_view base, std::wstring_view reference);

}  // namespace feeds
