// The Subscriptions list: filled from the database, opened, refreshed,
// reordered with Ctrl+Up and Ctrl+Down, and unsubscribed with Delete.
#include <windows.h>

#include <string>

#include "foundation/localisation.h"
#include "foundation/speech_queue.h"
#include "online/podcast_state.h"
#include "online/podcast_dialog.h"
#include "online/podcast_dialog_parts.h"
#include "resources/podcasts_ids.h"

namespace {

// The list box's own procedure, replaced while the dialog runs. UI thread.
WNDPROC gSubscriptionsListOriginal = nullptr;

// Same rule as the results list: returns the caret line only when it indexes
// gPodcastSubscriptions, else -1.
int SelectedSubscription(HWND dialog)
{
    int index = static_cast<int>(SendDlgItemMessageW(dialog, IDC_PODCAST_SUBSCRIPTIONS, LB_GETCURSEL, 0, 0));
    return index >= 0 && index < static_cast<int>(gPodcastSubscriptions.size()) ? index : -1;
}

// For commands that need a line: says why there is none, telling an empty list apart from one with
// nothing selected.
int SelectedSubscriptionOrSay(HWND dialog)
{
    int index = SelectedSubscription(dialog);
    if (index < 0)
        SayPodcastText(gPodcastSubscriptions.empty() ? "No subscriptions" : "Select a podcast first");
    return index;
}

void Unsubscribe(HWND dialog)
{
    int index = SelectedSubscriptionOrSay(dialog);
    if (index < 0)
        return;
    PodcastSubscription subscription = gPodcastSubscriptions[static_cast<size_t>(index)];
    std::wstring question = std::wstring(Translate("Unsubscribe from \"")) + subscription.name + L"\"?";
    std::wstring caption = Translate("Unsubscribe");
    if (MessageBoxW(dialog, question.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    DbDeletePodcastSubscription(subscription.id);
    RefreshSubscriptionList(dialog);
    // The selection stays where it was, so the next Delete or Enter has a line.
    int count = static_cast<int>(gPodcastSubscriptions.size());
    if (count > 0)
        SendDlgItemMessageW(dialog, IDC_PODCAST_SUBSCRIPTIONS, LB_SETCURSEL, index < count ? index : count - 1, 0);
    SayPodcastText("Unsubscribed");
}

// Swaps the selection with its neighbour (delta -1 moves up, +1 moves down), saves the order and
// reloads it. It then finds the moved entry by id. A move past either end does nothing and says
// nothing.
void MoveSubscription(HWND dialog, int delta)
{
    int from = SelectedSubscription(dialog);
    int to = from + delta;
    if (from < 0 || to < 0 || to >= static_cast<int>(gPodcastSubscriptions.size()))
        return;
    int movedId = gPodcastSubscriptions[static_cast<size_t>(from)].id;
    std::swap(gPodcastSubscriptions[static_cast<size_t>(from)], gPodcastSubscriptions[static_cast<size_t>(to)]);
    DbSavePodcastOrder(gPodcastSubscriptions);
    // The refresh reads the caret, still on `from`, against the swapped vector, so it selects the
    // neighbour. The LB_SETCURSEL below moves the caret back to the moved entry.
    RefreshSubscriptionList(dialog);
    int at = -1;
    for (size_t i = 0; i < gPodcastSubscriptions.size(); ++i)
        if (gPodcastSubscriptions[i].id == movedId)
            at = static_cast<int>(i);
    if (at < 0)
        return;
    SendDlgItemMessageW(dialog, IDC_PODCAST_SUBSCRIPTIONS, LB_SETCURSEL, at, 0);
    // Said only for a move the database kept.
    if (at == from)
        return;
    std::wstring text = gPodcastSubscriptions[static_cast<size_t>(at)].name;
    if (at == 0)
        text += Translate(" moved to top");
    else
        text += Translate(" moved below ") + gPodcastSubscriptions[static_cast<size_t>(at - 1)].name;
    SpeakWideString(text, true);
}

// GetKeyState sets the high bit while Ctrl is held, making the SHORT negative. Plain Up and Down
// are not claimed and still move the caret.
bool IsReorderKey(WPARAM key) { return (key == VK_UP || key == VK_DOWN) && GetKeyState(VK_CONTROL) < 0; }

LRESULT CALLBACK SubscriptionsListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam)
{
    // For WM_GETDLGCODE, lParam points at the pending message or is null. Returning
    // DLGC_WANTALLKEYS makes the dialog deliver Delete and Ctrl+Up/Down to the list.
    if (message == WM_GETDLGCODE && lParam) {
        const MSG* key = reinterpret_cast<const MSG*>(lParam);
        if (key->message == WM_KEYDOWN && (key->wParam == VK_DELETE || IsReorderKey(key->wParam)))
            return DLGC_WANTALLKEYS;
    }
    if (message == WM_KEYDOWN && wParam == VK_DELETE) {
        Unsubscribe(GetParent(list));
        return 0;
    }
    if (message == WM_KEYDOWN && IsReorderKey(wParam)) {
        MoveSubscription(GetParent(list), wParam == VK_UP ? -1 : 1);
        return 0;
    }
    return CallWindowProcW(gSubscriptionsListOriginal, list, message, wParam, lParam);
}

}  // namespace

// Must run before SubscriptionsListProc gets any message, because it forwards to the procedure
// saved here. That one saved procedure serves one list at a time.
void SubclassSubscriptionsList(HWND dialog)
{
    HWND list = GetDlgItem(dialog, IDC_PODCAST_SUBSCRIPTIONS);
    gSubscriptionsListOriginal = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubscriptionsListProc)));
}

void RefreshSubscriptionList(HWND dialog)
{
    // The selected id is read before the vector is replaced, because the index refers to the old
    // contents.
    int selected = SelectedSubscription(dialog);
    int keptId = selected < 0 ? -1 : gPodcastSubscriptions[static_cast<size_t>(selected)].id;
    gPodcastSubscriptions = DbListPodcastSubscriptions();
    HWND list = GetDlgItem(dialog, IDC_PODCAST_SUBSCRIPTIONS);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    // The subscription selected before stays so, else the first: Enter and
    // Delete always have a line to act on.
    int line = gPodcastSubscriptions.empty() ? -1 : 0;
    for (size_t i = 0; i < gPodcastSubscriptions.size(); ++i) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(gPodcastSubscriptions[i].name.c_str()));
        if (gPodcastSubscriptions[i].id == keptId)
            line = static_cast<int>(i);
    }
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
}

void OpenSelectedSubscription(HWND dialog)
{
    int index = SelectedSubscriptionOrSay(dialog);
    if (index < 0)
        return;
    const PodcastSubscription subscription = gPodcastSubscriptions[static_cast<size_t>(index)];
    // Set before LoadPodcastEpisodes, so it names this subscription during the load.
    gCurrentSubscriptionId = subscription.id;
    LoadPodcastEpisodes(dialog, subscription.feed_url);
    SetFocus(GetDlgItem(dialog, IDC_PODCAST_EPISODES));
}

void RefreshSelectedSubscription(HWND dialog)
{
    int index = SelectedSubscriptionOrSay(dialog);
    if (index < 0)
        return;
    const PodcastSubscription subscription = gPodcastSubscriptions[static_cast<size_t>(index)];
    gCurrentSubscriptionId = subscription.id;
    LoadPodcastEpisodes(dialog, subscription.feed_url);
    // Unlike opening, leaves the focus where it is and records the refresh in the database.
    DbMarkPodcastUpdated(subscription.id);
}
