/*
 * Computes SHA-256 digests with the system's CNG provider and checks files against an expected
 * digest. HashObject owns the provider and hash handles for one digest: Open, then Add any number
 * of times, then FinishHex once. The destructor releases whatever was opened, even after a
 * failure. OpenFileMatchingSha256 keeps the file open with a restrictive share mode through
 * hashing, so the handle it returns refers to the bytes that were checked.
 */
#include "online/file_digest.h"

#include <bcrypt.h>

#include <vector>

namespace {

// One hash object of the system's SHA-256 provider, closed when it goes out
// of scope.
struct HashObject {
    // These stay null until Open succeeds, so the destructor closes only what was actually
    // created.
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool Open()
    {
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
            return false;
        return BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    }
    bool Add(const void* data, ULONG size)
    {
        return BCRYPT_SUCCESS(BCryptHashData(hash, static_cast<PUCHAR>(const_cast<void*>(data)), size, 0));
    }
    std::string FinishHex()
    {
        // SHA-256 yields 32 bytes. At two hex digits each, high nibble first, they make the
        // 64-character string.
        unsigned char digest[32];
        if (!BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof digest, 0)))
            return std::string();
        static const char kHex[] = "0123456789abcdef";
        std::string hex;
        for (unsigned char byte : digest) {
            hex.push_back(kHex[byte >> 4]);
            hex.push_back(kHex[byte & 15]);
        }
        return hex;
    }
    ~HashObject()
    {
        if (hash)
            BCryptDestroyHash(hash);
        if (algorithm)
            BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

}  // namespace

std::string ParseSha256Digest(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t\r\n");
    size_t end = text.find_last_not_of(" \t\r\n");
    // Text that is empty or only blanks gives "".
    if (start == std::string::npos)
        return std::string();
    std::string value = text.substr(start, end - start + 1);
    // Exactly 7 prefix characters plus 64 digits are required; anything shorter or longer is
    // refused before the digits are checked.
    if (value.size() != 7 + 64 || _strnicmp(value.c_str(), "sha256:", 7) != 0)
        return std::string();
    std::string hex;
    for (char c : value.substr(7)) {
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::string();
        hex.push_back(c);
    }
    return hex;
}

std::string Sha256OfBytes(const std::string& bytes)
{
    HashObject hash;
    // The size is narrowed to ULONG, the type the hash call takes.
    if (!hash.Open() || !hash.Add(bytes.data(), static_cast<ULONG>(bytes.size())))
        return std::string();
    return hash.FinishHex();
}

bool Sha256OfOpenFile(HANDLE file, std::string* hex)
{
    LARGE_INTEGER zero{};
    // The file is rewound first, so an earlier read position does not change the digest.
    if (!SetFilePointerEx(file, zero, nullptr, FILE_BEGIN))
        return false;
    HashObject hash;
    if (!hash.Open())
        return false;
    std::vector<char> piece(1 << 16);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, piece.data(), static_cast<DWORD>(piece.size()), &got, nullptr))
            return false;
        // A successful read of zero bytes marks the end of the file.
        if (got == 0)
            break;
        if (!hash.Add(piece.data(), got))
            return false;
    }
    *hex = hash.FinishHex();
    return !hex->empty();
}

HANDLE OpenFileMatchingSha256(const std::wstring& path, const std::string& expectedHex, bool allowRename)
{
    if (expectedHex.size() != 64)
        return INVALID_HANDLE_VALUE;
    // No write sharing is offered, so the open fails while another process has the file open for
    // writing.
    DWORD share = FILE_SHARE_READ | (allowRename ? FILE_SHARE_DELETE : 0);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return INVALID_HANDLE_VALUE;
    std::string actual;
    // The comparison is exact against lower-case hex, so an expected digest written in upper case
    // never matches.
    if (!Sha256OfOpenFile(file, &actual) || actual != expectedHex) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}
