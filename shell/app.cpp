/*
 * Start-up helpers for the entry function. They gather the command-line paths into the playlist,
 * recognise another running copy of the same executable by its image path, and read a path handed
 * over in a WM_COPYDATA message. That last step reads only the bytes the message declares.
 */
#include "shell/app.h"

#include <shellapi.h>

#include "foundation/text.h"
#include "playback/playlist.h"
#include "shell/media_types.h"
#include "shell/playlist_files.h"

const wchar_t gWindowClassName[] = L"VelmoraWindow";
const wchar_t gMutexName[] = L"VelmoraSingleInstance";

// A two-pass call: the first pass asks for the size including the terminator, the second fills the
// string. Any failure, or a path that grew between the calls, returns the input unchanged.
static std::wstring MakeAbsolute(const std::wstring& path)
{
    DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return path;
    std::wstring full(needed, L'\0');
    DWORD n = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (n == 0 || n >= needed)
        return path;
    full.resize(n);
    return full;
}

std::vector<std::wstring> GetCommandLineArguments()
{
    std::vector<std::wstring> arguments;
    int count = 0;
    LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!list)
        return arguments;
    // Index 0 is the program itself, and empty arguments are skipped.
    for (int i = 1; i < count; ++i)
        if (list[i][0] != L'\0')
            arguments.push_back(MakeAbsolute(list[i]));
    LocalFree(list);
    return arguments;
}

bool IsExistingPath(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Arguments that do not exist are dropped silently; playlist files contribute their entries in
// file order, and everything is appended in one call after the loop.
void LoadCommandLinePlaylist()
{
    std::vector<std::wstring> list;
    for (const std::wstring& argument : GetCommandLineArguments()) {
        if (!IsExistingPath(argument))
            continue;
        if (IsPlaylistFile(argument)) {
            std::vector<std::wstring> entries = ReadPlaylistFile(argument);
            list.insert(list.end(), entries.begin(), entries.end());
        } else {
            list.push_back(argument);
        }
    }
    AppendToPlaylist(list);
}

// Empty when the process cannot be opened or queried; size goes in as the buffer length and comes
// back as the number of characters written, terminator excluded.
static std::wstring ProcessImagePath(DWORD processId)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return std::wstring();
    wchar_t path[32768];
    DWORD size = 32768;
    std::wstring result;
    if (QueryFullProcessImageNameW(process, 0, path, &size))
        result.assign(path, size);
    CloseHandle(process);
    return result;
}

bool IsWindowOfSameProgram(HWND window)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == 0)
        return false;
    std::wstring theirs = ProcessImagePath(processId);
    std::wstring ours = ProcessImagePath(GetCurrentProcessId());
    // Both image paths must be known, so a process that cannot be queried never counts as the same
    // program; the comparison ignores case.
    return !theirs.empty() && !ours.empty() && EqualsIgnoringCase(theirs, ours);
}

std::wstring ReadHandOverPath(const COPYDATASTRUCT* data)
{
    // The sender is another process: trust nothing but what cbData covers.
    if (!data || !data->lpData || data->cbData == 0 || data->cbData % sizeof(wchar_t) != 0 ||
        data->cbData / sizeof(wchar_t) > kMaxHandOverChars)
        return std::wstring();
    const wchar_t* text = static_cast<const wchar_t*>(data->lpData);
    // cbData 10 gives 5 units; the text ends at the first L'\0' among them, or after the fifth
    // unit when there is none, so reading never goes past the declared bytes.
    size_t units = data->cbData / sizeof(wchar_t);
    size_t length = 0;
    while (length < units && text[length] != L'\0')
        ++length;
    return std::wstring(text, length);
}
