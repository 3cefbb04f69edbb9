#include "online/download_record.h"

#include <windows.h>

#include <mutex>
#include <vector>

#include "foundation/paths.h"
#include "foundation/text.h"
#include "foundation/text_files.h"

namespace {

// Guards the record file between its readers and writers in this process.
std::mutex gRecordLock;

struct Entry {
    std::wstring path;
    std::wstring source;
};

std::wstring RecordPath() { return GetLocalDataFolder() + L"\\downloads.txt"; }

std::wstring FolderOf(const std::wstring& path)
{
    size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Under the lock.
std::vector<Entry> ReadEntries()
{
    std::vector<Entry> entries;
    ReadFileLines(RecordPath(), 8192, [&entries](std::string& line) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size())
            return;
        entries.push_back({Utf8ToWide(line.substr(0, tab)), Utf8ToWide(line.substr(tab + 1))});
    });
    return entries;
}

}  // namespace

void RecordDownloadedFile(const std::wstring& path, const std::wstring& source)
{
    if (path.empty() || source.empty() || path.find_first_of(L"\t\r\n") != std::wstring::npos ||
        source.find_first_of(L"\t\r\n") != std::wstring::npos)
        return;
    std::lock_guard<std::mutex> hold(gRecordLock);
    std::string bytes;
    for (const Entry& entry : ReadEntries())
        if (!EqualsIgnoringCase(entry.path, path) && IsExistingFile(entry.path))
            bytes += WideToUtf8(entry.path) + "\t" + WideToUtf8(entry.source) + "\r\n";
    bytes += WideToUtf8(path) + "\t" + WideToUtf8(source) + "\r\n";
    ReplaceFileWithBytes(RecordPath(), bytes);
}

std::wstring FindDownloadedFile(const std::wstring& folder, const std::wstring& source)
{
    std::wstring wanted = folder;
    while (!wanted.empty() && wanted.back() == L'\\')
        wanted.pop_back();
    std::lock_guard<std::mutex> hold(gRecordLock);
    for (const Entry& entry : ReadEntries())
        if (entry.source == source && EqualsIgnoringCase(FolderOf(entry.path), wanted) && IsExistingFile(entry.path))
            return entry.path;
    return std::wstring();
}

bool IsRecordedDownload(const std::wstring& path)
{
    std::lock_guard<std::mutex> hold(gRecordLock);
    for (const Entry& entry : ReadEntries())
        if (EqualsIgnoringCase(entry.path, path))
            return true;
    return false;
}
