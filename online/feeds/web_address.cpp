/*
 * Tells web addresses apart from other text and makes relative references whole against a base web
 * address, by the merge and dot-segment steps of RFC 3986. ResolveAddress cuts the base into
 * scheme, authority, path and query with plain searches. It picks a case by the reference's first
 * characters. For a path reference it merges the two paths and passes the result through
 * RemoveDotSegments. No state is kept, so each call stands alone.
 */
#include "online/feeds/web_address.h"

namespace feeds {

namespace {

constexpr size_t npos = std::wstring_view::npos;

// Only the text is folded to lower case, so the prefix must already be written in lower case.
bool StartsWithIgnoringCase(std::wstring_view text, std::wstring_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        wchar_t c = text[i];
        if (c >= L'A' && c <= L'Z')
            c = wchar_t(c - L'A' + L'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// scheme ":" at the start: a letter, then letters, digits, "+", "-", ".".
bool HasScheme(std::wstring_view text)
{
    if (text.empty() || !IsAsciiLetter(text[0]))
        return false;
    for (size_t i = 1; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c == L':')
            return true;
        if (!IsAsciiLetter(c) && !(c >= L'0' && c <= L'9') && c != L'+' && c != L'-' && c != L'.')
            return false;
    }
    return false;
}

// The path with its "." and ".." steps taken out (RFC 3986, 5.2.4).
std::wstring RemoveDotSegments(std::wstring_view path)
{
    // Segments move from the input to the output one at a time, each with its leading '/'. Example
    // "/a/b/../c": "/a" and "/b" are appended, then "/../c" becomes "/c" and drops "/b" from the
    // output, giving "/a/c".
    std::wstring out;
    while (!path.empty()) {
        if (path.substr(0, 3) == L"../") {
            path.remove_prefix(3);
        } else if (path.substr(0, 2) == L"./") {
            path.remove_prefix(2);
        } else if (path.substr(0, 3) == L"/./") {
            // Only "/." is removed, so the slash stays and begins the next segment.
            path.remove_prefix(2);
        } else if (path == L"/.") {
            path = L"/";
        } else if (path.substr(0, 4) == L"/../" || path == L"/..") {
            // "/.." alone leaves "/", and "/../x" leaves "/x". The last output segment is then cut
            // at its '/', or the output is emptied when it has none.
            path = path.size() == 3 ? std::wstring_view(L"/") : path.substr(3);
            size_t last = out.rfind(L'/');
            out.resize(last == std::wstring::npos ? 0 : last);
        } else if (path == L"." || path == L"..") {
            path = std::wstring_view();
        } else {
            // The search starts at 1 so that a leading '/' travels with its segment.
            size_t next = path.find(L'/', 1);
            size_t length = next == npos ? path.size() : next;
            out.append(path.substr(0, length));
            path.remove_prefix(length);
        }
    }
    return out;
}

}  // namespace

bool IsWebAddress(std::wstring_view text)
{
    return StartsWithIgnoringCase(text, L"http://") || StartsWithIgnoringCase(text, L"https://");
}

std::wstring ResolveAddress(std::wstring_view base, std::wstring_view reference)
{
    // Only a base that IsWebAddress accepts reaches the code below, so it has a ':' followed by
    // "//" that the offsets rely on.
    if (reference.empty() || HasScheme(reference) || reference.find(L'\\') != npos || !IsWebAddress(base))
        return std::wstring(reference);
    // The base's own fragment never carries over to the result.
    base = base.substr(0, base.find(L'#'));
    size_t schemeEnd = base.find(L':');
    std::wstring_view scheme = base.substr(0, schemeEnd);
    size_t authorityStart = schemeEnd + 3;
    // The path begins at the first '/' or '?' after the authority. If that is a '?', the base path
    // is empty.
    size_t pathStart = base.find_first_of(L"/?", authorityStart);
    if (pathStart == npos)
        pathStart = base.size();
    std::wstring_view authority = base.substr(authorityStart, pathStart - authorityStart);
    size_t queryStart = base.find(L'?', pathStart);
    std::wstring_view basePath = base.substr(pathStart, (queryStart == npos ? base.size() : queryStart) - pathStart);

    std::wstring head = std::wstring(scheme) + L"://" + std::wstring(authority);
    if (reference.substr(0, 2) == L"//")
        return std::wstring(scheme) + L":" + std::wstring(reference);
    // A fragment-only reference keeps the whole base, query included, minus its old fragment.
    if (reference[0] == L'#')
        return std::wstring(base) + std::wstring(reference);
    if (reference[0] == L'?')
        return head + std::wstring(basePath.empty() ? std::wstring_view(L"/") : basePath) + std::wstring(reference);

    size_t tail = reference.find_first_of(L"?#");
    std::wstring_view refPath = reference.substr(0, tail);
    std::wstring_view rest = tail == npos ? std::wstring_view() : reference.substr(tail);
    std::wstring merged;
    if (!refPath.empty() && refPath[0] == L'/') {
        merged = std::wstring(refPath);
    } else if (basePath.empty()) {
        merged = L"/" + std::wstring(refPath);
    } else {
        // A non-empty base path always starts with '/', so rfind finds one. Example: base path
        // "/a/b.xml" with "../c/ep.mp3" merges to "/a/../c/ep.mp3", which resolves to "/c/ep.mp3".
        merged = std::wstring(basePath.substr(0, basePath.rfind(L'/') + 1)) + std::wstring(refPath);
    }
    // The reference's query and fragment are appended untouched and are never dot-processed.
    return head + RemoveDotSegments(merged) + std::wstring(rest);
}

}  // namespace feeds
