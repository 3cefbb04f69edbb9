// The Podcasts dialog itself: opening, the two tab pages, the layout on
// resize, and which command each key and button runs.
#include "online/podcast_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>

#include "foundation/app_window.h"
#include "foundation/dialog_units.h"
#include "foundation/localisation.h"
#include "foundation/speech_queue.h"
#include "foundation/tab_page_keys.h"
#include "foundation/tab_pages.h"
#include "foundation/window_messages.h"
#include "online/podcast_state.h"
#include "online/podcast_dialog_parts.h"
#include "resources/podcasts_ids.h"

namespace {

// The text view handed in by the shell. UI thread.
ReportViewer gShowReport = nullptr;

// One row of control ids for each tab page: row 0 for Subscriptions, row 1 for Search.
// ShowPodcastsTab walks both rows, showing one and hiding the other. The zeros only pad the Search
// row to ten entries and are skipped. A control that is missing from its row is never shown or
// hidden by a page change.
const int kPageControls[2][10] = {
    {IDC_PODCAST_SUBSCRIPTIONS, IDC_PODCAST_EPISODES, IDC_PODCAST_DESCRIPTION, IDC_PODCAST_DOWNLOAD,
     IDC_PODCAST_DOWNLOAD_ALL, IDC_PODCAST_EXPORT_OPML, IDC_PODCAST_REFRESH, IDC_PODCAST_SUBSCRIPTIONS_LABEL,
     IDC_PODCAST_EPISODES_LABEL, IDC_PODCAST_KEYS_HINT},
    {IDC_PODCAST_SEARCH_TERM, IDC_PODCAST_SEARCH, IDC_PODCAST_RESULTS, IDC_PODCAST_IMPORT_OPML, IDC_PODCAST_SUBSCRIBE,
     IDC_PODCAST_ADD_URL, IDC_PODCAST_SEARCH_LABEL, IDC_PODCAST_SEARCH_HINT, 0, 0},
};

// The translated text lives in a local string until the synchronous TCM_INSERTITEMW returns, and
// the control only needs it for that long.
void InsertTab(HWND tabs, int index, const char* key)
{
    std::wstring text = Translate(key);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

// The tabs are inserted after TranslateDialog and before the tab keys are hooked up. The lists are
// subclassed before they are filled. The shared episode, search and caret state is reset on each
// opening because it outlives the dialog. A last caret of -1 means the first caret report is never
// treated as a repeat.
void OnInitDialog(HWND dialog)
{
    TranslateDialog(dialog);
    HWND tabs = GetDlgItem(dialog, IDC_PODCAST_TABS);
    InsertTab(tabs, 0, "Subscriptions");
    InsertTab(tabs, 1, "Search");
    TurnPagesWithCtrlTab(dialog, IDC_PODCAST_TABS);
    SubclassEpisodeControls(dialog);
    SubclassSubscriptionsList(dialog);
    RefreshSubscriptionList(dialog);
    gPodcastEpisodes.clear();
    gPodcastSearchResults.clear();
    gCurrentSubscriptionId = -1;
    gPodcastLastCaret = -1;
    ShowPodcastsTab(dialog, 0);
    SetFocus(GetDlgItem(dialog, IDC_PODCAST_SUBSCRIPTIONS));
}

// The smallest client area, in dialog units, that still holds the
// subscriptions' hint on two lines beside their four buttons, in either
// language, and a few lines of each list.
constexpr SIZE kSmallestClient = {405, 180};

// The layout's numbers are dialog units, so the dialog keeps its template's
// proportions at any size and font. The key hints stay under their lists,
// beside the buttons, the labels above their lists, and the buttons keep
// their tab order and stay on the tab control's page.
void LayOut(HWND dialog, int widthPixels, int heightPixels)
{
    // A zero or negative size, as when the dialog has no client area yet, places nothing.
    const SIZE client = PixelsToDialogUnits(dialog, widthPixels, heightPixels);
    const int w = client.cx, h = client.cy;
    if (w <= 0 || h <= 0)
        return;
    // l is a third of the width left after margins, and e is 55% of the height that is not fixed.
    // At the smallest client, 405 by 180: l = 377 / 3 = 125 and e = 90 * 55 / 100 = 49. So the
    // episodes list starts at x 147 and is 244 wide, and the description starts at y 93 and is 180
    // - 49 - 104 = 27 high.
    const int l = (w - 28) / 3, e = (h - 90) * 55 / 100;
    const DialogUnitPlace places[] = {
        {IDC_PODCAST_TABS, 7, 7, w - 14, h - 35},
        {IDC_PODCAST_SUBSCRIPTIONS_LABEL, 14, 28, l, 10},
        {IDC_PODCAST_EPISODES_LABEL, l + 22, 28, w - l - 36, 10},
        {IDC_PODCAST_SUBSCRIPTIONS, 14, 40, l, h - 100},
        {IDC_PODCAST_EPISODES, l + 22, 40, w - l - 36, e},
        {IDC_PODCAST_DESCRIPTION, l + 22, e + 44, w - l - 36, h - e - 104},
        {IDC_PODCAST_KEYS_HINT, 14, h - 57, w - 262, 18},
        {IDC_PODCAST_DOWNLOAD, w - 244, h - 56, 50, 14},
        {IDC_PODCAST_DOWNLOAD_ALL, w - 190, h - 56, 58, 14},
        {IDC_PODCAST_EXPORT_OPML, w - 128, h - 56, 60, 14},
        {IDC_PODCAST_REFRESH, w - 64, h - 56, 50, 14},
        {IDC_PODCAST_SEARCH_TERM, 72, 28, w - 140, 14},
        {IDC_PODCAST_SEARCH, w - 64, 27, 50, 14},
        {IDC_PODCAST_RESULTS, 14, 48, w - 28, h - 120},
        {IDC_PODCAST_SEARCH_HINT, 14, h - 70, std::min(150, w - 208), 10},
        {IDC_PODCAST_SUBSCRIBE, w - 190, h - 66, 55, 14},
        {IDC_PODCAST_IMPORT_OPML, w - 130, h - 66, 60, 14},
        {IDC_PODCAST_ADD_URL, w - 65, h - 66, 55, 14},
        {IDCANCEL, w - 64, h - 22, 50, 14},
    };
    PlaceInDialogUnits(dialog, places);
}

// Enter acts on the control that has the focus.
void OnEnter(HWND dialog)
{
    // Only these four controls react to Enter. With the focus anywhere else, Enter does nothing.
    switch (GetDlgCtrlID(GetFocus())) {
    case IDC_PODCAST_SUBSCRIPTIONS: OpenSelectedSubscription(dialog); break;
    case IDC_PODCAST_EPISODES: PlaySelectedEpisodes(dialog); break;
    case IDC_PODCAST_SEARCH_TERM: RunPodcastSearch(dialog); break;
    case IDC_PODCAST_RESULTS: PreviewSelectedResult(dialog); break;
    default: break;
    }
}

// IDOK is how Enter arrives, so it is routed to OnEnter rather than closing the dialog. The
// notification code matters only for the three lists. A double-click on the episodes plays only
// the line under the caret. A double-click on a search result subscribes, while Enter on a result
// previews it.
void OnCommand(HWND dialog, int id, int code)
{
    switch (id) {
    case IDOK: OnEnter(dialog); break;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); break;
    case IDC_PODCAST_SUBSCRIPTIONS:
        if (code == LBN_DBLCLK)
            OpenSelectedSubscription(dialog);
        break;
    case IDC_PODCAST_EPISODES:
        if (code == LBN_DBLCLK)
            PlayEpisodeUnderCaret(dialog);
        break;
    case IDC_PODCAST_RESULTS:
        if (code == LBN_DBLCLK)
            SubscribeToSelectedResult(dialog);
        break;
    case IDC_PODCAST_REFRESH: RefreshSelectedSubscription(dialog); break;
    case IDC_PODCAST_DOWNLOAD: DownloadSelectedEpisodes(dialog); break;
    case IDC_PODCAST_DOWNLOAD_ALL: DownloadAllEpisodes(dialog); break;
    case IDC_PODCAST_EXPORT_OPML: ExportOpmlFromFileDialog(dialog); break;
    case IDC_PODCAST_SEARCH: RunPodcastSearch(dialog); break;
    case IDC_PODCAST_SUBSCRIBE: SubscribeToSelectedResult(dialog); break;
    case IDC_PODCAST_IMPORT_OPML: ImportOpmlFromFileDialog(dialog); break;
    case IDC_PODCAST_ADD_URL: AddFeedByUrl(dialog); break;
    default: break;
    }
}

}  // namespace

// The viewer is stored before the modal loop starts, so reports made during the dialog can reach
// it. The call returns only after EndDialog.
void ShowPodcastsDialog(ReportViewer showReport)
{
    gShowReport = showReport;
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PODCASTS), gMainWindow, PodcastsDialogProc, 0);
}

INT_PTR CALLBACK PodcastsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages that the tab-page helper consumes never reach the switch below; its result is
    // returned for them instead.
    if (INT_PTR result = 0; HandleTabPageBackground(dialog, IDC_PODCAST_TABS, message, wParam, lParam, result))
        return result;
    switch (message) {
    case WM_INITDIALOG: OnInitDialog(dialog); return FALSE;  // the focus stays on the subscriptions list
    case WM_COMMAND: OnCommand(dialog, LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        // Only a change of tab selection is acted on. TCM_GETCURSEL gives -1 when no tab is
        // selected, and ShowPodcastsTab ignores that value.
        if (header->idFrom == IDC_PODCAST_TABS && header->code == TCN_SELCHANGE)
            ShowPodcastsTab(dialog, static_cast<int>(SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0)));
        return TRUE;
    }
    // wParam is the caret index that TrackEpisodeCaret posts, or 0 after a feed loads. A caret of
    // -1 arrives as a huge unsigned value, which ShowEpisodeDescription treats as no episode, so
    // the pane is cleared.
    case MSG_PODCAST_EPISODE_SELECTED: ShowEpisodeDescription(dialog, wParam); return TRUE;
    // kSmallestClient is the client size that LayOut's fixed offsets were planned for.
    case WM_GETMINMAXINFO: SetSmallestTrackingSize(dialog, lParam, SIZE{400, 250}, kSmallestClient); return TRUE;
    // A minimized window is not laid out; restoring it sends another WM_SIZE with the real size.
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED)
            LayOut(dialog, LOWORD(lParam), HIWORD(lParam));
        return TRUE;
    case WM_CLOSE:
        // During a network wait the close comes once the wait has ended.
        if (!DeferCloseForWait(dialog))
            EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

// Both pages' controls always exist in the one dialog; a page change only toggles their
// visibility. A page outside 0 and 1, such as -1 from the tab control, changes nothing.
void ShowPodcastsTab(HWND dialog, int page)
{
    if (page != 0 && page != 1)
        return;
    for (int shown = 0; shown < 2; ++shown)
        for (int id : kPageControls[shown])
            if (id)
                ShowWindow(GetDlgItem(dialog, id), shown == page ? SW_SHOW : SW_HIDE);
}

// With no viewer given, the report is dropped and only what was spoken remains.
void ShowPodcastReport(const char* captionKey, const std::wstring& text)
{
    if (gShowReport)
        gShowReport(Translate(captionKey), text);
}

void SayPodcastText(const char* key) { SpeakUtf8String(TranslateToUtf8(key), true); }

// The buffer starts as all zeros, and snprintf writes at most bytes - 1 characters followed by a
// terminator. c_str() therefore stops at the real end of the text. For example, "Imported %d
// feeds" with 42 becomes "Imported 42 feeds". A translation must keep exactly one integer
// conversion.
void SayPodcastCount(const char* key, int number, size_t bytes)
{
    std::string format = TranslateToUtf8(key);
    std::string text(bytes, '\0');
    snprintf(text.data(), bytes, format.c_str(), number);
    SpeakUtf8String(text.c_str(), true);
}

// Same as SayPodcastCount, except that the translated format must take two integers in this order.
void SayPodcastCounts(const char* key, int first, int second, size_t bytes)
{
    std::string format = TranslateToUtf8(key);
    std::string text(bytes, '\0');
    snprintf(text.data(), bytes, format.c_str(), first, second);
    SpeakUtf8String(text.c_str(), true);
}
