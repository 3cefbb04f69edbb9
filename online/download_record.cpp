/*
 * Keeps a text record that pairs each downloaded file's full path with a source it came from, one
 * tab-separated UTF-8 line per pair, and answers which file in a folder holds a source.
 * RecordDownloadedFile rewrites the whole record, dropping the path's old lines and the lines of
 * files no longer there. FindDownloadedFile scans it for one source, while FolderDownloads reads
 * it and lists the folder once and then answers from indexes. gRecordLock serializes reads and
 * rewrites within this process.
 */
#include "online/download_record.h"

#include <windows.h>

#include <map>
#include <mutex>

#include "foundation/paths.h"
#include "foundation/text.h"
#include "foundation/text_files.h"
#include "online/feeds/web_address.h"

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

// With no backslash, npos plus one wraps to 0 and the whole path is the name.
std::wstring NameOf(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

// Makes a folder given with or without trailing backslashes compare the same.
std::wstring WithoutTrailingBackslashes(std::wstring folder)
{
    while (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    return folder;
}

// The keys of the names in a folder, its files alone or everything; one
// listing, however many names are asked about.
std::unordered_set<std::wstring> ListFolder(const std::wstring& folder, bool filesOnly)
{
    std::unordered_set<std::wstring> names;
    WIN32_FIND_DATAW found;
    // Names are stored as FileNameKey keys; a folder that cannot be listed gives an empty set.
    HANDLE search = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!filesOnly || !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.insert(FileNameKey(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// Under the lock.
std::vector<Entry> ReadEntries()
{
    std::vector<Entry> entries;
    ReadFileLines(RecordPath(), 8192, [&entries](std::string& line) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t tab = line.find('\t');
        // Lines without a tab, with an empty path or with an empty source are skipped; the split
        // is at the first tab.
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size())
            return;
        entries.push_back({Utf8ToWide(line.substr(0, tab)), Utf8ToWide(line.substr(tab + 1))});
    });
    return entries;
}

bool IsRecordable(const std::wstring& text)
{
    // A tab or line break would break the line format, so such text is never recorded.
    return !text.empty() && text.find_first_of(L"\t\r\n") == std::wstring::npos;
}

}  // namespace

void RecordDownloadedFile(const std::wstring& path, const std::vector<std::wstring>& sources)
{
    if (!IsRecordable(path) || sources.empty())
        return;
    // One unrecordable source refuses the whole call, so no partial set of lines is written.
    for (const std::wstring& source : sources)
        if (!IsRecordable(source))
            return;
    std::lock_guard<std::mutex> hold(gRecordLock);
    // Each folder is listed once, not each file looked at.
    std::map<std::wstring, std::unordered_set<std::wstring>> folders;
    // Each folder key caches one listing of its files; a path counts as present when its name key
    // is in that listing.
    auto exists = [&folders](const std::wstring& file) {
        std::wstring folder = FileNameKey(FolderOf(file));
        auto listed = folders.find(folder);
        if (listed == folders.end())
            listed = folders.emplace(folder, ListFolder(FolderOf(file), true)).first;
        return listed->second.count(FileNameKey(NameOf(file))) > 0;
    };
    std::string bytes;
    for (const Entry& entry : ReadEntries())
        if (!EqualsIgnoringCase(entry.path, path) && exists(entry.path))
            bytes += WideToUtf8(entry.path) + "\t" + WideToUtf8(entry.source) + "\r\n";
    for (const std::wstring& source : sources)
        bytes += WideToUtf8(path) + "\t" + WideToUtf8(source) + "\r\n";
    ReplaceFileWithBytes(RecordPath(), bytes);
}

std::wstring FindDownloadedFile(const std::wstring& folder, const std::wstring& source)
{
    std::wstring wanted = WithoutTrailingBackslashes(folder);
    std::lock_guard<std::mutex> hold(gRecordLock);
    for (const Entry& entry : ReadEntries())
        if (entry.source == source && EqualsIgnoringCase(FolderOf(entry.path), wanted) && IsExistingFile(entry.path))
            return entry.path;
    return std::wstring();
}

FolderDownloads::FolderDownloads(const std::wstring& folder)
{
    std::wstring wanted = WithoutTrailingBackslashes(folder);
    names_ = ListFolder(wanted, false);
    std::unordered_set<std::wstring> files = ListFolder(wanted, true);
    std::vector<Entry> entries;
    {
        std::lock_guard<std::mutex> hold(gRecordLock);
        // Only the record read is under the lock; the indexes are built from the copy.
        entries = ReadEntries();
    }
    std::wstring folderKey = FileNameKey(wanted);
    for (Entry& entry : entries) {
        std::wstring name = NameOf(entry.path);
        std::wstring nameKey = FileNameKey(name);
        if (FileNameKey(FolderOf(entry.path)) != folderKey || !files.count(nameKey))
            continue;
        // A file with several record lines gets one entry in files_ that collects all of its
        // sources.
        auto [at, added] = byName_.emplace(nameKey, files_.size());
        if (added)
            files_.push_back({name, {}});
        files_[at->second].sources.push_back(entry.source);
        bySource_[entry.source].push_back(at->second);
        if (feeds::IsWebAddress(entry.source))
            byAddress_[feeds::AddressWithoutQuery(entry.source)].push_back(at->second);
    }
}

bool FolderDownloads::Has(const std::wstring& name) const { return names_.count(FileNameKey(name)) > 0; }

bool FolderDownloads::IsRecorded(const std::wstring& name) const { return byName_.count(FileNameKey(name)) > 0; }

std::wstring FolderDownloads::FindEpisode(const feeds::DownloadRequest& request) const
{
    if (!request.guidKey.empty()) {
        auto byGuid = bySource_.find(request.guidKey);
        if (byGuid != bySource_.end())
            return files_[byGuid->second.front()].name;
    }
    const auto& index = request.addressKey.empty() ? bySource_ : byAddress_;
    auto found = index.find(request.addressKey.empty() ? request.url : request.addressKey);
    if (found == index.end())
        return std::wstring();
    // A file recorded under another guid of this feed is another episode
    // that had the same address.
    std::wstring scope = request.guidKey.substr(0, request.guidKey.find(L'#') + 1);
    for (size_t at : found->second) {
        bool otherGuid = false;
        for (const std::wstring& source : files_[at].sources)
            otherGuid = otherGuid || (!scope.empty() && source.compare(0, scope.size(), scope) == 0);
        if (!otherGuid)
            return files_[at].name;
    }
    return std::wstring();
}
