/*
 * Parses PLS and M3U station lists into name and URL pairs, writes favourites back as M3U bytes,
 * and connects both to the open and save dialogs. ReadStationList picks a parser by file
 * extension. ImportStationListFile inserts each parsed entry into the database and reloads the
 * dialog's list, while ExportStationListFile writes gRadioFavorites through StationListBytes. Only
 * http and https addresses survive a read. The caps on entries, value length and line length bound
 * how much a large or broken file can make the program hold.
 */
#include "online/station_lists.h"

#include <commdlg.h>

#include "foundation/text.h"
#include "foundation/text_files.h"
#include "online/radio_dialog_parts.h"

namespace {

// PLS keys are read as File1/Title1 up to File1000/Title1000; the rest of a larger list is
// ignored.
constexpr int kMaxPlsEntries = 1000;
// No stream address comes near these; longer values are garbage.
constexpr DWORD kMaxValueChars = 1 << 20;
constexpr size_t kMaxLineBytes = 1 << 20;

bool IsStreamUrl(const std::wstring& text)
{
    return StartsWithIgnoringCase(text, L"http://") || StartsWithIgnoringCase(text, L"https://");
}

std::vector<StationListEntry> ReadPlsStations(const std::wstring& path)
{
    std::vector<StationListEntry> entries;
    for (int n = 1; n <= kMaxPlsEntries; ++n) {
        wchar_t key[32];
        swprintf(key, 32, L"File%d", n);
        std::wstring url = ReadProfileValue(L"playlist", key, path, kMaxValueChars);
        // The first empty or absent FileN ends the scan, so a list with File1, File2 and File4
        // yields at most the first two. A FileN that is not a stream is skipped but does not end
        // the scan.
        if (url.empty())
            break;
        if (!IsStreamUrl(url))
            continue;
        swprintf(key, 32, L"Title%d", n);
        std::wstring title = ReadProfileValue(L"playlist", key, path, kMaxValueChars);
        // The title falls back to the URL, so a name is never empty.
        entries.push_back({title.empty() ? url : title, url});
    }
    return entries;
}

std::vector<StationListEntry> ReadM3uStations(const std::wstring& path)
{
    std::vector<StationListEntry> entries;
    std::wstring pendingTitle;
    // Each line is trimmed of blanks, tabs and line ends before it is decoded. A title from
    // #EXTINF waits in pendingTitle until the next stream line.
    ReadFileLines(path, kMaxLineBytes, [&](std::string& bytes) {
        size_t first = bytes.find_first_not_of(" \t");
        if (first == std::string::npos)
            return;
        size_t last = bytes.find_last_not_of(" \t\r\n");
        std::wstring line = DecodeUtf8OrAnsi(bytes.substr(first, last - first + 1));
        if (line.empty())
            return;
        if (StartsWithIgnoringCase(line, L"#EXTINF:")) {
            // The search starts after the 8 characters of "#EXTINF:", so "#EXTINF:-1, Jazz FM"
            // gives the title "Jazz FM". Without a comma, the earlier pending title stays. A comma
            // followed only by blanks clears it.
            size_t comma = line.find(L',', 8);
            if (comma != std::wstring::npos) {
                size_t title = line.find_first_not_of(L" \t", comma + 1);
                pendingTitle = title == std::wstring::npos ? std::wstring() : line.substr(title);
            }
        } else if (line[0] == L'#') {
            return;
        } else if (IsStreamUrl(line)) {
            entries.push_back({pendingTitle.empty() ? line : pendingTitle, line});
            // A title applies to one stream only.
            pendingTitle.clear();
        } else {
            // A local path: its title is not the next stream's.
            pendingTitle.clear();
        }
    });
    return entries;
}

// UTF-8 of the text on one line: control characters and line separators
// become blanks.
std::string OneLineUtf8(std::wstring text)
{
    // Covers the C0 controls, DEL through the C1 range (0x7F to 0x9F), and the Unicode line and
    // paragraph separators.
    for (wchar_t& c : text)
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029)
            c = L' ';
    return WideToUtf8(text);
}

}  // namespace

std::vector<StationListEntry> ReadStationList(const std::wstring& path)
{
    return EqualsIgnoringCase(GetFileExtension(path), L".pls") ? ReadPlsStations(path) : ReadM3uStations(path);
}

std::string StationListBytes(const std::vector<RadioFavorite>& favorites)
{
    // The UTF-8 byte-order mark, then the header. Each entry below gets the duration -1, the M3U
    // value for a stream with no length.
    std::string bytes = "\xEF\xBB\xBF#EXTM3U\r\n";
    for (const RadioFavorite& f : favorites)
        bytes += "#EXTINF:-1," + OneLineUtf8(f.name) + "\r\n" + OneLineUtf8(f.url) + "\r\n";
    return bytes;
}

void ImportStationListFile(HWND dialog, const std::wstring& path)
{
    // Counts only the rows the database accepted. Entries are not compared with the existing
    // favourites.
    int imported = 0;
    for (const StationListEntry& entry : ReadStationList(path))
        if (DbInsertRadioFavorite(entry.name, entry.url) >= 0)
            ++imported;
    if (imported == 0) {
        SpeakTranslated("No stations found to import");
        return;
    }
    // The list is reloaded only when something was added.
    LoadRadioFavorites(dialog);
    SpeakCount("Imported %d stations", imported);
}

void ExportStationListFile(const std::wstring& path)
{
    // Writes what gRadioFavorites holds, not a fresh read from the database.
    if (!ReplaceFileWithBytes(path, StationListBytes(gRadioFavorites))) {
        SpeakTranslated("Failed to write file");
        return;
    }
    SpeakCount("Exported %d stations", static_cast<int>(gRadioFavorites.size()));
}

void ImportStationsCommand(HWND dialog)
{
    // Pairs of display text and pattern, each ended by NUL; the literal's implicit final NUL
    // closes the list.
    static const wchar_t kFilter[] =
        L"Playlist Files\0*.m3u;*.m3u8;*.pls\0M3U Playlists\0*.m3u;*.m3u8\0PLS Playlists\0*.pls\0"
        L"All Files (*.*)\0*.*\0";
    // Room for an extended-length path. It starts zeroed, so the dialog opens with no file name
    // filled in.
    std::vector<wchar_t> file(32768, L'\0');
    OPENFILENAMEW open{};
    open.lStructSize = sizeof open;
    open.hwndOwner = dialog;
    open.lpstrFilter = kFilter;
    open.nFilterIndex = 1;
    open.lpstrFile = file.data();
    open.nMaxFile = static_cast<DWORD>(file.size());
    open.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    if (GetOpenFileNameW(&open))
        ImportStationListFile(dialog, file.data());
}

void ExportStationsCommand(HWND dialog)
{
    // Checked first, so the save dialog is never shown when there is nothing to write.
    if (gRadioFavorites.empty()) {
        SpeakTranslated("No favorites to export");
        return;
    }
    static const wchar_t kFilter[] = L"M3U Playlist\0*.m3u\0All Files (*.*)\0*.*\0";
    // The default name the Save dialog shows; the dialog writes the chosen path back into this
    // buffer.
    wchar_t file[MAX_PATH] = L"radio_favorites.m3u";
    OPENFILENAMEW save{};
    save.lStructSize = sizeof save;
    save.hwndOwner = dialog;
    save.lpstrFilter = kFilter;
    save.nFilterIndex = 1;
    save.lpstrFile = file;
    save.nMaxFile = MAX_PATH;
    // Appends .m3u when the user types a name without an extension.
    save.lpstrDefExt = L"m3u";
    save.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    if (GetSaveFileNameW(&save))
        ExportStationListFile(file);
}
