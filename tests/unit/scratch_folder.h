// A scratch folder for tests that make files: removed before and after, with
// everything in it. Its name holds a dot on purpose, so that every test run
// inside it shows that a dot in a folder name never passes for a file's
// extension (C:\Music.Old\list is not a ".Old\list" file).
#pragma once

#include <windows.h>

#include <string>

namespace scratch {

// Deletes the folder and everything below it; links and junctions are
// removed, never followed.
inline void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry;
    HANDLE listing = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (listing != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring path = folder + L"\\" + name;
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            bool isLink = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            if (isFolder && !isLink)
                RemoveTree(path);
            else if (isFolder)
                RemoveDirectoryW(path.c_str());
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(listing, &entry));
        FindClose(listing);
    }
    RemoveDirectoryW(folder.c_str());
}

// <current directory>\<name>, emptied and created anew.
inline std::wstring FreshFolder(const std::wstring& name)
{
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    std::wstring root = std::wstring(folder) + L"\\" + name;
    RemoveTree(root);
    CreateDirectoryW(root.c_str(), nullptr);
    return root;
}

}  // namespace scratch
