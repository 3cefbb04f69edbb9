// Scheduled playback and recording: the minute check that starts due
// events, the stop at the end of an event's duration, and the Scheduler
// dialog with its event editor (shell/scheduler_dialog.cpp,
// shell/scheduled_event_dialog.cpp). UI thread only: the checks run from
// the main window's timers, so one may run while a dialog is open.
#pragma once

#include <windows.h>

#include <vector>

#include "foundation/database.h"

// ScheduledEvent::action and ::stop_action.
enum ScheduleAction { SCHEDULE_PLAYBACK = 0, SCHEDULE_RECORDING = 1, SCHEDULE_BOTH = 2 };
enum ScheduleStop { STOP_BOTH = 0, STOP_PLAYBACK_ONLY = 1, STOP_RECORDING_ONLY = 2 };

// The stop action of the latest started event that has a duration, and
// whether a record-only event has muted playback. UI thread.
extern int gScheduleStopAction;
extern bool gSchedulerMuted;

// The events the Scheduler dialog lists, in list order; the open dialog,
// null while closed; the event the editor edits, null when it adds one.
// UI thread.
extern std::vector<ScheduledEvent> gScheduledEvents;
extern HWND gSchedulerDialog;
extern const ScheduledEvent* gEditedScheduledEvent;

// TIMER_SCHEDULER tick: starts every due event in time order (each
// replaces the playlist, so the last one plays), says its name, and moves
// it to its next time or switches a one-time event off.
void CheckScheduledEvents();
// After TIMER_SCHEDULE_END has been killed: lifts a mute the event set and
// stops what its stop action names.
void EndScheduledEvent();

// The handler of IDM_SCHEDULE: the modal Scheduler dialog.
void ShowScheduler();
// Reloads gScheduledEvents and the list.
void FillScheduleList(HWND dialog);
// The event editor over `owner` for gEditedScheduledEvent (or a new
// event): 1 when it saved, 2 after Cancel.
INT_PTR ShowScheduledEventEditor(HWND owner);
