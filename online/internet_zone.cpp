/*
 * Marks a downloaded file by writing a Zone.Identifier stream beside its data, but only after
 * checking that the file's volume keeps named streams, so elsewhere nothing is written. The
 * address put in the mark is first cut down to scheme, host and path.
 */
#include "online/internet_zone.h"

#include <windows.h>

#include "foundation/text.h"
#include "online/feeds/episode_files.h"

namespace {

// scheme://host/path: no credentials, query or fragment.
std::wstring PublicAddress(const std::wstring& url)
{
    std::wstring address = feeds::AddressWithoutQuery(url);
    size_t scheme = address.find(L"://");
    if (scheme == std::wstring::npos)
        return std::wstring();
    size_t hostStart = scheme + 3;
    size_t pathStart = address.find(L'/', hostStart);
    size_t at = address.rfind(L'@', pathStart == std::wstring::npos ? std::wstring::npos : pathStart);
    if (at != std::wstring::npos && at >= hostStart)
        address.erase(hostStart, at + 1 - hostStart);
    return address;
}

}  // namespace

bool VolumeKeepsNamedStreams(const std::wstring& path)
{
    // Opens the existing file for attributes only, sharing everything, so a file open elsewhere
    // can still be asked.
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD flags = 0;
    BOOL known = GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0);
    CloseHandle(file);
    return known && (flags & FILE_NAMED_STREAMS);
}

bool WriteZoneIdentifier(const std::wstring& path, const std::wstring& sourceUrl)
{
    std::string text = "[ZoneTransfer]\r\nZoneId=3\r\n";
    std::wstring address = PublicAddress(sourceUrl);
    // An address holding CR or LF is left out, since it would start a line of its own in the mark.
    if (!address.empty() && address.find_first_of(L"\r\n") == std::wstring::npos)
        text += "HostUrl=" + WideToUtf8(address) + "\r\n";
    HANDLE stream = CreateFileW((path + L":Zone.Identifier").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (stream == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
              written == text.size();
    CloseHandle(stream);
    return ok;
}

bool MarkDownloadedFromInternet(const std::wstring& path, const std::wstring& sourceUrl)
{
    return VolumeKeepsNamedStreams(path) && WriteZoneIdentifier(path, sourceUrl);
}
