// uses: desktop_and_sink, resources
// The scheduler on a real database file and real streams: due events
// started by the minute check, moved to their next time or switched off,
// a run the database cannot record remembered, the end of an event's
// duration with the mute lifted as the mute key would, and the Scheduler
// dialog and event editor driven as a user would.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <windows.h>
#include <commctrl.h>
#include <ctime>

#include "dialog_driver.h"
#include "fresh_database.h"
#include "unmanaged_windows.h"
#include "foundation/database.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "player_test_support.h"
#include "playback/recording.h"
#include "playback/volume.h"
#include "resources/dialogs_ids.h"
#include "shell/main_window.h"
#include "shell/playlist_manager.h"
#include "shell/schedule_rules.h"
#include "shell/scheduler.h"

using namespace player_test;
using dialog_driver::PressKey;
using dialog_driver::Script;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);

// Wall-clock seconds, used to place events just before or after the check.
int64_t Now() { return int64_t(time(nullptr)); }

// Runs SQL on the open database and fails the test on any result other than SQLITE_OK.
void Exec(const char* sql) { ASSERT_EQ(sqlite3_exec(gDatabase, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

// Searches the whole event list for the id. When the id is absent, the test fails and a default
// event is returned.
ScheduledEvent Stored(int id)
{
    for (const ScheduledEvent& e : DbListScheduledEvents())
        if (e.id == id)
            return e;
    ADD_FAILURE() << "no event " << id;
    return {};
}

// The field order matches the brace lists the tests use: name, action, source, when, repeat,
// enabled, duration, stop. A list that stops early keeps the defaults shown here for the rest.
struct NewEvent {
    std::wstring name = L"Event";
    int action = 0;
    std::wstring source;
    int64_t when = 0;
    int repeat = 0;
    bool enabled = true;
    int duration = 0;
    int stop = 0;
};

int Insert(const NewEvent& e)
{
    // The two arguments that NewEvent has no field for are passed as 0. A negative id fails the
    // test.
    int id = DbInsertScheduledEvent(e.name, e.action, 0, e.source, 0, e.when, e.repeat, e.enabled, e.duration, e.stop);
    EXPECT_GE(id, 0);
    return id;
}

using dialog_driver::ListLines;

class Scheduler : public ::testing::Test {
protected:
    // Runs once for the suite. Recordings go into the test folder as WAV. The two fixtures are
    // made alike, so the tests tell them apart only by path.
    static void SetUpTestSuite()
    {
        gRecordingFormat = 0;  // WAV, into the test's folder
        gRecordingPath = TestFolder() + L"recordings";
        morning_ = WriteFixture(L"morning.wav", Wav(8000, 1, 20.0));
        evening_ = WriteFixture(L"evening.wav", Wav(8000, 1, 20.0));
    }
    void SetUp() override
    {
        // Each test gets an empty database and no open media, mute, recording or end timer, so
        // nothing is left over from the test before.
        ASSERT_TRUE(OpenFreshDatabase());
        CloseMedia();
        SetMuted(false, false);
        gSchedulerMuted = false;
        StopRecording();
        gLegacyVolume = false;
        KillTimer(gMainWindow, TIMER_SCHEDULE_END);
    }
    void TearDown() override
    {
        KillTimer(gMainWindow, TIMER_SCHEDULE_END);
        SetMuted(false, false);
        StopRecording();
        gLegacyVolume = false;
        CloseMedia();
        DbClose();
    }
    static std::wstring morning_, evening_;
};

std::wstring Scheduler::morning_;
std::wstring Scheduler::evening_;

}  // namespace

TEST_F(Scheduler, AOneTimeEventStartsOnceAndIsThenSwitchedOff)
{
    // Due two minutes ago, with repeat 0, and enabled by default.
    int id = Insert({L"Morning news", 0, morning_, Now() - 120});
    ReplacePlaylist({evening_, morning_, evening_});
    std::vector<std::string> said = Heard([] { CheckScheduledEvents(); });
    EXPECT_EQ(said, (std::vector<std::string>{"Scheduled event: Morning news"}));
    // Three entries stand in the playlist before the check, and only the event's source is left
    // after it.
    EXPECT_EQ(gPlaylist, (std::vector<std::wstring>{morning_})) << "the playlist is the event's source alone";
    EXPECT_EQ(gCurrentIndex, 0);
    EXPECT_EQ(BASS_ChannelIsActive(gOutputStream), DWORD(BASS_ACTIVE_PLAYING));
    ScheduledEvent after = Stored(id);
    EXPECT_FALSE(after.enabled);
    // The last run is recorded as just now, within five seconds.
    EXPECT_GE(after.last_run, Now() - 5);
    EXPECT_EQ(after.display.rfind(L"[Off] Morning news - Play @ ", 0), 0u)
        << std::string(after.display.begin(), after.display.end());
    // KillTimer returns FALSE for a timer that does not exist, so this shows that no end timer was
    // set.
    EXPECT_FALSE(KillTimer(gMainWindow, TIMER_SCHEDULE_END)) << "no duration, no end";

    // The next check finds nothing to do.
    ReplacePlaylist({evening_});
    EXPECT_TRUE(Heard([] { CheckScheduledEvents(); }).empty());
    EXPECT_EQ(gPlaylist, (std::vector<std::wstring>{evening_}));
}

TEST_F(Scheduler, ARepeatingEventMissedForDaysRunsOnceThenAtItsRegularTime)
{
    // Three days and ten minutes overdue, repeating with rule 1. It starts once, not once per
    // missed day.
    int64_t due = Now() - 3 * 86400 - 600;
    int id = Insert({L"Daily", 0, morning_, due, 1});
    EXPECT_EQ(Heard([] { CheckScheduledEvents(); }).size(), 1u);
    ScheduledEvent after = Stored(id);
    EXPECT_TRUE(after.enabled);
    EXPECT_GT(after.scheduled_time, Now());
    EXPECT_LE(after.scheduled_time, Now() + 86400);
    // The next time must be the one NextScheduledTime gives from the old time and the recorded
    // run, in the machine's own zone (no zone given). It must also fall at the same clock minute
    // as the old time.
    EXPECT_EQ(after.scheduled_time, NextScheduledTime(due, 1, after.last_run));
    SYSTEMTIME was{}, next{};
    LocalTimeOf(due, nullptr, &was);
    LocalTimeOf(after.scheduled_time, nullptr, &next);
    EXPECT_EQ(next.wHour * 60 + next.wMinute, was.wHour * 60 + was.wMinute);
    EXPECT_TRUE(Heard([] { CheckScheduledEvents(); }).empty());
}

TEST_F(Scheduler, EventsDueTogetherStartInTimeOrderAndTheLastOnePlays)
{
    // In time order: First (−50 s), Second (−30 s), Unknown action (−20 s). "Switched off" is
    // disabled and Later is not due, so neither is said.
    Insert({L"Second", 0, evening_, Now() - 30});
    Insert({L"First", 0, morning_, Now() - 50});
    Insert({L"Switched off", 0, morning_, Now() - 40, 0, false});
    Insert({L"Later", 0, morning_, Now() + 3600});
    Insert({L"Unknown action", 7, morning_, Now() - 20});
    std::vector<std::string> said = Heard([] { CheckScheduledEvents(); });
    // Queued together, they are said as one utterance, in time order.
    EXPECT_EQ(
        said,
        (std::vector<std::string>{"Scheduled event: First, Scheduled event: Second, Scheduled event: Unknown action"}));
    // Second is the last to start playback, because action 7 after it starts nothing.
    EXPECT_EQ(gPlaylist, (std::vector<std::wstring>{evening_})) << "an unknown action starts nothing";
}

TEST_F(Scheduler, ARunTheDatabaseCannotRecordIsRememberedAndNotRepeated)
{
    int id = Insert({L"Stuck", 0, morning_, Now() - 60, 1});
    // The database refuses every change of the event from now on.
    Exec("CREATE TRIGGER refuse_updates BEFORE UPDATE ON scheduled_events BEGIN SELECT RAISE(ABORT, 'no'); END;");
    EXPECT_EQ(Heard([] { CheckScheduledEvents(); }).size(), 1u) << "it still starts";
    ASSERT_EQ(Stored(id).last_run, 0) << "the write really failed";
    ReplacePlaylist({evening_});
    // Three further checks start nothing, although the database still shows the event as never
    // run.
    for (int minute = 0; minute < 3; ++minute)
        EXPECT_TRUE(Heard([] { CheckScheduledEvents(); }).empty()) << "check " << minute;
    EXPECT_EQ(gPlaylist, (std::vector<std::wstring>{evening_}));
}

TEST_F(Scheduler, ADurationStartsTheEndTimerAndTheStopActionStopsWhatItNames)
{
    // Each case gives the stop action, whether the event also records (action 2 rather than 0),
    // the joined speech at the end and whether playback must go on. With nothing recording, a
    // recording-only stop says nothing and leaves playback running.
    struct Case {
        const char* what;
        int stop;
        bool recording;
        const char* said;
        bool stillPlaying;
    } const cases[] = {
        {"both", STOP_BOTH, true, "Recording stopped, Scheduled event ended", false},
        {"playback only", STOP_PLAYBACK_ONLY, false, "Scheduled playback ended", false},
        {"recording only", STOP_RECORDING_ONLY, true, "Recording stopped, Scheduled recording ended", true},
        {"recording only, none running", STOP_RECORDING_ONLY, false, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Insert({L"Timed", c.recording ? 2 : 0, morning_, Now() - 10, 0, true, 30, c.stop});
        Heard([] { CheckScheduledEvents(); });
        EXPECT_EQ(gScheduleStopAction, c.stop);
        EXPECT_EQ(gRecording, c.recording);
        // A TRUE return shows that the 30-minute end timer existed. The call also stops it, so it
        // cannot fire during later cases.
        ASSERT_TRUE(KillTimer(gMainWindow, TIMER_SCHEDULE_END)) << "the end timer runs";
        std::vector<std::string> said = Heard([] { EndScheduledEvent(); });
        std::string all;
        for (const std::string& text : said)
            all += (all.empty() ? "" : " | ") + text;
        EXPECT_EQ(all, c.said);
        EXPECT_FALSE(gRecording);
        EXPECT_EQ(BASS_ChannelIsActive(gOutputStream) == BASS_ACTIVE_PLAYING, c.stillPlaying);
    }
}

TEST_F(Scheduler, ARecordOnlyEventRecordsMutedAndItsEndBringsTheSoundBack)
{
    // Runs with software volume and with legacy volume. The one-time event of the first round is
    // switched off by then, so the second round starts only its own event.
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy volume" : "software volume");
        gLegacyVolume = legacy;
        gVolume = 0.5f;
        // Action 1 with a recording-only stop records the playing stream while muted. The mute
        // itself is not announced.
        Insert({L"Record the show", 1, morning_, Now() - 10, 0, true, 30, STOP_RECORDING_ONLY});
        std::vector<std::string> said = Heard([] { CheckScheduledEvents(); });
        EXPECT_EQ(said, (std::vector<std::string>{"Recording started, Scheduled event: Record the show"}))
            << "the mute is silent";
        EXPECT_TRUE(gRecording);
        EXPECT_EQ(gRecordingStream, gOutputStream);
        EXPECT_TRUE(gMuted);
        EXPECT_TRUE(gSchedulerMuted);
        EXPECT_EQ(VolumeGain(), 0.0f);
        if (legacy) {
            EXPECT_EQ(Attribute(gOutputStream, BASS_ATTRIB_VOL), 0.0f);
        }

        said = Heard([] { EndScheduledEvent(); });
        EXPECT_EQ(said, (std::vector<std::string>{"Recording stopped, Scheduled recording ended"}));
        EXPECT_FALSE(gRecording);
        EXPECT_FALSE(gMuted);
        EXPECT_FALSE(gSchedulerMuted);
        // A volume of 0.5 comes back as a gain of 0.25 once the mute is lifted.
        EXPECT_FLOAT_EQ(VolumeGain(), 0.25f);
        if (legacy) {
            EXPECT_FLOAT_EQ(Attribute(gOutputStream, BASS_ATTRIB_VOL), 0.25f) << "the sound really comes back";
        }
        EXPECT_EQ(BASS_ChannelIsActive(gOutputStream), DWORD(BASS_ACTIVE_PLAYING));
        // Clears the end timer before the next round inserts another timed event.
        KillTimer(gMainWindow, TIMER_SCHEDULE_END);
    }
    // A recording of the stream the event replaces is completed with that
    // stream; the event then records its own, once.
    ASSERT_TRUE(PlayOnly(evening_, true));
    ToggleRecording();
    ASSERT_TRUE(gRecording);
    DWORD before = gRecordingStream;
    Insert({L"Both", 2, morning_, Now() - 10});
    Heard([] { CheckScheduledEvents(); });
    EXPECT_TRUE(gRecording);
    EXPECT_NE(gRecordingStream, before);
    EXPECT_EQ(gRecordingStream, gOutputStream);
    StopRecording();
}

TEST_F(Scheduler, AnOpenPlaylistManagerShowsTheEventsPlaylist)
{
    ReplacePlaylist({evening_, evening_, evening_});
    // The source file does not exist, so nothing plays. The open manager still shows the event's
    // single entry.
    Insert({L"Now", 0, L"C:\\no\\such\\file.mp3", Now() - 10});
    Script script;
    script.OnDialog(L"Playlist Manager", [](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_PLAYLIST_LIST);
        CheckScheduledEvents();  // its source cannot be opened: nothing starts
        // The list is polled for up to 3 seconds rather than read once right after the check.
        EXPECT_TRUE(WaitFor([&] { return ListLines(list) == std::vector<std::wstring>{L"1. file.mp3"}; }, 3000));
        PressKey(list, VK_ESCAPE);
    });
    EXPECT_TRUE(script.Run(ShowPlaylistManager));
}

TEST_F(Scheduler, TheDialogTogglesRemovesAndFollowsADueCheck)
{
    // Both events lie in the future, so neither is run by the check below.
    int first = Insert({L"Alpha", 0, morning_, Now() + 3600});
    Insert({L"Beta", 0, morning_, Now() + 7200});
    Script script;
    script.OnDialog(L"Scheduler", [&](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_SCHEDULE_LIST);
        EXPECT_EQ(GetFocus(), list);
        std::vector<std::wstring> lines = ListLines(list);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].rfind(L"[On] Alpha - Play @ ", 0), 0u);
        EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);

        // Enter toggles the selected event and announces its new state. The database follows each
        // toggle.
        EXPECT_EQ(HeardOne([&] { PressKey(list, VK_RETURN); }), "Disabled");
        EXPECT_EQ(ListLines(list)[0].rfind(L"[Off] Alpha", 0), 0u);
        EXPECT_FALSE(Stored(first).enabled);
        EXPECT_EQ(HeardOne([&] { PressKey(list, VK_RETURN); }), "Enabled");
        EXPECT_TRUE(Stored(first).enabled);

        // A due check while the dialog is open: the event it ran shows so.
        int now = Insert({L"Gamma", 0, morning_, Now() - 5});
        CheckScheduledEvents();
        EXPECT_TRUE(WaitFor(
            [&] { return ListLines(list).size() == 3 && ListLines(list)[0].rfind(L"[Off] Gamma", 0) == 0; }, 3000));
        EXPECT_FALSE(Stored(now).enabled);

        // Deleting the last line selects the new last one.
        SendMessageW(list, LB_SETCURSEL, 2, 0);
        EXPECT_EQ(HeardOne([&] { PressKey(list, VK_DELETE); }), "Schedule removed");
        EXPECT_EQ(ListLines(list).size(), 2u);
        EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);

        // With no selection, Edit only announces that nothing is selected.
        SendMessageW(list, LB_SETCURSEL, WPARAM(-1), 0);
        EXPECT_EQ(HeardOne([&] { dialog_driver::Press(dialog, IDC_SCHEDULE_EDIT); }), "No schedule selected");
        PressKey(list, VK_ESCAPE);
    });
    EXPECT_TRUE(script.Run(ShowScheduler));
    // Alpha and Gamma remain.
    EXPECT_EQ(DbListScheduledEvents().size(), 2u);
}

TEST_F(Scheduler, TheEditorProposesTheCurrentEntryRefusesGapsAndAddsTheEvent)
{
    ReplacePlaylist({evening_});
    SetCurrentIndex(0);
    std::vector<std::wstring> warnings;
    // Records the text of each warning box and closes it with OK, so the editor comes back.
    auto warned = [&](HWND box) {
        warnings.push_back(dialog_driver::ChildTexts(box));
        dialog_driver::Press(box, IDOK);
    };
    SYSTEMTIME proposed{};
    int64_t opened = Now();
    Script script;
    // The editor opens three times. It is refused first with no name and then with an empty file,
    // and it comes back each time with focus on the field that was refused. The third OK is
    // accepted. The final When step waits until the Scheduler list shows the new event, then
    // cancels.
    script.OnDialog(L"Scheduler", [](HWND dialog) { dialog_driver::Press(dialog, IDC_SCHEDULE_ADD); })
        .OnDialog(L"Add Scheduled Event",
                  [&](HWND editor) {
                      EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_EVENT_NAME);
                      EXPECT_EQ(dialog_driver::TextOf(GetDlgItem(editor, IDC_EVENT_FILE)), evening_);
                      EXPECT_EQ(dialog_driver::TextOf(GetDlgItem(editor, IDC_EVENT_DURATION)), L"0");
                      EXPECT_EQ(IsDlgButtonChecked(editor, IDC_EVENT_ENABLED), UINT(BST_CHECKED));
                      SYSTEMTIME date{}, clock{};
                      SendDlgItemMessageW(editor, IDC_EVENT_DATE, DTM_GETSYSTEMTIME, 0, LPARAM(&date));
                      SendDlgItemMessageW(editor, IDC_EVENT_TIME, DTM_GETSYSTEMTIME, 0, LPARAM(&clock));
                      // The date and clock pickers are combined into the proposed local time, to
                      // be compared with what is stored.
                      proposed = date;
                      proposed.wHour = clock.wHour;
                      proposed.wMinute = clock.wMinute;
                      dialog_driver::Press(editor, IDOK);  // no name yet
                  })
        .OnDialog(L"Add Schedule", warned)
        .OnDialog(L"Add Scheduled Event",
                  [](HWND editor) {
                      EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_EVENT_NAME);
                      SetDlgItemTextW(editor, IDC_EVENT_NAME, L"Evening show");
                      SetDlgItemTextW(editor, IDC_EVENT_FILE, L"");
                      dialog_driver::Press(editor, IDOK);
                  })
        .OnDialog(L"Add Schedule", warned)
        .OnDialog(L"Add Scheduled Event",
                  [&](HWND editor) {
                      EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_EVENT_FILE);
                      SetDlgItemTextW(editor, IDC_EVENT_FILE, morning_.c_str());
                      // Combo index 2 of the action, 3 of the repeat and 1 of the stop are checked
                      // below as SCHEDULE_BOTH, SCHEDULE_WEEKDAYS and STOP_PLAYBACK_ONLY.
                      SendDlgItemMessageW(editor, IDC_EVENT_ACTION, CB_SETCURSEL, 2, 0);
                      SendDlgItemMessageW(editor, IDC_EVENT_REPEAT, CB_SETCURSEL, 3, 0);
                      SendDlgItemMessageW(editor, IDC_EVENT_STOP, CB_SETCURSEL, 1, 0);
                      SetDlgItemTextW(editor, IDC_EVENT_DURATION, L"45");
                      // The OK itself says nothing. "Schedule added" comes once, through the outer
                      // Heard.
                      EXPECT_EQ(HeardOne([&] { dialog_driver::Press(editor, IDOK); }), "");
                  })
        .When(
            "the list again",
            [] {
                HWND dialog = dialog_driver::FindDialog(L"Scheduler");
                return dialog && SendDlgItemMessageW(dialog, IDC_SCHEDULE_LIST, LB_GETCOUNT, 0, 0) == 1 ? dialog
                                                                                                        : nullptr;
            },
            [](HWND dialog) { dialog_driver::Press(dialog, IDCANCEL); });
    std::vector<std::string> said = Heard([&] { EXPECT_TRUE(script.Run(ShowScheduler)); });
    EXPECT_EQ(said, (std::vector<std::string>{"Schedule added"}));
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find(L"Please enter a name."), std::wstring::npos);
    EXPECT_NE(warnings[1].find(L"Please select a file."), std::wstring::npos);

    int64_t proposedTime = 0;
    ASSERT_TRUE(SecondsOfLocalTime(proposed, nullptr, &proposedTime));
    // The proposal is about an hour after the editor opened, within two minutes, because the
    // picker holds whole minutes.
    EXPECT_NEAR(double(proposedTime), double(opened + 3600), 120.0) << "an hour from now";
    std::vector<ScheduledEvent> events = DbListScheduledEvents();
    ASSERT_EQ(events.size(), 1u);
    const ScheduledEvent& e = events[0];
    EXPECT_EQ(e.name, L"Evening show");
    EXPECT_EQ(e.action, SCHEDULE_BOTH);
    EXPECT_EQ(e.source_type, 0);
    EXPECT_EQ(e.source_path, morning_);
    EXPECT_EQ(e.repeat_type, SCHEDULE_WEEKDAYS);
    EXPECT_EQ(e.stop_action, STOP_PLAYBACK_ONLY);
    EXPECT_EQ(e.duration, 45);
    // The stored time equals the proposal exactly, since the date and time were left as proposed.
    EXPECT_EQ(e.scheduled_time, proposedTime);
    EXPECT_TRUE(e.enabled);
}

TEST_F(Scheduler, EditingKeepsTheLastRunAndARadioSourceTakesTheFavouritesAddress)
{
    int station = DbInsertRadioFavorite(L"Loopback FM", L"http://127.0.0.1:9/fm");
    DbInsertRadioFavorite(L"Another", L"http://127.0.0.1:9/other");
    // Repeat 1 and a 99999-minute duration. The last run is set by hand to 12345 so the edit can
    // be seen to keep it.
    int id = Insert({L"Close", 0, morning_, Now() + 86400, 1, true, 99999, 0});
    ASSERT_TRUE(DbSetScheduledEventLastRun(id, 12345));
    // A name that is also a text of the interface stays the user's.
    UseFrench(true);
    Script script;
    script.OnDialog(nullptr, [](HWND dialog) { dialog_driver::Press(dialog, IDC_SCHEDULE_EDIT); })
        .When(
            "the editor",
            [] {
                HWND editor = dialog_driver::FindDialog();
                return editor && GetDlgItem(editor, IDC_EVENT_NAME) ? editor : nullptr;
            },
            [&](HWND editor) {
                EXPECT_EQ(dialog_driver::TextOf(editor), L"Modifier l'événement planifié");
                EXPECT_EQ(dialog_driver::TextOf(GetDlgItem(editor, IDC_EVENT_NAME)), L"Close");
                EXPECT_EQ(dialog_driver::TextOf(GetDlgItem(editor, IDC_EVENT_DURATION)), L"99999");
                EXPECT_EQ(SendDlgItemMessageW(editor, IDC_EVENT_REPEAT, CB_GETCURSEL, 0, 0), 1);
                HWND source = GetDlgItem(editor, IDC_EVENT_SOURCE);
                // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE that switches the
                // source to radio is sent by hand.
                SendMessageW(source, CB_SETCURSEL, 1, 0);
                SendMessageW(editor, WM_COMMAND, MAKEWPARAM(IDC_EVENT_SOURCE, CBN_SELCHANGE), LPARAM(source));
                HWND radio = GetDlgItem(editor, IDC_EVENT_RADIO);
                // Each radio item holds its favourite's id as item data, so the station is chosen
                // by id, not by its place in the list.
                for (int i = 0; i < int(SendMessageW(radio, CB_GETCOUNT, 0, 0)); ++i)
                    if (int(SendMessageW(radio, CB_GETITEMDATA, i, 0)) == station)
                        SendMessageW(radio, CB_SETCURSEL, i, 0);
                // This duration is too large for an int, and the check below expects it to be
                // stored as 0.
                SetDlgItemTextW(editor, IDC_EVENT_DURATION, L"99999999999");
                dialog_driver::Press(editor, IDOK);
            })
        .OnDialog(nullptr, [](HWND dialog) {
            // Pending messages are handled and queued speech is spoken before the list dialog is
            // closed.
            test_window::PumpMessages();
            SpeakQueued();
            dialog_driver::Press(dialog, IDCANCEL);
        });
    EXPECT_TRUE(script.Run(ShowScheduler));
    UseFrench(false);
    ScheduledEvent e = Stored(id);
    EXPECT_EQ(e.name, L"Close");
    EXPECT_EQ(e.last_run, 12345) << "an edit never resets the last run";
    EXPECT_EQ(e.source_type, 1);
    EXPECT_EQ(e.radio_station_id, station);
    // The source path becomes the chosen favourite's address.
    EXPECT_EQ(e.source_path, L"http://127.0.0.1:9/fm");
    EXPECT_EQ(e.duration, 0) << "a duration past an int is no limit";
}
