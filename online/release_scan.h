// Reading the program's release feed (a JSON list of releases, newest
// first) as text, without a parser: the first release, its fields, its
// Windows downloads with their published digests, and the version and build
// commit its notes name. Strings are skipped as strings, so braces, brackets
// and quotes inside release notes never end an object early. Escape
// sequences are left as they stand. No state; any thread.
#pragma once

#include <string>
#include <vector>

// The first release of a list: from its "{" to the matching "}" (or to the
// end of a text cut short). "" when the text is not a list (an error object
// of the service, for instance), when the list is empty, or when its first
// element is not an object.
std::string FirstReleaseObject(const std::string& json);

// The string value of a member of the object that the text begins with,
// looked up among that object's own members only (not inside nested objects
// or arrays), escapes undecoded. "" when there is no such member or its
// value is not a string.
std::string ExtractReleaseField(const std::string& object, const char* key);

struct ReleaseAsset {
    std::string url;     // browser_download_url, as it stands
    std::string sha256;  // lower-case hex of the asset's "sha256:<hex>" digest; "" when none
};

struct ReleaseAssets {
    ReleaseAsset zip;
    ReleaseAsset installer;
};

// The Windows downloads of a release: a setup program (a name with "setup"
// or "installer" and ".exe"; the last one wins) and a zip archive (the last
// one marked for Windows, else the first unmarked one). Assets for Linux or
// macOS and assets whose address is not https (the only kind the updater
// fetches) are passed over.
ReleaseAssets ChooseReleaseAssets(const std::string& release);

// What the release notes say: the hex run after the first "commit " that is
// followed by one ([a-f0-9]+), and the version after the first
// "**Version:** " followed by one ([0-9.]+). "" when absent.
std::string FindCommitInNotes(const std::string& notes);
std::string FindVersionInNotes(const std::string& notes);

// "v1.25.0-beta" -> 1, 25, 0: one leading v or V skipped, then numbers
// separated by single dots up to the first other character; a place where a
// number should start but no digit stands ends the list. Numbers too large
// for an int are held at its maximum.
std::vector<int> ParseVersionNumbers(const std::string& text);
// Element by element from the front, the shorter list padded with zeros;
// equal lists are not newer.
bool IsVersionNewer(const std::string& candidate, const std::string& current);
