// Secrets kept in the settings file (the YouTube key), protected for the
// current user by the system's data protection. No state; any thread.
#pragma once

#include <string>

// The stored form of a secret: "dpapi:" and the protected bytes in base64;
// "" for an empty secret and when protection fails (a secret is never
// written in the clear).
std::wstring ProtectSecret(const std::wstring& plain);
// The secret of a stored form; a plain value from an older file is taken
// as it is; a damaged protected value gives "".
std::wstring UnprotectSecret(const std::wstring& stored);
