// Subscribing by URL (the Add Podcast dialog, with a user name and
// password for that one fetch) and from an OPML file.
#include <windows.h>
#include <commdlg.h>

#include <string>
#include <vector>

#include "foundation/localisation.h"
#include "online/podcast_state.h"
#include "online/podcast_dialog.h"
#include "online/podcast_dialog_parts.h"
#include "resources/podcasts_ids.h"

namespace {

// What the Add Podcast dialog was given and gives back.
struct AddPodcastRecord {
    // Prefilled into the URL field, and on OK replaced by the entered address with blanks and tabs
    // trimmed.
    std::wstring feedUrl;
    std::wstring userName;
    // Kept only for the one fetch; AddFeedByUrl zeroes its characters afterwards.
    std::wstring password;
};

// Reads at most maxChars characters, and longer text is cut without warning. Only the temporary
// buffer is wiped; the returned string still holds the text.
std::wstring ItemText(HWND dialog, int id, int maxChars)
{
    std::vector<wchar_t> buffer(static_cast<size_t>(maxChars) + 1, L'\0');
    GetDlgItemTextW(dialog, id, buffer.data(), maxChars + 1);
    std::wstring text(buffer.data());
    SecureZeroMemory(buffer.data(), buffer.size() * sizeof(wchar_t));
    return text;
}

// Only spaces and tabs are trimmed. For example, L"\t a b \t" becomes L"a b", and an all-blank
// text becomes empty, which OK treats as no URL.
std::wstring TrimBlanksAndTabs(const std::wstring& text)
{
    size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return std::wstring();
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// The warning is modal to the Add Podcast dialog, which stays open behind it.
void Warn(HWND dialog, const char* key)
{
    std::wstring text = Translate(key);
    std::wstring caption = Translate("Add Podcast");
    MessageBoxW(dialog, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

// lParam is the AddPodcastRecord that AddFeedByUrl keeps on its stack while DialogBoxParamW
// blocks, so the pointer saved in DWLP_USER stays valid until EndDialog.
INT_PTR CALLBACK AddPodcastDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        TranslateDialog(dialog);
        const AddPodcastRecord* record = reinterpret_cast<const AddPodcastRecord*>(lParam);
        SetDlgItemTextW(dialog, IDC_ADD_PODCAST_URL, record->feedUrl.c_str());
        SetDlgItemTextW(dialog, IDC_ADD_PODCAST_USER, record->userName.c_str());
        SetDlgItemTextW(dialog, IDC_ADD_PODCAST_PASSWORD, record->password.c_str());
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    // Cancel leaves the record exactly as it was given.
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    if (LOWORD(wParam) != IDOK)
        return FALSE;
    // The limits are 511 characters for the URL and 127 for each credential.
    std::wstring url = TrimBlanksAndTabs(ItemText(dialog, IDC_ADD_PODCAST_URL, 511));
    std::wstring userName = ItemText(dialog, IDC_ADD_PODCAST_USER, 127);
    std::wstring password = ItemText(dialog, IDC_ADD_PODCAST_PASSWORD, 127);
    // An empty URL keeps the dialog open with the focus back in the URL field.
    if (url.empty()) {
        Warn(dialog, "Please enter a feed URL.");
        SetFocus(GetDlgItem(dialog, IDC_ADD_PODCAST_URL));
        return TRUE;
    }
    // A password typed for a plain http:// feed would cross the network
    // readable by anyone on the way.
    if ((!userName.empty() || !password.empty()) && !CredentialsAllowedFor(url)) {
        Warn(dialog,
             "A user name and password are sent only to a secure address. Use a feed URL that "
             "begins with https://, or leave both fields empty.");
        SetFocus(GetDlgItem(dialog, IDC_ADD_PODCAST_URL));
        return TRUE;
    }
    // The record is written only once every check has passed.
    auto* record = reinterpret_cast<AddPodcastRecord*>(GetWindowLongPtrW(dialog, DWLP_USER));
    record->feedUrl = url;
    record->userName = userName;
    record->password = password;
    EndDialog(dialog, IDOK);
    return TRUE;
}

// ok starts false, so a fetch that never reported success counts as a failure.
struct FetchedFeed {
    bool ok = false;
    std::wstring title;
    FeedFetchReport report;
};

// The feed fetched on a worker; false when the dialog was closed meanwhile.
bool FetchFeedResponsive(HWND dialog, const std::wstring& url, const std::wstring& userName,
                         const std::wstring& password, FetchedFeed& fetched)
{
    // The strings, password included, are captured by copy as WaitForPodcastWork requires.
    // FetchPodcastFeed needs an episodes vector, but here only the title is kept.
    std::function<FetchedFeed(const CancelSignal&)> work = [url, userName, password](const CancelSignal& cancel) {
        FetchedFeed result;
        std::vector<PodcastEpisode> episodes;
        result.ok = FetchPodcastFeed(url, result.title, episodes, userName, password, &result.report, cancel.Flag());
        return result;
    };
    // When the user ends the wait, fetched is left untouched and false is returned.
    return WaitForPodcastWork(dialog, work, fetched);
}

}  // namespace

// The order is: ask for an address, fetch the feed to learn its title, then store the subscription
// and refresh the list. A failed fetch stores nothing.
void AddFeedByUrl(HWND dialog)
{
    AddPodcastRecord record;
    INT_PTR ended = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ADD_PODCAST), dialog,
                                    AddPodcastDialogProc, reinterpret_cast<LPARAM>(&record));
    // Cancel, or OK that somehow left no URL, ends here silently.
    if (ended != IDOK || record.feedUrl.empty())
        return;
    SayPodcastText("Fetching feed");
    FetchedFeed fetched;
    bool done = FetchFeedResponsive(dialog, record.feedUrl, record.userName, record.password, fetched);
    // The password served this one fetch.
    SecureZeroMemory(record.password.data(), record.password.size() * sizeof(wchar_t));
    // The dialog is closing, so nothing more is said or stored.
    if (!done)
        return;
    if (!fetched.ok) {
        SayPodcastText("Failed to fetch feed");
        ShowPodcastReport("Podcast Fetch Failed", feeds::FormatFetchReport(record.feedUrl, fetched.report));
        return;
    }
    // A feed without a channel title is still stored, under a translated placeholder.
    std::wstring title = fetched.title.empty() ? std::wstring(Translate("Unknown Podcast")) : fetched.title;
    // A result below 1 is reported as already subscribed or failed; the two cases are not told
    // apart.
    if (DbInsertPodcastSubscription(title, record.feedUrl, L"") >= 1) {
        RefreshSubscriptionList(dialog);
        SayPodcastText("Podcast added");
    } else {
        SayPodcastText("Already subscribed or failed");
    }
}

// The filter holds embedded nulls between each description and its pattern. The trailing L'\0'
// together with the string's own terminator gives the double null that ends the list.
void ImportOpmlFromFileDialog(HWND dialog)
{
    std::wstring filter = std::wstring(Translate("OPML Files (*.opml;*.xml)")) + L'\0' + L"*.opml;*.xml" + L'\0' +
                          Translate("All Files (*.*)") + L'\0' + L"*.*" + L'\0';
    std::wstring title = Translate("Import OPML");
    // The path buffer and nMaxFile agree at 260 characters. Cancel, or a path that does not fit,
    // makes GetOpenFileNameW return false, and nothing is said.
    wchar_t path[260] = {};
    OPENFILENAMEW open{};
    open.lStructSize = sizeof open;
    open.hwndOwner = dialog;
    open.lpstrFilter = filter.c_str();
    open.nFilterIndex = 1;
    open.lpstrFile = path;
    open.nMaxFile = 260;
    open.lpstrTitle = title.c_str();
    open.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&open))
        return;
    ImportOpmlFeeds(dialog, path);
}

// Entries are taken in file order, one at a time. Only entries without a title are fetched, each
// wait on its own. If the user ends a wait, the loop stops, but the feeds already stored are kept,
// the list is refreshed, and the counts are spoken.
void ImportOpmlFeeds(HWND dialog, const std::wstring& path)
{
    std::vector<feeds::OpmlEntry> entries = ReadOpmlFeeds(path);
    if (entries.empty()) {
        SayPodcastText("No feeds found in file");
        return;
    }
    SayPodcastText("Importing feeds");
    int imported = 0, skipped = 0;
    for (const feeds::OpmlEntry& entry : entries) {
        std::wstring title = entry.title;
        if (title.empty()) {
            // Fetched only for the channel's title.
            FetchedFeed fetched;
            if (!FetchFeedResponsive(dialog, entry.feedUrl, L"", L"", fetched))
                break;
            title = fetched.title;
        }
        if (title.empty())
            title = Translate("Unknown Podcast");
        // A feed that is already subscribed, or that fails to store, counts as skipped.
        if (DbInsertPodcastSubscription(title, entry.feedUrl, L"") >= 1)
            ++imported;
        else
            ++skipped;
    }
    RefreshSubscriptionList(dialog);
    // For example, 5 entries with 2 already present give "Imported 3 feeds, 2 skipped".
    if (skipped == 0)
        SayPodcastCount("Imported %d feeds", imported, 256);
    else
        SayPodcastCounts("Imported %d feeds, %d skipped", imported, skipped, 256);
}
