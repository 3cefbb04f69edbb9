/*
 * Writes and removes the current user's registry entries that make the program the opener of the
 * extensions in gFileTypeExtensions. Each extension key gets the ProgID as its default value, and
 * the ProgID key gets a display name and an open command built from the running module's path.
 * Both bulk functions test each extension with IsAssociatedWithProgram first, so a repeated run
 * writes nothing. The shell is told only when some extension was touched.
 */
#include "shell/file_types.h"

#include <windows.h>
#include <shlobj.h>

#include <cwchar>

const wchar_t* const gFileTypeExtensions[kFileTypeExtensionCount] = {
    L".mp3", L".mp2",  L".mp1",  L".wav", L".ogg",  L".oga", L".aiff", L".aif",  L".flac", L".aac",
    L".m4a", L".m4b",  L".m4r",  L".mp4", L".wma",  L".wmv", L".opus", L".wv",   L".ape",  L".alac",
    L".mid", L".midi", L".rmi",  L".kar", L".dff",  L".dsf", L".cda",  L".mod",  L".s3m",  L".xm",
    L".it",  L".mtm",  L".umx",  L".m3u", L".m3u8", L".pls", L".mkv",  L".avi",  L".mov",  L".webm",
    L".flv", L".ts",   L".m2ts", L".vob", L".ogv",  L".3gp", L".mpg",  L".mpeg", L".m4v",
};
const wchar_t kFileTypeProgId[] = L"Velmora.AudioFile";

namespace {

AssocChangedHook gAssocChangedHook = nullptr;  // tests, UI thread

void NotifyAssociationsChanged()
{
    if (gAssocChangedHook)
        gAssocChangedHook();
    else
        SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

std::wstring ClassesKey(const wchar_t* name)
{
    wchar_t key[256];
    // The key is relative to HKEY_CURRENT_USER; for example, ".mp3" gives Software\Classes\.mp3.
    swprintf(key, 256, L"Software\\Classes\\%ls", name);
    return key;
}

bool SetDefaultValue(const std::wstring& keyName, const std::wstring& value)
{
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, keyName.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    // The byte count includes the terminating null that REG_SZ data carries.
    LONG result = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 DWORD((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

void RegisterExtension(const wchar_t* extension, const std::wstring& command)
{
    SetDefaultValue(ClassesKey(extension), kFileTypeProgId);
    SetDefaultValue(ClassesKey(kFileTypeProgId), L"Velmora Audio File");
    // The ProgID's name and command are rewritten for each newly claimed extension, with the same
    // values each time.
    SetDefaultValue(ClassesKey(kFileTypeProgId) + L"\\shell\\open\\command", command);
}

void UnregisterExtension(const wchar_t* extension)
{
    std::wstring keyName = ClassesKey(extension);
    if (RegDeleteKeyW(HKEY_CURRENT_USER, keyName.c_str()) == ERROR_SUCCESS)
        return;
    // A key with subkeys (the shell adds some) cannot be deleted: clearing
    // its default value still dissociates the extension.
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyName.c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, nullptr);
        RegCloseKey(key);
    }
}

}  // namespace

void SetAssocChangedHook(AssocChangedHook hook) { gAssocChangedHook = hook; }

bool IsAssociatedWithProgram(const wchar_t* extension)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, ClassesKey(extension).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    wchar_t value[256] = {};
    // The size is one wchar_t short of the zero-filled buffer, so the value read stays
    // null-terminated for wcscmp.
    DWORD type = 0, size = sizeof value - sizeof(wchar_t);
    LONG result = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    // Only an exact, case-sensitive match in a string value counts. Another ProgID, or a value of
    // any other type, reads as not ours.
    return result == ERROR_SUCCESS && type == REG_SZ && wcscmp(value, kFileTypeProgId) == 0;
}

std::wstring FileTypeOpenCommand()
{
    wchar_t path[260] = {};
    GetModuleFileNameW(nullptr, path, 260);
    // The shell replaces %1 with the opened file; the quotes keep paths with spaces whole.
    return L"\"" + std::wstring(path) + L"\" \"%1\"";
}

void RegisterFileAssociations()
{
    const std::wstring command = FileTypeOpenCommand();
    bool changed = false;
    for (const wchar_t* extension : gFileTypeExtensions) {
        // Skipping extensions that are already associated keeps changed false when nothing new is
        // written.
        if (IsAssociatedWithProgram(extension))
            continue;
        RegisterExtension(extension, command);
        changed = true;
    }
    // One notice for the whole run: the shell rereads every association.
    if (changed)
        NotifyAssociationsChanged();
}

void UnregisterFileAssociations()
{
    bool changed = false;
    for (const wchar_t* extension : gFileTypeExtensions) {
        if (!IsAssociatedWithProgram(extension))
            continue;
        UnregisterExtension(extension);
        changed = true;
    }
    if (changed)
        NotifyAssociationsChanged();
}
