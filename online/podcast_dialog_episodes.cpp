// The Episodes list and the description pane: loading a feed, the caret
// moved and lines selected from the keyboard with what a screen reader
// needs to hear, and playing episodes with their chapters.
#include <windows.h>

#include <string>
#include <vector>

#include "foundation/window_messages.h"
#include "online/network_addresses.h"
#include "online/podcast_state.h"
#include "online/podcast_dialog.h"
#include "online/podcast_dialog_parts.h"
#include "online/feeds/feed_text.h"
#include "playback/chapters.h"
#include "playback/playlist.h"
#include "playback/transport.h"
#include "resources/podcasts_ids.h"

namespace {

// The procedures replaced while the dialog runs. UI thread.
WNDPROC gEpisodesListOriginal = nullptr;
// Both saved procedures are overwritten each time SubclassEpisodeControls runs, that is, on each
// opening of the dialog.
WNDPROC gDescriptionOriginal = nullptr;

// Holds what the worker produced; ok stays false unless the fetch succeeded.
struct FeedLoad {
    bool ok = false;
    std::vector<PodcastEpisode> episodes;
    FeedFetchReport report;
};

// Lines are added in the order of gPodcastEpisodes, so a list index is also an episode index; the
// selection, caret and description code all depend on this. LB_INITSTORAGE only reserves room for
// about 128 characters a line, so longer lines still fit. Redraw is off while adding, then the
// whole list is repainted once.
void FillEpisodesList(HWND list)
{
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_INITSTORAGE, gPodcastEpisodes.size(), gPodcastEpisodes.size() * 128 * sizeof(wchar_t));
    for (const PodcastEpisode& episode : gPodcastEpisodes)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(feeds::FormatEpisodeLine(episode).c_str()));
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

// Ctrl (without Shift) held over a list with lines: the keys that move only
// the caret or toggle one line.
bool IsCaretKey(HWND list)
{
    // A negative GetKeyState means the key is down. An empty list is excluded, so its keys fall
    // through to the default handling.
    return GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_SHIFT) >= 0 && SendMessageW(list, LB_GETCOUNT, 0, 0) > 0;
}

// The target is clamped to the list. With 10 lines and the caret on 9, Down gives 10, which is
// clamped back to 9, so nothing happens. The selection is left as it is. The focus event uses
// target + 1 because accessibility child ids count from 1.
void MoveCaretOnly(HWND list, int delta)
{
    int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    int caret = static_cast<int>(SendMessageW(list, LB_GETCARETINDEX, 0, 0));
    int target = caret + delta;
    target = target < 0 ? 0 : target >= count ? count - 1 : target;
    if (target == caret)
        return;
    SendMessageW(list, LB_SETCARETINDEX, static_cast<WPARAM>(target), FALSE);
    NotifyWinEvent(EVENT_OBJECT_FOCUS, list, OBJID_CLIENT, target + 1);
    TrackEpisodeCaret(list);
}

// Only the caret line's selection flips. The two events tell screen readers about the line that
// changed, again as a 1-based child id.
void ToggleCaretLine(HWND list)
{
    int caret = static_cast<int>(SendMessageW(list, LB_GETCARETINDEX, 0, 0));
    if (caret < 0)
        return;
    bool selected = SendMessageW(list, LB_GETSEL, static_cast<WPARAM>(caret), 0) > 0;
    SendMessageW(list, LB_SETSEL, selected ? FALSE : TRUE, caret);
    NotifyWinEvent(EVENT_OBJECT_SELECTIONADD, list, OBJID_CLIENT, caret + 1);
    NotifyWinEvent(EVENT_OBJECT_STATECHANGE, list, OBJID_CLIENT, caret + 1);
}

// Ctrl+Up, Ctrl+Down and Ctrl+Space are handled here and returned early, so the original procedure
// never sees them. Every other message goes through the original first; afterwards, keys and
// clicks, which may have moved the caret, are checked for a new caret line.
LRESULT CALLBACK EpisodesListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN && IsCaretKey(list)) {
        if (wParam == VK_DOWN || wParam == VK_UP) {
            MoveCaretOnly(list, wParam == VK_DOWN ? 1 : -1);
            return 0;
        }
        if (wParam == VK_SPACE) {
            ToggleCaretLine(list);
            return 0;
        }
    }
    // The character Ctrl+Space makes would start the list's type-ahead.
    if (message == WM_CHAR && wParam == L' ' && GetKeyState(VK_CONTROL) < 0)
        return 0;
    LRESULT result = CallWindowProcW(gEpisodesListOriginal, list, message, wParam, lParam);
    if (message == WM_KEYDOWN || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)
        TrackEpisodeCaret(list);
    return result;
}

LRESULT CALLBACK DescriptionEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The original procedure runs first, so the selection reset below overrides whatever the edit
    // did on focus or new text.
    LRESULT result = CallWindowProcW(gDescriptionOriginal, edit, message, wParam, lParam);
    // Reading starts at the top: no selection, the caret at the start. The
    // dialog manager must not select it all when the focus arrives.
    if (message == WM_SETFOCUS || message == WM_SETTEXT)
        CallWindowProcW(gDescriptionOriginal, edit, EM_SETSEL, 0, 0);
    if (message == WM_GETDLGCODE)
        result &= ~static_cast<LRESULT>(DLGC_HASSETSEL);
    return result;
}

}  // namespace

// The saved originals are what the replacement procedures forward to. This must run before those
// controls get any message, which WM_INITDIALOG ensures.
void SubclassEpisodeControls(HWND dialog)
{
    gEpisodesListOriginal = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        GetDlgItem(dialog, IDC_PODCAST_EPISODES), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EpisodesListProc)));
    gDescriptionOriginal = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        GetDlgItem(dialog, IDC_PODCAST_DESCRIPTION), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DescriptionEditProc)));
}

// The list, episodes and description are cleared before the wait, so a failed or abandoned load
// leaves them empty. The URL is captured by copy for the worker.
void LoadPodcastEpisodes(HWND dialog, const std::wstring& feedUrl)
{
    HWND list = GetDlgItem(dialog, IDC_PODCAST_EPISODES);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    gPodcastEpisodes.clear();
    SetDlgItemTextW(dialog, IDC_PODCAST_DESCRIPTION, L"");
    SayPodcastText("Loading episodes");

    FeedLoad load;
    std::function<FeedLoad(const CancelSignal&)> work = [feedUrl](const CancelSignal& cancel) {
        FeedLoad result;
        std::wstring title;
        result.ok = FetchPodcastFeed(feedUrl, title, result.episodes, L"", L"", &result.report, cancel.Flag());
        return result;
    };
    // Closed meanwhile: nothing more to show.
    if (!WaitForPodcastWork(dialog, work, load))
        return;
    if (!load.ok) {
        SayPodcastText("Failed to load episodes");
        ShowPodcastReport("Podcast Load Failed", feeds::FormatFetchReport(feedUrl, load.report));
        return;
    }
    // The loaded episodes replace the shared vector only after a successful fetch.
    gPodcastEpisodes = std::move(load.episodes);
    FillEpisodesList(list);
    if (!gPodcastEpisodes.empty()) {
        // Deselect every line (-1), then select and put the caret on the first line. The last
        // caret is reset so that a later report of 0 is not suppressed, and the posted message
        // shows the first description.
        SendMessageW(list, LB_SETSEL, FALSE, -1);
        SendMessageW(list, LB_SETSEL, TRUE, 0);
        SendMessageW(list, LB_SETCARETINDEX, 0, FALSE);
        gPodcastLastCaret = -1;
        PostMessageW(dialog, MSG_PODCAST_EPISODE_SELECTED, 0, 0);
    }
    // The count is spoken even for a feed with no episodes.
    SayPodcastCount("%d episodes", static_cast<int>(gPodcastEpisodes.size()), 64);
}

// A caret that has not moved posts nothing; for example, Down on the last line leaves the same
// index. The message is posted rather than sent, so the description updates after the current key
// or click has been handled.
void TrackEpisodeCaret(HWND list)
{
    int caret = static_cast<int>(SendMessageW(list, LB_GETCARETINDEX, 0, 0));
    if (caret == gPodcastLastCaret)
        return;
    gPodcastLastCaret = caret;
    PostMessageW(GetParent(list), MSG_PODCAST_EPISODE_SELECTED, static_cast<WPARAM>(caret), 0);
}

// index is unsigned, so a caret of -1 fails the bounds check and clears the pane. Each description
// is scrolled back to the top.
void ShowEpisodeDescription(HWND dialog, WPARAM index)
{
    HWND edit = GetDlgItem(dialog, IDC_PODCAST_DESCRIPTION);
    std::wstring text;
    if (index < gPodcastEpisodes.size())
        text = feeds::ConvertHtmlToText(gPodcastEpisodes[index].description);
    SetWindowTextW(edit, text.c_str());
    SendMessageW(edit, WM_VSCROLL, SB_TOP, 0);
}

void PlaySelectedEpisodes(HWND dialog)
{
    HWND list = GetDlgItem(dialog, IDC_PODCAST_EPISODES);
    int selected = static_cast<int>(SendMessageW(list, LB_GETSELCOUNT, 0, 0));
    if (selected <= 0) {
        SayPodcastText(gPodcastEpisodes.empty() ? "No episodes loaded" : "No episode selected");
        return;
    }
    std::vector<int> lines(static_cast<size_t>(selected));
    selected = static_cast<int>(
        SendMessageW(list, LB_GETSELITEMS, lines.size(), reinterpret_cast<LPARAM>(lines.data())));
    std::vector<std::wstring> urls;
    std::wstring chaptersUrl;
    for (int i = 0; i < selected; ++i) {
        int line = lines[static_cast<size_t>(i)];
        if (line < 0 || line >= static_cast<int>(gPodcastEpisodes.size()))
            continue;
        if (urls.empty())
            chaptersUrl = gPodcastEpisodes[static_cast<size_t>(line)].chaptersUrl;
        urls.push_back(gPodcastEpisodes[static_cast<size_t>(line)].enclosureUrl);
    }
    std::vector<std::wstring> playable = KeepNetworkAddresses(urls);
    if (playable.empty())
        return;
    // The chapters belong to the first selected episode, if it is the one
    // that starts; their document too comes from the feed.
    if (!chaptersUrl.empty() && playable.front() == urls.front() && AcceptNetworkAddress(chaptersUrl)) {
        std::vector<Chapter> chapters;
        std::function<std::vector<Chapter>(const CancelSignal&)> work = [chaptersUrl](const CancelSignal& cancel) {
            std::vector<Chapter> list;
            FetchPodcastChapters(chaptersUrl, list, cancel.Flag());
            return list;
        };
        // If the user ends the chapters wait, nothing plays.
        if (!WaitForPodcastWork(dialog, work, chapters))
            return;
        if (!chapters.empty())
            SetExternalChapters(chapters);
    }
    // A false result has already been spoken by the opener, so nothing more is said.
    if (!PlayEpisodes(playable))
        return;
    if (playable.size() >= 2)
        SayPodcastCount("Playing %d episodes", static_cast<int>(playable.size()), 128);
    else
        SayPodcastText("Playing");
}

// Used for a double-click: it plays only the caret line, whatever else is selected, and fetches no
// chapters.
void PlayEpisodeUnderCaret(HWND dialog)
{
    int caret = static_cast<int>(SendDlgItemMessageW(dialog, IDC_PODCAST_EPISODES, LB_GETCARETINDEX, 0, 0));
    if (caret < 0 || caret >= static_cast<int>(gPodcastEpisodes.size()))
        return;
    std::wstring url = gPodcastEpisodes[static_cast<size_t>(caret)].enclosureUrl;
    if (!AcceptNetworkAddress(url))
        return;
    if (PlayEpisodes({url}))
        SayPodcastText("Playing");
}

// The new playlist replaces the old one completely before its first item is started.
bool PlayEpisodes(const std::vector<std::wstring>& urls)
{
    ReplacePlaylist(urls);
    return PlayPlaylistItem(0, true);
}
