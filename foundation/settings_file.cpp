/*
 * Holds the settings file as one parsed document in memory, so every module reads and changes its
 * keys there, and CommitSettingsFile writes it back whole as UTF-16 with a byte-order mark. The
 * Settings* functions load the document on first use if nothing loaded it. The Profile* functions
 * instead read and parse a file from disk on every call. Reading accepts UTF-16LE, UTF-8 with a
 * mark, or the ANSI code page. MarkUserStateChanged posts at most one notice to the main window
 * until it is acknowledged.
 */
#include "foundation/settings_file.h"

#include <windows.h>

#include <atomic>

#include "foundation/app_window.h"
#include "foundation/log.h"
#include "foundation/profile.h"
#include "foundation/settings.h"
#include "foundation/text_files.h"
#include "foundation/window_messages.h"

namespace {

// The document and the path it came from. UI thread only.
IniDocument gDocument;
std::wstring gDocumentPath;
// A MSG_USER_STATE_CHANGED is on its way. Any thread.
std::atomic<bool> gStateChangePosted{false};

// A UTF-16LE mark is decoded by hand, two bytes per unit. An odd trailing byte is dropped: 7 bytes
// give 2 units. Text without a mark is taken in the ANSI code page.
std::wstring DecodeSettingsBytes(const std::string& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t size = bytes.size();
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        size_t units = (size - 2) / 2;
        std::wstring text(units, L'\0');
        for (size_t i = 0; i < units; ++i)
            text[i] = static_cast<wchar_t>(data[2 + 2 * i] | (data[3 + 2 * i] << 8));
        return text;
    }
    UINT codePage = CP_ACP;
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        codePage = CP_UTF8;
        data += 3;
        size -= 3;
    }
    // MultiByteToWideChar takes an int length, so larger inputs cannot be converted; empty input
    // yields an empty document.
    if (size == 0 || size > 0x7FFFFFFF)
        return std::wstring();
    const char* start = reinterpret_cast<const char*>(data);
    int needed = MultiByteToWideChar(codePage, 0, start, static_cast<int>(size), nullptr, 0);
    if (needed <= 0)
        return std::wstring();
    std::wstring text(static_cast<size_t>(needed), L'\0');
    MultiByteToWideChar(codePage, 0, start, static_cast<int>(size), text.data(), needed);
    return text;
}

// A settings file larger than this is not ours to read: it is treated as
// missing rather than freezing the start.
constexpr LONGLONG kMaxSettingsFileBytes = 256LL << 20;

bool ReadWholeFile(const std::wstring& path, std::string* bytes)
{
    // Sharing writing and deleting lets the file be read while another process holds it open.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart <= kMaxSettingsFileBytes;
    if (ok) {
        bytes->resize(static_cast<size_t>(size.QuadPart));
        size_t done = 0;
        while (ok && done < bytes->size()) {
            DWORD got = 0;
            // Reads in chunks of at most 16 MiB because ReadFile takes a DWORD count. Reading zero
            // bytes before the end, for example a file that shrank, fails the whole read.
            DWORD want = static_cast<DWORD>(std::min<size_t>(bytes->size() - done, 1 << 24));
            ok = ReadFile(file, bytes->data() + done, want, &got, nullptr) && got > 0;
            done += got;
        }
    }
    CloseHandle(file);
    return ok;
}

// The profile reader's answers for one key of a document.
int ReadInt(const IniDocument& document, const wchar_t* section, const wchar_t* key, int fallback)
{
    const std::wstring* value = FindIniValue(document, section, key);
    return value ? ParseProfileInt(UnquoteIniValue(*value)) : fallback;
}

// A value as the profile reader returns it into a buffer of that size.
std::wstring CutToBuffer(std::wstring text, size_t bufferChars)
{
    // Like a profile buffer that keeps room for its terminator: 260 chars allow 259, and a size of
    // 0 yields "".
    size_t limit = bufferChars > 0 ? bufferChars - 1 : 0;
    if (text.size() > limit)
        text.resize(limit);
    return text;
}

std::wstring ReadString(const IniDocument& document, const wchar_t* section, const wchar_t* key,
                        const wchar_t* fallback, size_t bufferChars)
{
    const std::wstring* value = FindIniValue(document, section, key);
    return CutToBuffer(value ? UnquoteIniValue(*value) : std::wstring(fallback ? fallback : L""), bufferChars);
}

// Readers and writers that come before LoadSettings (tests, a save without
// a load) work on the file as it stands.
void EnsureLoaded()
{
    if (gDocumentPath.empty())
        LoadSettingsFile(ResolveSettingsPath());
}

}  // namespace

IniDocument ReadIniFile(const std::wstring& path)
{
    std::string bytes;
    if (!ReadWholeFile(path, &bytes))
        return IniDocument();
    return ParseIniText(DecodeSettingsBytes(bytes));
}

// Every call reads and parses the whole file again, so a run of keys costs one file read each.
int ProfileGetInt(const wchar_t* section, const wchar_t* key, int fallback, const std::wstring& file)
{
    return ReadInt(ReadIniFile(file), section, key, fallback);
}

std::wstring ProfileGetString(const wchar_t* section, const wchar_t* key, const wchar_t* fallback, size_t bufferChars,
                              const std::wstring& file)
{
    return ReadString(ReadIniFile(file), section, key, fallback, bufferChars);
}

// The path is recorded even when the file is missing or unreadable. The document then starts
// empty, and a commit creates the file at that path.
void LoadSettingsFile(const std::wstring& path)
{
    gDocumentPath = path;
    gDocument = ReadIniFile(path);
}

const std::wstring& LoadedSettingsFilePath() { return gDocumentPath; }

int SettingsGetInt(const wchar_t* section, const wchar_t* key, int fallback)
{
    EnsureLoaded();
    return ReadInt(gDocument, section, key, fallback);
}

std::wstring SettingsGetString(const wchar_t* section, const wchar_t* key, const wchar_t* fallback, size_t bufferChars)
{
    EnsureLoaded();
    return ReadString(gDocument, section, key, fallback, bufferChars);
}

std::vector<std::wstring> SettingsGetNumbered(const wchar_t* section, const wchar_t* prefix, int count,
                                              size_t bufferChars)
{
    EnsureLoaded();
    std::vector<std::wstring> texts;
    for (const std::wstring* value : FindNumberedIniValues(gDocument, section, prefix, count))
        texts.push_back(CutToBuffer(UnquoteIniValue(*value), bufferChars));
    return texts;
}

void SettingsSetString(const wchar_t* section, const wchar_t* key, const std::wstring& value)
{
    EnsureLoaded();
    SetIniValue(gDocument, section, key, value);
}

void SettingsReplaceSection(const wchar_t* section, const std::vector<std::pair<std::wstring, std::wstring>>& entries)
{
    EnsureLoaded();
    ReplaceIniSection(gDocument, section, entries);
}

void SettingsRemoveSection(const wchar_t* section)
{
    EnsureLoaded();
    RemoveIniSection(gDocument, section);
}

bool CommitSettingsFile()
{
    EnsureLoaded();
    // The text is written as raw wchar_t bytes, which are UTF-16LE on Windows, behind the mark.
    std::wstring text = SerializeIniText(gDocument);
    // UTF-16 with its byte-order mark, as the profile functions read it.
    std::string bytes = "\xFF\xFE";
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    // The whole file is replaced in one step. On failure the previous file stays and false is
    // returned.
    if (!ReplaceFileWithBytes(gDocumentPath, bytes)) {
        LogFormat("Settings", "the settings file was not written (error %lu); the old one is kept", GetLastError());
        return false;
    }
    return true;
}

void MarkUserStateChanged()
{
    // exchange lets only the first caller post. Until AcknowledgeUserStateChanged clears the flag,
    // further calls post nothing, so a burst of changes yields one message.
    if (!gMainWindow || gStateChangePosted.exchange(true))
        return;
    // If posting fails, the flag is cleared so a later change can try again.
    if (!PostMessageW(gMainWindow, MSG_USER_STATE_CHANGED, 0, 0))
        gStateChangePosted.store(false);
}

void AcknowledgeUserStateChanged() { gStateChangePosted.store(false); }
