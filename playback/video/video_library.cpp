/*
 * Finds and binds the optional video player library the first time it is needed.
 * LoadVideoEngineLibrary first tries each name in kLibraryNames from the lib folder beside the
 * executable. It then tries each name again by bare name with a restricted search, keeping the
 * text of the last failure. Once a module loads, every entry point in the EntryPoints table is
 * resolved into gMpvApi, and a single missing export undoes the whole load. IsVideoEngineAvailable
 * stores the outcome in gVideoEngineLoadState, so it searches once per process, and IsVideoFile
 * checks the extension before asking.
 */
#include "playback/video/video_library.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include "foundation/log.h"
#include "foundation/text.h"

HMODULE gMpvModule = nullptr;
MpvApi gMpvApi = {};
int gVideoEngineLoadState = -1;
std::wstring gVideoEngineError;

// Holds exactly kVideoExtensionCount entries; an initializer with more names than that does not
// compile.
const wchar_t* const gVideoExtensions[kVideoExtensionCount] = {L".mkv", L".avi",  L".mov", L".webm", L".flv",
                                                               L".ts",  L".m2ts", L".vob", L".ogv",  L".3gp",
                                                               L".mpg", L".mpeg", L".m4v", L".divx", L".rmvb"};

namespace {

constexpr char kLogTag[] = "MPV";
// Room for the longest extended-length Windows path plus its terminator; both the executable path
// buffer and the built library path are bounded by it.
constexpr DWORD kLongPathChars = 32768;

// Tried in this order, first in the lib folder and then again by bare name; the first name that
// loads wins.
const wchar_t* const kLibraryNames[] = {L"libmpv-2.dll", L"mpv-2.dll", L"mpv-1.dll", L"libmpv.dll"};

// The entry points in resolution order, each with the slot it fills.
struct EntryPoint {
    const char* name;
    void** slot;
};

// Turns a typed function-pointer member into the untyped slot that the resolver writes; the
// member's value is never read.
template <typename F>
void** Slot(F& pointer)
{
    return reinterpret_cast<void**>(&pointer);
}

// Built on each call, so the slots point into gMpvApi as it is now; the resolver walks the entries
// in this order and stops at the first missing name.
std::vector<EntryPoint> EntryPoints()
{
    MpvApi& a = gMpvApi;
    return {
        {"mpv_create", Slot(a.create)},
        {"mpv_initialize", Slot(a.initialize)},
        {"mpv_destroy", Slot(a.destroy)},
        {"mpv_terminate_destroy", Slot(a.terminate_destroy)},
        {"mpv_set_option", Slot(a.set_option)},
        {"mpv_set_option_string", Slot(a.set_option_string)},
        {"mpv_command", Slot(a.command)},
        {"mpv_command_async", Slot(a.command_async)},
        {"mpv_command_string", Slot(a.command_string)},
        {"mpv_set_property", Slot(a.set_property)},
        {"mpv_set_property_string", Slot(a.set_property_string)},
        {"mpv_get_property", Slot(a.get_property)},
        {"mpv_get_property_string", Slot(a.get_property_string)},
        {"mpv_observe_property", Slot(a.observe_property)},
        {"mpv_wait_event", Slot(a.wait_event)},
        {"mpv_free", Slot(a.free)},
        {"mpv_free_node_contents", Slot(a.free_node_contents)},
        {"mpv_error_string", Slot(a.error_string)},
    };
}

// The buffer is the format's length plus the text's plus one; the %ls in the format counts toward
// that size but is replaced by the text, so the formatted line always fits.
void LogLine(const wchar_t* format, const wchar_t* text)
{
    std::vector<wchar_t> line(wcslen(format) + wcslen(text) + 1);
    swprintf(line.data(), line.size(), format, text);
    LogWide(kLogTag, line.data());
}

}  // namespace

// Asks the system for the message in a buffer it allocates, copies it and frees the buffer, trims
// the tail, then appends the code in hex. A code without a system message yields only the suffix,
// so code 5 without text would give " (0x00000005)".
std::wstring FormatSystemError(DWORD code)
{
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (n && buffer)
        text.assign(buffer, n);
    if (buffer)
        LocalFree(buffer);
    // Trailing carriage returns, line feeds, spaces and dots are dropped, so the suffix follows
    // the last word directly.
    while (!text.empty() && wcschr(L"\r\n .", text.back()))
        text.pop_back();
    wchar_t suffix[32];
    // The prefix, eight hex digits and the brackets take 13 characters, well inside the 32-unit
    // buffer.
    swprintf(suffix, 32, L" (0x%08lX)", static_cast<unsigned long>(code));
    return text + suffix;
}

// Builds <executable folder>\lib\<name> and loads the library from there. It returns null without
// touching error when the executable path cannot be read, has no backslash, or the result is too
// long. Any other failure sets error.
HMODULE LoadLibraryFromLibDir(std::wstring& error, const wchar_t* name)
{
    std::vector<wchar_t> exe(kLongPathChars);
    DWORD n = GetModuleFileNameW(nullptr, exe.data(), kLongPathChars);
    // A result equal to the buffer size means the path was truncated, so it is refused rather than
    // used cut short.
    if (n == 0 || n >= kLongPathChars)
        return nullptr;
    std::wstring folder(exe.data(), n);
    size_t slash = folder.find_last_of(L'\\');
    if (slash == std::wstring::npos)
        return nullptr;
    folder.resize(slash + 1);
    std::wstring path = folder + L"lib\\" + name;
    if (path.size() >= kLongPathChars)
        return nullptr;

    LogLine(L"Trying LoadLibraryExW: %ls", path.c_str());
    // Checked first so that a missing file gets a different message from a file that exists but
    // fails to load.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        LogWide(kLogTag, L"  -> file not present at this path");
        error = L"File not found: " + path;
        return nullptr;
    }
    // The library's own dependencies come from its folder or the program's
    // safe folders, never from the current folder or PATH.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module) {
        LogWide(kLogTag, L"  -> loaded OK");
        return module;
    }
    DWORD code = GetLastError();
    error = L"LoadLibraryExW(\"" + path + L"\") failed: " + FormatSystemError(code);
    LogFormat(kLogTag, "  -> failed: 0x%08lX", static_cast<unsigned long>(code));
    return nullptr;
}

HMODULE LoadLibraryBareLogged(std::wstring& error, const wchar_t* name)
{
    LogLine(L"Trying LoadLibraryW (bare): %ls", name);
    // A bare name is looked for only in the program's folder, the folders it
    // added and the system folder: the current folder and PATH never supply
    // a library.
    HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module) {
        LogWide(kLogTag, L"  -> loaded OK");
        return module;
    }
    DWORD code = GetLastError();
    error = std::wstring(L"LoadLibraryW(\"") + name + L"\") failed: " + FormatSystemError(code);
    LogFormat(kLogTag, "  -> failed: 0x%08lX", static_cast<unsigned long>(code));
    return nullptr;
}

// Returns true at once while a module is held, so a later call never reloads; otherwise the old
// error text is cleared before the search.
bool LoadVideoEngineLibrary()
{
    if (gMpvModule)
        return true;
    gVideoEngineError.clear();

    std::wstring lastError;
    HMODULE module = nullptr;
    // Every lib-folder attempt comes before any bare-name attempt, and each loop stops trying once
    // module is set.
    for (const wchar_t* name : kLibraryNames)
        if (!module)
            module = LoadLibraryFromLibDir(lastError, name);
    for (const wchar_t* name : kLibraryNames)
        if (!module)
            module = LoadLibraryBareLogged(lastError, name);
    if (!module) {
        // When nothing loads, the bare-name loop has run for every name, so the text kept is the
        // failure of the last bare-name attempt.
        gVideoEngineError = lastError.empty() ? L"libmpv-2.dll not found" : lastError;
        LogWide(kLogTag, L"All load attempts failed. Last error: " + gVideoEngineError);
        return false;
    }

    LogWide(kLogTag, L"DLL loaded, resolving exports...");
    // All or nothing: one missing export frees the module and resets every slot, so gMpvApi never
    // mixes filled and empty pointers and gMpvModule stays null.
    for (const EntryPoint& entry : EntryPoints()) {
        FARPROC address = GetProcAddress(module, entry.name);
        if (!address) {
            DWORD code = GetLastError();
            std::wstring name(entry.name, entry.name + strlen(entry.name));
            gVideoEngineError = L"GetProcAddress(\"" + name + L"\") failed: " + FormatSystemError(code);
            LogFormat(kLogTag, "GetProcAddress(\"%s\") failed: 0x%08lX", entry.name, static_cast<unsigned long>(code));
            FreeLibrary(module);
            gMpvApi = MpvApi{};
            return false;
        }
        // Copies the address bytes into the slot rather than casting between function pointer
        // types.
        std::memcpy(entry.slot, &address, sizeof address);
    }
    // Set only after every slot is filled, so a non-null gMpvModule always means a complete table.
    gMpvModule = module;
    return true;
}

bool IsVideoEngineAvailable()
{
    // Only the first call here loads; a failure is stored as 0 and this function never retries it,
    // even if the library appears later.
    if (gVideoEngineLoadState < 0)
        gVideoEngineLoadState = LoadVideoEngineLibrary() ? 1 : 0;
    return gVideoEngineLoadState == 1;
}

bool HasVideoExtension(const std::wstring& path)
{
    std::wstring extension = GetFileExtension(path);
    for (const wchar_t* known : gVideoExtensions)
        if (EqualsIgnoringCase(extension, known))
            return true;
    return false;
}

// The extension test runs first, so an audio path returns false without loading the library.
bool IsVideoFile(const std::wstring& path) { return HasVideoExtension(path) && IsVideoEngineAvailable(); }
