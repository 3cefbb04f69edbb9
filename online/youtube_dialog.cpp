/*
 * Runs the modeless YouTube dialog, with at most one open at a time, tracked in gYouTubeDialog and
 * created only when yt-dlp is found. Typed text is either a video or playlist link, which is
 * played or listed directly, or a search whose results replace the shared gYouTubeResults and
 * refill the list box. Selecting the last row starts loading the next page, and background pages
 * come back as MSG_YOUTUBE_PAGE_LOADED. Enter acts on whichever of the query box and the list has
 * the focus. Resizing re-places every control from dialog-unit offsets taken from the template.
 */
#include "online/youtube_dialog.h"

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/dialog_units.h"
#include "foundation/localisation.h"
#include "foundation/speech_queue.h"
#include "foundation/window_messages.h"
#include "online/youtube_download.h"
#include "online/youtube_links.h"
#include "online/youtube_playback.h"
#include "online/youtube_results.h"
#include "online/ytdlp_runner.h"
#include "online/youtube_speech.h"
#include "resources/youtube_ids.h"

namespace {

// The open dialog; UI thread.
HWND gYouTubeDialog = nullptr;

// The smallest size, in pixels, that the dialog can be dragged to; passed to
// SetSmallestTrackingSize.
constexpr int kMinTrackWidth = 400;
constexpr int kMinTrackHeight = 300;
// The buffer holds one more character for the terminating zero, so longer text is cut at 511
// characters.
constexpr int kMaxQueryCharacters = 511;

// Dialog units of the dialog's font, across and down, in pixels.
int Across(HWND dialog, int units)
{
    RECT rect{0, 0, units, 0};
    MapDialogRect(dialog, &rect);
    return rect.right;
}

int Down(HWND dialog, int units)
{
    RECT rect{0, 0, 0, units};
    MapDialogRect(dialog, &rect);
    return rect.bottom;
}

void Place(HWND dialog, int id, int x, int y, int width, int height)
{
    // When the dialog is narrower or shorter than its margins, computed sizes can go negative, so
    // they are clamped to zero.
    SetWindowPos(GetDlgItem(dialog, id), nullptr, x, y, width > 0 ? width : 0, height > 0 ? height : 0,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void ShowResults(HWND dialog, std::vector<YouTubeResult>&& results, std::wstring&& nextToken)
{
    gYouTubeResults = std::move(results);
    gYouTubeNextPageToken = std::move(nextToken);
    // The counter changes with every replacement of the results, so a value read earlier no longer
    // matches once the list is new.
    ++gYouTubeResultsGeneration;
    FillYouTubeResultList(dialog);
}

int SelectedIndex(HWND dialog)
{
    LRESULT selected = SendDlgItemMessageW(dialog, IDC_YOUTUBE_RESULTS, LB_GETCURSEL, 0, 0);
    // LB_ERR (-1) and any row past the end of gYouTubeResults both give -1, so the vector is never
    // indexed out of range.
    return selected >= 0 && selected < static_cast<LRESULT>(gYouTubeResults.size()) ? static_cast<int>(selected) : -1;
}

void OnListNotification(HWND dialog, WORD code)
{
    if (code == LBN_DBLCLK) {
        PlaySelectedYouTubeResult(dialog);
    } else if (code == LBN_SELCHANGE) {
        LRESULT selected = SendDlgItemMessageW(dialog, IDC_YOUTUBE_RESULTS, LB_GETCURSEL, 0, 0);
        LRESULT count = SendDlgItemMessageW(dialog, IDC_YOUTUBE_RESULTS, LB_GETCOUNT, 0, 0);
        // Only selecting the last row loads more: with 20 rows, index 19 gives count 20 == 19 + 1.
        if (selected >= 0 && count == selected + 1)
            StartYouTubeLoadMore(dialog, static_cast<int>(selected));
    }
}

void OnOk(HWND dialog)
{
    HWND focus = GetFocus();
    // IDOK comes from Enter; any control other than the query box and the list ignores it.
    if (focus == GetDlgItem(dialog, IDC_YOUTUBE_QUERY))
        SubmitYouTubeQuery(dialog);
    else if (focus == GetDlgItem(dialog, IDC_YOUTUBE_RESULTS))
        PlaySelectedYouTubeResult(dialog);
}

}  // namespace

HWND GetYouTubeDialog() { return gYouTubeDialog; }

void ShowYouTubeDialog(HWND owner)
{
    // A second request brings the existing dialog forward, restoring it when minimised, instead of
    // creating another.
    if (gYouTubeDialog) {
        if (IsIconic(gYouTubeDialog))
            ShowWindow(gYouTubeDialog, SW_RESTORE);
        SetForegroundWindow(gYouTubeDialog);
        return;
    }
    if (!IsYtdlpAvailable()) {
        // Where it was looked for, since there is no setting to point at it.
        std::wstring text = Translate(
            "yt-dlp not found.\n\nVelmora looks for it in:\n  - %LOCALAPPDATA%\\Velmora\\yt-dlp.exe\n"
            "  - <install>\\lib\\yt-dlp.exe\n  - system PATH");
        std::wstring caption = Translate("YouTube");
        MessageBoxW(owner, text.c_str(), caption.c_str(), MB_ICONWARNING);
        return;
    }
    // The call is modeless, so it returns at once; the dialog ends through DestroyWindow on
    // IDCANCEL.
    HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_YOUTUBE), owner, YouTubeDialogProc,
                                     0);
    if (!dialog)
        return;
    gYouTubeDialog = dialog;
    ShowWindow(dialog, SW_SHOW);
}

void FillYouTubeResultList(HWND dialog)
{
    HWND list = GetDlgItem(dialog, IDC_YOUTUBE_RESULTS);
    // Redraw stays off while the rows are rebuilt, so the list paints once, through the
    // InvalidateRect after redraw is turned back on.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const YouTubeResult& result : gYouTubeResults) {
        std::wstring line = result.title;
        if (!result.channel.empty())
            line += L" - " + result.channel;
        if (!result.duration.empty())
            line += L" [" + result.duration + L"]";
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    // No row starts selected, so loading more waits for the user to move to the last row.
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    HWND loadMore = GetDlgItem(dialog, IDC_YOUTUBE_LOAD_MORE);
    bool more = !gYouTubeNextPageToken.empty();
    // A disabled button would keep the keyboard focus and take no keys.
    if (!more && GetFocus() == loadMore)
        SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(list), TRUE);
    EnableWindow(loadMore, more);
}

void SubmitYouTubeQuery(HWND dialog)
{
    wchar_t buffer[kMaxQueryCharacters + 1] = {};
    GetDlgItemTextW(dialog, IDC_YOUTUBE_QUERY, buffer, kMaxQueryCharacters + 1);
    std::wstring text = buffer;
    if (text.empty())
        return;
    // The query is stored and the old results cleared before the link check, so a pasted link also
    // empties the list.
    gYouTubeLastQuery = text;
    ClearYouTubeResults();

    std::wstring id;
    bool isPlaylist = false, isChannel = false;
    // A channel link, or text that is not a parseable link, falls through to an ordinary search
    // with the text as typed.
    if (ContainsVideoSiteDomain(text) && ParseYouTubeLink(text, &id, &isPlaylist, &isChannel) && !isChannel) {
        if (!isPlaylist) {
            PlayYouTubeVideo(id);
            return;
        }
        gYouTubePlaylistMode = true;
        gYouTubePlaylistId = id;
        std::vector<YouTubeResult> results;
        std::wstring next;
        // Only Abandoned leaves the list and speech alone; any other outcome shows what the
        // listing returned.
        if (RunYouTubePlaylistListing(dialog, id, &results, &next) == SearchOutcome::Abandoned)
            return;
        ShowResults(dialog, std::move(results), std::move(next));
        SayYouTube("Playlist loaded");
        return;
    }

    SayYouTube("Searching");
    std::vector<YouTubeResult> results;
    std::wstring next;
    switch (RunYouTubeSearch(dialog, text, std::wstring(), &results, &next)) {
    case SearchOutcome::Found: {
        size_t count = results.size();
        ShowResults(dialog, std::move(results), std::move(next));
        // The count is read before the move, because the moved-from vector is no longer used.
        SayYouTubeCount("%d results", count);
        break;
    }
    case SearchOutcome::Failed: SayYouTube("No results or search failed"); break;
    case SearchOutcome::Abandoned: break;
    }
}

void PlaySelectedYouTubeResult(HWND dialog)
{
    int selected = SelectedIndex(dialog);
    if (selected >= 0)
        PlayYouTubeVideo(gYouTubeResults[static_cast<size_t>(selected)].videoId);
}

void LayOutYouTubeDialog(HWND dialog, int width, int height)
{
    // The template's own places at its own size, in dialog units: margins
    // of 7, rows 14 high, the buttons 20 above the bottom, the list between.
    int margin = Across(dialog, 7), row = Down(dialog, 14), inner = width - 2 * margin;
    int buttonTop = height - Down(dialog, 20);
    Place(dialog, IDC_YOUTUBE_QUERY, margin, Down(dialog, 22), inner, row);
    // The list starts 54 units down and ends 26 units above the bottom, leaving room for the
    // button row.
    Place(dialog, IDC_YOUTUBE_RESULTS, margin, Down(dialog, 54), inner, height - Down(dialog, 54) - Down(dialog, 26));
    Place(dialog, IDC_YOUTUBE_LOAD_MORE, margin, buttonTop, Across(dialog, 60), row);
    // Download starts at 73 units: the 7-unit margin plus the 60-unit load-more button plus a
    // 6-unit gap.
    Place(dialog, IDC_YOUTUBE_DOWNLOAD, Across(dialog, 73), buttonTop, Across(dialog, 70), row);
    // Cancel sits 57 units from the right edge: its 50-unit width plus the 7-unit margin.
    Place(dialog, IDCANCEL, width - Across(dialog, 57), buttonTop, Across(dialog, 50), row);
    InvalidateRect(dialog, nullptr, TRUE);
}

INT_PTR CALLBACK YouTubeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        TranslateDialog(dialog);
        gYouTubeDialog = dialog;
        ClearYouTubeResults();
        SetFocus(GetDlgItem(dialog, IDC_YOUTUBE_QUERY));
        // FALSE keeps the focus that was set on the query box; TRUE would let the dialog manager
        // choose the control.
        return FALSE;
    // In WM_SIZE, the low and high words are the new client width and height in pixels.
    case WM_SIZE: LayOutYouTubeDialog(dialog, LOWORD(lParam), HIWORD(lParam)); return TRUE;
    case WM_GETMINMAXINFO: SetSmallestTrackingSize(dialog, lParam, SIZE{kMinTrackWidth, kMinTrackHeight}); return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: OnOk(dialog); return TRUE;
        // A modeless dialog is closed with DestroyWindow rather than EndDialog; Escape arrives
        // here as IDCANCEL.
        case IDCANCEL: DestroyWindow(dialog); return TRUE;
        case IDC_YOUTUBE_RESULTS: OnListNotification(dialog, HIWORD(wParam)); return TRUE;
        case IDC_YOUTUBE_LOAD_MORE:
            if (HIWORD(wParam) == BN_CLICKED)
                LoadMoreYouTubeResults(dialog);
            return TRUE;
        case IDC_YOUTUBE_DOWNLOAD:
            if (HIWORD(wParam) == BN_CLICKED)
                DownloadSelectedYouTubeResult(dialog);
            return TRUE;
        }
        break;
    case MSG_YOUTUBE_PAGE_LOADED:
        HandleYouTubePageLoaded(dialog, reinterpret_cast<YouTubePageRequest*>(lParam));
        return TRUE;
    case WM_DESTROY:
        // Pages posted to this window but not yet handled are dropped before the window goes.
        DropPostedYouTubePages(dialog);
        // The global is cleared only while it still names this window.
        if (gYouTubeDialog == dialog)
            gYouTubeDialog = nullptr;
        return TRUE;
    }
    return FALSE;
}
