// SHA-256 digests of downloaded files, checked before a file is run,
// unpacked or put in place. Any thread; no state.
#pragma once

#include <windows.h>

#include <string>

// The lower-case hex digest of a release's "sha256:<hex>" text (surrounding
// blanks ignored, the prefix and the hex in any case); "" unless it holds
// exactly 64 hex digits.
std::string ParseSha256Digest(const std::string& text);

// The lower-case hex SHA-256 of bytes; "" when the system's hash fails.
std::string Sha256OfBytes(const std::string& bytes);

// Reads the open file from its start to its end; false when a read or the
// hash fails.
bool Sha256OfOpenFile(HANDLE file, std::string* hex);

// Opens the file for reading, sharing it only for reading (plus deletion
// and renaming when allowRename), so that nobody can change it while the
// handle is held, and checks it against the expected lower-case hex digest.
// The open handle when it matches (the caller closes it once the file has
// been started or moved), else INVALID_HANDLE_VALUE.
HANDLE OpenFileMatchingSha256(const std::wstring& path, const std::string& expectedHex, bool allowRename);
