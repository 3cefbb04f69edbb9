/*
 * Lists playable files in folders with FindFirstFileExW, filtered by IsPlayableExtension. The
 * recursive scan carries a set of folder identities (volume serial and file index), so no folder
 * is entered twice within one scan. ScannedFolders lets several scans of one list share that set
 * along with the paths already requested. LoadFolderOfFile lists a single folder without recursion
 * and finds the starting file in it.
 */
#include "shell/folder_scan.h"

#include <windows.h>

#include "foundation/text.h"
#include "shell/media_types.h"

namespace {

bool ReadFolderIdentity(const std::wstring& folder, FolderIdentity& identity)
{
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory; only its attributes
    // are requested.
    HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(handle, &info) != FALSE;
    CloseHandle(handle);
    if (ok)
        identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return ok;
}

void ScanFolder(const std::wstring& folder, std::vector<std::wstring>& output, int depth,
                std::set<FolderIdentity>& visited)
{
    // An empty folder would list the root of the current drive.
    if (depth > kMaxScanDepth || folder.empty())
        return;
    FolderIdentity identity;
    // A folder whose identity cannot be read is still scanned, just not recorded; a folder already
    // in the set stops here.
    if (ReadFolderIdentity(folder, identity) && !visited.insert(identity).second)
        return;
    WIN32_FIND_DATAW entry;
    // FindExInfoBasic leaves out the short 8.3 name, which this scan never reads.
    HANDLE listing = FindFirstFileExW(JoinPath(folder, L"*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                      nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        // Links and junctions are never followed: they can loop back up the
        // tree or lead anywhere on the disk.
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            continue;
        std::wstring path = JoinPath(folder, name);
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ScanFolder(path, output, depth + 1, visited);
        else if (IsPlayableExtension(GetFileExtension(path)))
            output.push_back(path);
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
}

}  // namespace

void ScanFolderRecursive(const std::wstring& folder, std::vector<std::wstring>& output, int depth)
{
    std::set<FolderIdentity> visited;
    ScanFolder(folder, output, depth, visited);
}

void ScanFolderOnce(const std::wstring& folder, std::vector<std::wstring>& output, ScannedFolders& scanned)
{
    // Paths are compared as exact strings, so the same folder named two ways passes here and is
    // stopped by the shared identity set instead.
    if (scanned.paths.insert(folder).second)
        ScanFolder(folder, output, 0, scanned.identities);
}

int LoadFolderOfFile(const std::wstring& path, std::vector<std::wstring>& output)
{
    output.clear();
    size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) {
        output.push_back(path);
        return 0;
    }
    // The folder keeps its separator: "D:\m\b.mp3" splits into "D:\m\" and "b.mp3".
    std::wstring folder = path.substr(0, slash + 1);
    std::wstring name = path.substr(slash + 1);
    WIN32_FIND_DATAW entry;
    HANDLE listing = FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                      0);
    if (listing == INVALID_HANDLE_VALUE) {
        output.push_back(path);
        return 0;
    }
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        std::wstring file = folder + entry.cFileName;
        if (IsPlayableExtension(GetFileExtension(file)))
            output.push_back(file);
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
    // The match is by file name alone. When the path's own file is not playable it is not in the
    // list, and the result is 0.
    for (size_t i = 0; i < output.size(); ++i)
        if (EqualsIgnoringCase(ExtractFileName(output[i]), name))
            return static_cast<int>(i);
    return 0;
}

void AppendExistingItem(const std::wstring& path, std::vector<std::wstring>& output)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    // A folder gets a fresh recursive scan with its own visited set.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        ScanFolderRecursive(path, output, 0);
    else if (IsPlayableExtension(GetFileExtension(path)))
        output.push_back(path);
}
