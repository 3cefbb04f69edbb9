// The Scheduler dialog: the scheduled events, toggled with Enter, removed
// with Delete, added and edited through the event editor.
#include <algorithm>

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "foundation/speech_queue.h"
#include "foundation/window_messages.h"
#include "resources/dialogs_ids.h"
#include "shell/dialog_layout.h"
#include "shell/scheduler.h"

// Filled only by FillScheduleList, in the same order as the list lines, so SelectedLine's index
// reads it directly.
std::vector<ScheduledEvent> gScheduledEvents;
// Set in WM_INITDIALOG and cleared in WM_DESTROY, so it is non-null exactly while the dialog
// exists.
HWND gSchedulerDialog = nullptr;

namespace {

// Speaks the translation of the key, which is an English text.
void Say(const char* key) { SpeakUtf8String(TranslateToUtf8(key), true); }

HWND List(HWND dialog) { return GetDlgItem(dialog, IDC_SCHEDULE_LIST); }

// Gives -1 both when nothing is selected (LB_GETCURSEL returns -1) and when the line has no event,
// so callers check only for a negative value.
int SelectedLine(HWND dialog)
{
    int line = static_cast<int>(SendMessageW(List(dialog), LB_GETCURSEL, 0, 0));
    return line >= 0 && line < static_cast<int>(gScheduledEvents.size()) ? line : -1;
}

// The line at `line`, or the last one when the list became shorter.
void SelectLine(HWND dialog, int line)
{
    int count = static_cast<int>(gScheduledEvents.size());
    if (count > 0)
        SendMessageW(List(dialog), LB_SETCURSEL, std::clamp(line, 0, count - 1), 0);
}

// The state is flipped in the database first; only on success does it speak and reload. `event`
// refers into gScheduledEvents, which FillScheduleList replaces, so it is read only before the
// reload.
void ToggleSelected(HWND dialog)
{
    int line = SelectedLine(dialog);
    if (line < 0)
        return;
    const ScheduledEvent& event = gScheduledEvents[static_cast<size_t>(line)];
    bool enabled = !event.enabled;
    if (!DbSetScheduledEventEnabled(event.id, enabled))
        return;
    Say(enabled ? "Enabled" : "Disabled");
    FillScheduleList(dialog);
    SelectLine(dialog, line);
}

// Reselecting the same line puts the selection on the event that followed the removed one, or on
// the last one.
void RemoveSelected(HWND dialog)
{
    int line = SelectedLine(dialog);
    if (line < 0 || !DbDeleteScheduledEvent(gScheduledEvents[static_cast<size_t>(line)].id))
        return;
    Say("Schedule removed");
    FillScheduleList(dialog);
    SelectLine(dialog, line);
}

// A null gEditedScheduledEvent makes the editor create a new event. Any result but 1 (Cancel gives
// 2) leaves the list as it was.
void Add(HWND dialog)
{
    gEditedScheduledEvent = nullptr;
    if (ShowScheduledEventEditor(dialog) != 1)
        return;
    FillScheduleList(dialog);
    Say("Schedule added");
}

void Edit(HWND dialog)
{
    int line = SelectedLine(dialog);
    if (line < 0) {
        Say("No schedule selected");
        return;
    }
    // A copy: a due check while the editor is open reloads the list.
    ScheduledEvent edited = gScheduledEvents[static_cast<size_t>(line)];
    // The editor reads the event through this pointer, so it is cleared once the editor returns
    // and never outlives `edited`.
    gEditedScheduledEvent = &edited;
    if (ShowScheduledEventEditor(dialog) == 1) {
        FillScheduleList(dialog);
        SelectLine(dialog, line);
        Say("Schedule updated");
    }
    gEditedScheduledEvent = nullptr;
}

// Returns 0 for the keys it handles so that the list never sees them. Escape is turned into
// IDCANCEL, so it closes the dialog like Close.
LRESULT ScheduleListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR)
{
    if (message == WM_KEYDOWN) {
        HWND dialog = GetParent(list);
        switch (wParam) {
        case VK_RETURN: ToggleSelected(dialog); return 0;
        case VK_DELETE: RemoveSelected(dialog); return 0;
        case VK_ESCAPE: SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0); return 0;
        }
    }
    return DefSubclassProc(list, message, wParam, lParam);
}

void LayOut(HWND dialog, int w, int h)
{
    // The list fills the width between 7 px margins and stops 40 px above the bottom. The Add/Edit
    // pair and Close sit in that gap.
    const ScaledPixels px(dialog);
    // A dialog too narrow for the label has it on two lines, the list below.
    int top = std::max(px(20), PlaceLabel(dialog, IDC_SCHEDULE_LABEL, w - px(7)) + px(2));
    PlaceControl(dialog, IDC_SCHEDULE_LIST, px(7), top, w - px(14), h - px(40) - top);
    PlaceButtonPair(dialog, IDC_SCHEDULE_ADD, IDC_SCHEDULE_EDIT, h - px(32), px(64), px(7));
    PlaceCloseButton(dialog, w, h - px(22), px(14));
    InvalidateRect(dialog, nullptr, TRUE);
}

INT_PTR CALLBACK SchedulerDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Resize messages are handled before all others, and a handled one ends the call.
    if (HandleResizing(dialog, message, wParam, lParam, LayOut, 300, 200))
        return TRUE;
    switch (message) {
    case WM_INITDIALOG: {
        // Translated before the events' names fill the list.
        TranslateDialog(dialog);
        gSchedulerDialog = dialog;
        SubclassList(List(dialog), ScheduleListProc);
        FillScheduleList(dialog);
        LayOutAtClientSize(dialog, LayOut);
        SetFocus(List(dialog));
        SelectLine(dialog, 0);
        // FALSE keeps the focus on the list set above instead of letting the dialog manager choose
        // a control.
        return FALSE;
    }
    // The list is rebuilt but the selection is kept at the same line number, or moved to the first
    // line when there was none.
    case MSG_SCHEDULE_CHANGED: {
        int line = SelectedLine(dialog);
        FillScheduleList(dialog);
        SelectLine(dialog, line < 0 ? 0 : line);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_SCHEDULE_ADD: Add(dialog); return TRUE;
        case IDC_SCHEDULE_EDIT: Edit(dialog); return TRUE;
        // Only a double click toggles; single clicks and other list notifications are consumed.
        case IDC_SCHEDULE_LIST:
            if (HIWORD(wParam) == LBN_DBLCLK)
                ToggleSelected(dialog);
            return TRUE;
        case IDCANCEL: EndDialog(dialog, 2); return TRUE;
        }
        break;
    // The subclass is removed while the list still exists, and the global is cleared so nothing
    // treats the closed dialog as open.
    case WM_DESTROY:
        UnsubclassList(List(dialog), ScheduleListProc);
        gSchedulerDialog = nullptr;
        break;
    }
    return FALSE;
}

}  // namespace

// The list is emptied before the reload, and the events are added in the vector's order, which
// keeps line i and event i the same.
void FillScheduleList(HWND dialog)
{
    HWND list = List(dialog);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    gScheduledEvents = DbListScheduledEvents();
    for (const ScheduledEvent& event : gScheduledEvents)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(event.display.c_str()));
}

void ShowScheduler()
{
    // The call returns only when the dialog closes; its result is not used.
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SCHEDULER), gMainWindow, SchedulerDialogProc, 0);
}
