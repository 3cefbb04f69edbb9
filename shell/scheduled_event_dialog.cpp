// The event editor of the Scheduler: name, action, source (a file or a
// radio favourite), date and time, repeat, duration and stop action.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <climits>
#include <cwchar>
#include <ctime>

#include "foundation/localisation.h"
#include "playback/playlist.h"
#include "resources/dialogs_ids.h"
#include "shell/schedule_rules.h"
#include "shell/scheduler.h"

// The event being edited, read by Init and Save. When it is null the dialog adds a new event
// instead of updating one.
const ScheduledEvent* gEditedScheduledEvent = nullptr;

namespace {

// The index of "File" in the source combo; Save also stores 0 as the source type for a file.
// "Radio" is index 1.
constexpr int kSourceFile = 0;

void AddItems(HWND dialog, int id, std::initializer_list<const char*> keys)
{
    HWND list = GetDlgItem(dialog, id);
    for (const char* key : keys)
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Translate(key)));
    // The first item is selected, so every combo has a value even for a new event.
    SendMessageW(list, CB_SETCURSEL, 0, 0);
}

int Selected(HWND dialog, int id) { return static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0)); }

void Select(HWND dialog, int id, int index) { SendDlgItemMessageW(dialog, id, CB_SETCURSEL, index, 0); }

std::wstring Text(HWND dialog, int id, int capacity)
{
    // capacity counts the terminating null, so 256 holds the 255 characters the name edit allows.
    std::wstring text(static_cast<size_t>(capacity), L'\0');
    int n = GetDlgItemTextW(dialog, id, text.data(), capacity);
    // A failed read returns 0 and yields an empty string.
    text.resize(static_cast<size_t>(n > 0 ? n : 0));
    return text;
}

void SetPickers(HWND dialog, int64_t seconds)
{
    SYSTEMTIME local{};
    // A time the system cannot convert is shown as the current local time instead.
    if (!LocalTimeOf(seconds, nullptr, &local))
        GetLocalTime(&local);
    local.wSecond = 0;
    local.wMilliseconds = 0;
    // Both pickers get the same SYSTEMTIME: the date picker shows its date, the time picker its
    // hour and minute.
    SendDlgItemMessageW(dialog, IDC_EVENT_DATE, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&local));
    SendDlgItemMessageW(dialog, IDC_EVENT_TIME, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&local));
}

// The local date of the date picker at the hour and minute of the time
// picker, daylight saving as the system has it on that day.
int64_t PickedTime(HWND dialog)
{
    SYSTEMTIME date{}, clock{};
    SendDlgItemMessageW(dialog, IDC_EVENT_DATE, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
    SendDlgItemMessageW(dialog, IDC_EVENT_TIME, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&clock));
    date.wHour = clock.wHour;
    date.wMinute = clock.wMinute;
    date.wSecond = 0;
    date.wMilliseconds = 0;
    int64_t seconds = 0;
    // When the local time cannot be converted, the current time is used, so Save still gets a
    // time.
    return SecondsOfLocalTime(date, nullptr, &seconds) ? seconds : static_cast<int64_t>(time(nullptr));
}

// Digits as an unsigned number; what does not fit a positive int is 0.
int DurationMinutes(HWND dialog)
{
    // Only the leading digits count: "90 min" gives 90, "abc" or an empty field give 0, and
    // "3000000000" gives 0 because it passes INT_MAX. A duration of 0 starts no end timer in the
    // scheduler.
    std::wstring text = Text(dialog, IDC_EVENT_DURATION, 32);
    unsigned long long minutes = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            break;
        minutes = minutes * 10 + static_cast<unsigned>(c - L'0');
        // Checked after each digit, so the value stays at most INT_MAX * 10 + 9 and the unsigned
        // long long cannot overflow.
        if (minutes > INT_MAX)
            return 0;
    }
    return static_cast<int>(minutes);
}

void ShowScheduleSourceControls(HWND dialog)
{
    // Any selection other than "File", including none, shows the radio controls.
    bool file = Selected(dialog, IDC_EVENT_SOURCE) == kSourceFile;
    // The labels share one place: only the one of the shown control shows.
    for (int id : {IDC_EVENT_FILE_LABEL, IDC_EVENT_FILE, IDC_EVENT_BROWSE})
        ShowWindow(GetDlgItem(dialog, id), file ? SW_SHOW : SW_HIDE);
    for (int id : {IDC_EVENT_RADIO_LABEL, IDC_EVENT_RADIO})
        ShowWindow(GetDlgItem(dialog, id), file ? SW_HIDE : SW_SHOW);
}

void Browse(HWND dialog)
{
    wchar_t file[MAX_PATH] = {};
    // The field's current text becomes the open dialog's starting file name.
    GetDlgItemTextW(dialog, IDC_EVENT_FILE, file, MAX_PATH);
    std::wstring title = Translate("Select Audio File");
    OPENFILENAMEW open{};
    open.lStructSize = sizeof open;
    open.hwndOwner = dialog;
    // Pairs of display name and pattern, each ended by a null, with one more null ending the list.
    open.lpstrFilter =
        L"All Supported\0*.mp3;*.wav;*.ogg;*.oga;*.flac;*.m4a;*.m4b;*.wma;*.aac;*.opus;*.aiff;*.ape;*.wv;*.mid;"
        L"*.midi\0All Files (*.*)\0*.*\0";
    open.nFilterIndex = 1;
    open.lpstrFile = file;
    open.nMaxFile = MAX_PATH;
    open.lpstrTitle = title.c_str();
    open.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    // A cancelled open dialog leaves the field as it was.
    if (GetOpenFileNameW(&open))
        SetDlgItemTextW(dialog, IDC_EVENT_FILE, file);
}

void Init(HWND dialog)
{
    // Translated first: the event's own texts are never translation keys.
    TranslateDialog(dialog);
    const ScheduledEvent* event = gEditedScheduledEvent;
    SetWindowTextW(dialog, Translate(event ? "Edit Scheduled Event" : "Add Scheduled Event"));
    // Combo positions are the stored values. Save stores the selected index, and Init selects by
    // the stored value, so repeat items "Once" to "Monthly" are 0 to 5, as in ScheduleRepeat.
    AddItems(dialog, IDC_EVENT_ACTION, {"Playback", "Recording", "Both"});
    AddItems(dialog, IDC_EVENT_SOURCE, {"File", "Radio"});
    AddItems(dialog, IDC_EVENT_REPEAT, {"Once", "Daily", "Weekly", "Weekdays", "Weekends", "Monthly"});
    AddItems(dialog, IDC_EVENT_STOP, {"Both", "Playback only", "Recording only"});
    HWND radio = GetDlgItem(dialog, IDC_EVENT_RADIO);
    for (const RadioFavorite& favorite : DbListRadioFavorites()) {
        LRESULT item = SendMessageW(radio, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(favorite.name.c_str()));
        // Each station keeps its favourite id as item data, so Init and Save find it by id rather
        // than by its position in the list.
        SendMessageW(radio, CB_SETITEMDATA, static_cast<WPARAM>(item), favorite.id);
    }
    SendMessageW(radio, CB_SETCURSEL, 0, 0);
    // The limits are one less than the capacities Save reads with, 256 and 260.
    SendDlgItemMessageW(dialog, IDC_EVENT_NAME, EM_LIMITTEXT, 255, 0);
    SendDlgItemMessageW(dialog, IDC_EVENT_FILE, EM_LIMITTEXT, 259, 0);
    CheckDlgButton(dialog, IDC_EVENT_ENABLED, BST_CHECKED);
    // Defaults for a new event: enabled, with duration 0.
    SetDlgItemTextW(dialog, IDC_EVENT_DURATION, L"0");

    if (event) {
        SetDlgItemTextW(dialog, IDC_EVENT_NAME, event->name.c_str());
        Select(dialog, IDC_EVENT_ACTION, event->action);
        Select(dialog, IDC_EVENT_SOURCE, event->source_type);
        Select(dialog, IDC_EVENT_REPEAT, event->repeat_type);
        Select(dialog, IDC_EVENT_STOP, event->stop_action);
        CheckDlgButton(dialog, IDC_EVENT_ENABLED, event->enabled ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemTextW(dialog, IDC_EVENT_DURATION, std::to_wstring(event->duration).c_str());
        if (event->source_type == kSourceFile) {
            SetDlgItemTextW(dialog, IDC_EVENT_FILE, event->source_path.c_str());
        } else {
            int count = static_cast<int>(SendMessageW(radio, CB_GETCOUNT, 0, 0));
            int found = -1;
            for (int i = 0; i < count && found < 0; ++i)
                if (static_cast<int>(SendMessageW(radio, CB_GETITEMDATA, i, 0)) == event->radio_station_id)
                    found = i;
            // A station no longer among the favourites leaves found at -1, which clears the
            // selection; Save then asks for a station.
            SendMessageW(radio, CB_SETCURSEL, found, 0);
        }
        SetPickers(dialog, event->scheduled_time);
    } else {
        // A new event is set one hour from now, with the current playlist entry as its file when
        // there is one.
        SetPickers(dialog, static_cast<int64_t>(time(nullptr)) + 3600);
        if (gCurrentIndex >= 0 && gCurrentIndex < static_cast<int>(gPlaylist.size()))
            SetDlgItemTextW(dialog, IDC_EVENT_FILE, gPlaylist[static_cast<size_t>(gCurrentIndex)].c_str());
    }
    ShowScheduleSourceControls(dialog);
    SetFocus(GetDlgItem(dialog, IDC_EVENT_NAME));
}

bool Refuse(HWND dialog, const char* key, int focus)
{
    std::wstring text = Translate(key);
    MessageBoxW(dialog, text.c_str(), Translate("Add Schedule"), MB_ICONWARNING);
    SetFocus(GetDlgItem(dialog, focus));
    // Returns false so Save can return the result directly and keep the dialog open, with the
    // focus on the field to correct.
    return false;
}

bool Save(HWND dialog)
{
    std::wstring name = Text(dialog, IDC_EVENT_NAME, 256);
    bool file = Selected(dialog, IDC_EVENT_SOURCE) == kSourceFile;
    int station = Selected(dialog, IDC_EVENT_RADIO);
    std::wstring path = Text(dialog, IDC_EVENT_FILE, 260);
    // Checks run in this order, and only the first failure is reported.
    if (name.empty())
        return Refuse(dialog, "Please enter a name.", IDC_EVENT_NAME);
    if (!file && station < 0)
        return Refuse(dialog, "Please select a radio station.", IDC_EVENT_RADIO);
    if (file && path.empty())
        return Refuse(dialog, "Please select a file.", IDC_EVENT_FILE);
    int stationId = 0;
    if (!file) {
        // The path of a radio event is the URL of the favourite with that id, looked up again at
        // save time; an id no longer listed leaves the path empty.
        stationId = static_cast<int>(SendDlgItemMessageW(dialog, IDC_EVENT_RADIO, CB_GETITEMDATA, station, 0));
        path.clear();
        for (const RadioFavorite& favorite : DbListRadioFavorites())
            if (favorite.id == stationId)
                path = favorite.url;
    }
    int action = Selected(dialog, IDC_EVENT_ACTION);
    int repeat = Selected(dialog, IDC_EVENT_REPEAT);
    int stop = Selected(dialog, IDC_EVENT_STOP);
    bool enabled = IsDlgButtonChecked(dialog, IDC_EVENT_ENABLED) == BST_CHECKED;
    // Matches the source combo: 0 for a file, 1 for radio.
    int source = file ? 0 : 1;
    int64_t when = PickedTime(dialog);
    int duration = DurationMinutes(dialog);
    // An update reports success as a bool; an insert reports it by a non-negative result.
    bool saved = gEditedScheduledEvent ? DbUpdateScheduledEvent(gEditedScheduledEvent->id, name, action, source, path,
                                                                stationId, when, repeat, enabled, duration, stop)
                                       : DbInsertScheduledEvent(name, action, source, path, stationId, when, repeat,
                                                                enabled, duration, stop) >= 0;
    // Only a successful write closes the dialog. On failure a message is shown and the entered
    // values stay.
    if (saved)
        return true;
    std::wstring text = Translate(gEditedScheduledEvent ? "Failed to update scheduled event."
                                                        : "Failed to add scheduled event.");
    MessageBoxW(dialog, text.c_str(), Translate(gEditedScheduledEvent ? "Edit Schedule" : "Add Schedule"),
                MB_ICONERROR);
    return false;
}

INT_PTR CALLBACK ScheduledEventDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    // Returns FALSE because Init has already set the focus to the name field.
    case WM_INITDIALOG: Init(dialog); return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_EVENT_SOURCE:
            if (HIWORD(wParam) == CBN_SELCHANGE)
                ShowScheduleSourceControls(dialog);
            return TRUE;
        case IDC_EVENT_BROWSE: Browse(dialog); return TRUE;
        case IDOK:
            // The end code is 1 after a successful save and 2 on cancel; ShowScheduledEventEditor
            // returns it.
            if (Save(dialog))
                EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL: EndDialog(dialog, 2); return TRUE;
        }
        break;
    }
    return FALSE;
}

}  // namespace

INT_PTR ShowScheduledEventEditor(HWND owner)
{
    // The init parameter is 0: the procedure reads the edited event from gEditedScheduledEvent,
    // not from lParam.
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SCHEDULED_EVENT), owner,
                           ScheduledEventDialogProc, 0);
}
