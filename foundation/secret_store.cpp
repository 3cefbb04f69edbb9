/*
 * Converts a secret to and from the stored form by protecting it for the current user with the
 * system's data protection and encoding the bytes as base64 behind a marker. The bytes protected
 * are the wide characters themselves, so unprotecting reads them back as wchar_t.
 */
#include "foundation/secret_store.h"

#include <windows.h>
#include <wincrypt.h>

#include <cwchar>
#include <vector>

namespace {
const wchar_t kSecretMarker[] = L"dpapi:";
}  // namespace

std::wstring ProtectSecret(const std::wstring& plain)
{
    if (plain.empty())
        return plain;
    DATA_BLOB in{static_cast<DWORD>(plain.size() * sizeof(wchar_t)),
                 reinterpret_cast<BYTE*>(const_cast<wchar_t*>(plain.data()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"Velmora", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::wstring();  // never fall back to writing the key in the clear
    DWORD chars = 0;
    std::wstring result;
    // Two calls: the first gets the size in characters including the terminator. The second writes
    // the text and reports its length without the terminator, hence the resize. A failure in
    // either leaves the result empty rather than clear.
    if (CryptBinaryToStringW(out.pbData, out.cbData, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, nullptr, &chars)) {
        std::wstring encoded(chars, L'\0');
        if (CryptBinaryToStringW(out.pbData, out.cbData, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, encoded.data(),
                                 &chars)) {
            encoded.resize(chars);
            result = kSecretMarker + encoded;
        }
    }
    LocalFree(out.pbData);
    return result;
}

std::wstring UnprotectSecret(const std::wstring& stored)
{
    size_t markerLength = wcslen(kSecretMarker);
    // An empty stored value also lacks the marker and comes back empty.
    if (stored.compare(0, markerLength, kSecretMarker) != 0)
        return stored;  // a plain key from an older file
    std::wstring encoded = stored.substr(markerLength);
    DWORD bytes = 0;
    // A length of 0 makes the decoder read up to the terminator; this first call only sizes the
    // buffer.
    if (!CryptStringToBinaryW(encoded.c_str(), 0, CRYPT_STRING_BASE64, nullptr, &bytes, nullptr, nullptr))
        return std::wstring();
    std::vector<BYTE> blob(bytes);
    if (!CryptStringToBinaryW(encoded.c_str(), 0, CRYPT_STRING_BASE64, blob.data(), &bytes, nullptr, nullptr))
        return std::wstring();
    DATA_BLOB in{bytes, blob.data()};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::wstring();
    // Any odd trailing byte is dropped by the division.
    std::wstring plain(reinterpret_cast<wchar_t*>(out.pbData), out.cbData / sizeof(wchar_t));
    LocalFree(out.pbData);
    return plain;
}
