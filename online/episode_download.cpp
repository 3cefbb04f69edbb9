#include "online/episode_download.h"

#include <windows.h>

#include "online/download_record.h"
#include "online/http_get.h"
#include "online/internet_zone.h"

std::wstring PartialDownloadPath(const std::wstring& targetPath) { return targetPath + L".part"; }

bool DownloadEpisodeFile(const std::wstring& url, const std::wstring& targetPath, const std::atomic<bool>& cancel,
                         const std::wstring& guidKey)
{
    size_t slash = targetPath.find_last_of(L'\\');
    if (slash != std::wstring::npos)
        CreateDirectoryW(targetPath.substr(0, slash).c_str(), nullptr);
    std::wstring part = PartialDownloadPath(targetPath);
    // Others may delete it: the exit removes the file of a download that
    // would not stop in time.
    HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;

    HttpGetOptions options;
    options.connectTimeoutMs = 60000;
    options.sendTimeoutMs = 60000;
    options.receiveTimeoutMs = 60000;
    // An episode may take hours on a slow line; only a stall ends it.
    options.totalTimeoutMs = INFINITE;
    options.maxBodyBytes = 1ull << 40;
    options.readPieceBytes = 8192;
    options.cancel = &cancel;
    options.sink = [file](const char* data, size_t size) {
        DWORD written = 0;
        return WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
    };
    HttpGetResult result = HttpGet(url, options);
    CloseHandle(file);

    bool ok = result.Completed() && result.status >= 200 && result.status <= 299 && !cancel.load();
    // The mark goes with the file, so it never shows under its name unmarked.
    if (ok)
        MarkDownloadedFromInternet(part, url);
    // Never over a file that appeared meanwhile.
    if (ok)
        ok = MoveFileExW(part.c_str(), targetPath.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) {
        DeleteFileW(part.c_str());
        return false;
    }
    std::vector<std::wstring> sources = {url};
    if (!guidKey.empty())
        sources.push_back(guidKey);
    RecordDownloadedFile(targetPath, sources);
    return true;
}
