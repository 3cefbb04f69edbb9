/*
 * Finds the executable's folder and the per-user roaming and local data folders, creating the data
 * folders. It also tests whether a file exists and whether the install marker lies beside the
 * executable. Nothing is cached; every call asks the system again.
 */
#include "foundation/paths.h"

#include <windows.h>
#include <shlobj.h>

std::wstring GetExecutableFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    // Either separator is accepted; the part after the last one, the executable's name, is
    // dropped.
    size_t pos = folder.find_last_of(L"\\/");
    return pos == std::wstring::npos ? std::wstring() : folder.substr(0, pos);
}

static std::wstring ShellDataFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, 0, path)))
        return std::wstring();
    std::wstring folder = std::wstring(path) + L"\\Velmora";
    // A failure because the folder already exists is ignored, so the path is returned either way.
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::wstring GetRoamingDataFolder() { return ShellDataFolder(CSIDL_APPDATA); }
std::wstring GetLocalDataFolder() { return ShellDataFolder(CSIDL_LOCAL_APPDATA); }

bool IsExistingFile(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsInstalledCopy()
{
    std::wstring marker = GetExecutableFolder() + L"\\installed.txt";
    // Only existence is tested, so a folder of that name also counts.
    return GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES;
}
