// The Recording, Downloads and YouTube pages of the Options dialog: where
// recordings and episodes go, and the key for the YouTube search.
#include <shlobj.h>

#include "foundation/settings.h"
#include "resources/options_ids.h"
#include "shell/options_controls.h"
#include "shell/options_pages.h"

namespace {

const OptionsText kRecordingTexts[] = {
    {IDC_OPTIONS_RECORDING_FOLDER, &gRecordingPath, 511},
    {IDC_OPTIONS_RECORDING_TEMPLATE, &gRecordingTemplate, 511},
};
// gRecordingFormat is the position in this list: HasBitrate treats 1 and 2 (MP3, OGG Vorbis) as
// the formats with a bitrate, so the order of these texts must stay in step with it.
const OptionsChoiceList kFormats = {IDC_OPTIONS_RECORDING_FORMAT,
                                    {L"WAV (lossless)", L"MP3", L"OGG Vorbis", L"FLAC (lossless)"}};
// Shown through "%d kbps", so 192 reads "192 kbps"; gRecordingBitrate holds the number itself.
const OptionsValueList kBitrates = {IDC_OPTIONS_RECORDING_BITRATE, L"%d kbps", {128, 160, 192, 224, 256, 320}, 2};

const OptionsText kDownloadsFolder[] = {{IDC_OPTIONS_DOWNLOADS_FOLDER, &gDownloadsPath, 259}};
const OptionsCheck kDownloadsByFeed[] = {{IDC_OPTIONS_DOWNLOADS_BY_FEED, &gOrganizeDownloadsByFeed}};

// Kept protected by the settings file and never logged.
const OptionsText kApiKey[] = {{IDC_OPTIONS_API_KEY, &gYouTubeApiKey, 511}};

// Only MP3 and Ogg Vorbis have a bitrate.
bool HasBitrate(int format) { return format == 1 || format == 2; }

// The user's Music folder from the shell, or an empty string when the call fails.
std::wstring MusicFolder()
{
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_MYMUSIC, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    return path;
}

// A chosen folder fills the edit only; OK stores it.
void BrowseForFolder(HWND dialog, int button, const char* title, int edit)
{
    std::wstring path;
    if (PickOptionsFolder(dialog, button, edit, title, &path))
        SetDlgItemTextW(dialog, edit, path.c_str());
}

}  // namespace

// The bitrate box starts enabled or disabled from the stored format; HandleRecordingPageCommand
// keeps it in step while the user changes the format.
void FillRecordingPage(HWND dialog)
{
    FillTexts(dialog, kRecordingTexts);
    FillChoiceList(dialog, kFormats, gRecordingFormat);
    FillValueList(dialog, kBitrates, gRecordingBitrate);
    EnableWindow(GetDlgItem(dialog, IDC_OPTIONS_RECORDING_BITRATE), HasBitrate(gRecordingFormat));
    // Kept even when the dialog is cancelled: the next save writes it.
    if (gRecordingPath.empty()) {
        // With no Music folder this leaves the path empty, so the next fill tries again.
        gRecordingPath = MusicFolder();
        SetDlgItemTextW(dialog, IDC_OPTIONS_RECORDING_FOLDER, gRecordingPath.c_str());
    }
}

// Stores both texts, the format position and the bitrate value; the bitrate is read whether or not
// its box is enabled.
void ApplyRecordingPage(HWND dialog)
{
    StoreTexts(dialog, kRecordingTexts);
    ReadChoice(dialog, IDC_OPTIONS_RECORDING_FORMAT, &gRecordingFormat);
    ReadValue(dialog, kBitrates, &gRecordingBitrate);
}

// The format box is judged by its current selection, not by gRecordingFormat, which changes only
// on OK: picking WAV (0) disables the bitrate box at once. Every notification from the format box
// is claimed, but only a selection change acts.
bool HandleRecordingPageCommand(HWND dialog, int id, int code)
{
    switch (id) {
    case IDC_OPTIONS_RECORDING_FORMAT:
        if (code == CBN_SELCHANGE)
            EnableWindow(GetDlgItem(dialog, IDC_OPTIONS_RECORDING_BITRATE),
                         HasBitrate(Selection(dialog, IDC_OPTIONS_RECORDING_FORMAT)));
        return true;
    case IDC_OPTIONS_RECORDING_BROWSE:
        BrowseForFolder(dialog, id, "Select recording output folder", IDC_OPTIONS_RECORDING_FOLDER);
        return true;
    default: return false;
    }
}

void FillDownloadsPage(HWND dialog)
{
    FillTexts(dialog, kDownloadsFolder);
    FillChecks(dialog, kDownloadsByFeed);
}

void ApplyDownloadsPage(HWND dialog)
{
    StoreTexts(dialog, kDownloadsFolder);
    StoreChecks(dialog, kDownloadsByFeed);
}

// Returns true even after a cancelled picker, so this id reaches no other page.
bool HandleDownloadsPageCommand(HWND dialog, int id, int)
{
    if (id != IDC_OPTIONS_DOWNLOADS_BROWSE)
        return false;
    BrowseForFolder(dialog, id, "Select downloads folder", IDC_OPTIONS_DOWNLOADS_FOLDER);
    return true;
}

void FillYouTubePage(HWND dialog) { FillTexts(dialog, kApiKey); }
void ApplyYouTubePage(HWND dialog) { StoreTexts(dialog, kApiKey); }
