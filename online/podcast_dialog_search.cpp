// The Search page (the directory's search, a preview of a result's first
// episode, subscribing to a result) and the export of the subscriptions.
#include <windows.h>
#include <commdlg.h>

#include <string>
#include <vector>

#include "foundation/database.h"
#include "foundation/localisation.h"
#include "online/network_addresses.h"
#include "online/podcast_directory.h"
#include "online/podcast_feed.h"
#include "online/podcast_state.h"
#include "online/podcast_dialog.h"
#include "online/podcast_dialog_parts.h"
#include "resources/podcasts_ids.h"

namespace {

// Returns the results list's caret line when it indexes gPodcastSearchResults, else -1.
// LB_GETCURSEL gives -1 with nothing selected, and the bound check stops a list out of step with
// the vector from indexing past its end.
int SelectedResult(HWND dialog)
{
    int line = static_cast<int>(SendDlgItemMessageW(dialog, IDC_PODCAST_RESULTS, LB_GETCURSEL, 0, 0));
    if (line < 0 || line >= static_cast<int>(gPodcastSearchResults.size()))
        return -1;
    return line;
}

}  // namespace

void RunPodcastSearch(HWND dialog)
{
    wchar_t term[256] = {};
    GetDlgItemTextW(dialog, IDC_PODCAST_SEARCH_TERM, term, 256);
    if (term[0] == L'\0') {
        SayPodcastText("Enter a search term");
        return;
    }
    SayPodcastText("Searching");
    HWND list = GetDlgItem(dialog, IDC_PODCAST_RESULTS);
    // The list and the results are emptied before the wait, so a search that fails or is abandoned
    // leaves no earlier results to pick.
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    gPodcastSearchResults.clear();
    std::wstring query = term;
    // The term is captured by value, so the work owns its own copy rather than pointing at the
    // dialog's buffer.
    std::function<std::vector<PodcastSearchResult>(const CancelSignal&)> work = [query](const CancelSignal& cancel) {
        std::vector<PodcastSearchResult> found;
        SearchITunesPodcasts(query, found, cancel.Flag());
        return found;
    };
    std::vector<PodcastSearchResult> found;
    if (!WaitForPodcastWork(dialog, work, found))
        return;
    gPodcastSearchResults = std::move(found);
    if (gPodcastSearchResults.empty()) {
        SayPodcastText("No results");
        return;
    }
    // Line i shows element i as "name - artist", or the name alone when there is no artist;
    // SelectedResult depends on this order.
    for (const PodcastSearchResult& result : gPodcastSearchResults) {
        std::wstring line = result.name;
        if (!result.artist.empty())
            line += L" - " + result.artist;
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    SetFocus(list);
    SayPodcastCount("%d results", static_cast<int>(gPodcastSearchResults.size()), 64);
}

void PreviewSelectedResult(HWND dialog)
{
    int line = SelectedResult(dialog);
    if (line < 0) {
        SayPodcastText("Select a podcast first");
        return;
    }
    SayPodcastText("Loading preview");
    std::wstring feedUrl = gPodcastSearchResults[static_cast<size_t>(line)].feedUrl;
    std::function<std::wstring(const CancelSignal&)> work = [feedUrl](const CancelSignal& cancel) {
        std::wstring title;
        std::vector<PodcastEpisode> episodes;
        // No credentials and no report. A failed fetch and a feed without episodes both return an
        // empty string, spoken as "No episodes found".
        if (!FetchPodcastFeed(feedUrl, title, episodes, L"", L"", nullptr, cancel.Flag()) || episodes.empty())
            return std::wstring();
        return episodes.front().enclosureUrl;
    };
    std::wstring first;
    if (!WaitForPodcastWork(dialog, work, first))
        return;
    if (first.empty()) {
        SayPodcastText("No episodes found");
        return;
    }
    // Only an address AcceptNetworkAddress agrees to is played.
    if (!AcceptNetworkAddress(first))
        return;
    if (PlayEpisodes({first}))
        SayPodcastText("Playing");
}

void SubscribeToSelectedResult(HWND dialog)
{
    int line = SelectedResult(dialog);
    if (line < 0) {
        SayPodcastText("Select a podcast first");
        return;
    }
    const PodcastSearchResult& result = gPodcastSearchResults[static_cast<size_t>(line)];
    // A count of at least 1 means subscribed. Any other answer, whether a duplicate or an error,
    // gets one message and leaves the list untouched.
    if (DbInsertPodcastSubscription(result.name, result.feedUrl, L"") >= 1) {
        RefreshSubscriptionList(dialog);
        SayPodcastText("Subscribed");
    } else {
        SayPodcastText("Already subscribed or failed");
    }
}

void ExportOpmlFromFileDialog(HWND dialog)
{
    if (gPodcastSubscriptions.empty()) {
        SayPodcastText("No subscriptions to export");
        return;
    }
    // Each filter is a description and a pattern, each ended by an embedded NUL. c_str() adds the
    // final NUL, giving the double terminator the save dialog reads.
    std::wstring filter = std::wstring(Translate("OPML Files (*.opml)")) + L'\0' + L"*.opml" + L'\0' +
                          Translate("All Files (*.*)") + L'\0' + L"*.*" + L'\0';
    std::wstring title = Translate("Export OPML");
    // Prefilled with the suggested name; nMaxFile below must match this 260-character size.
    wchar_t path[260] = L"podcasts.opml";
    OPENFILENAMEW save{};
    save.lStructSize = sizeof save;
    save.hwndOwner = dialog;
    save.lpstrFilter = filter.c_str();
    save.nFilterIndex = 1;
    save.lpstrFile = path;
    save.nMaxFile = 260;
    save.lpstrTitle = title.c_str();
    // Adds .opml to a name typed without an extension. The flags ask before replacing a file and
    // refuse a folder that does not exist.
    save.lpstrDefExt = L"opml";
    save.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    // Cancelling the dialog returns without a word.
    if (!GetSaveFileNameW(&save))
        return;
    ExportSubscriptions(path);
}

void ExportSubscriptions(const std::wstring& path)
{
    // Every subscription is written, so the count spoken is the whole list's size.
    if (!ExportOpmlFile(path, gPodcastSubscriptions)) {
        SayPodcastText("Failed to create file");
        return;
    }
    SayPodcastCount("Exported %d subscriptions", static_cast<int>(gPodcastSubscriptions.size()), 128);
}
