// Scheduled playback and recording. Filled in later. UI thread.
#pragma once

// TIMER_SCHEDULER tick.
void CheckScheduledEvents();
// After TIMER_SCHEDULE_END has been killed.
void EndScheduledEvent();
// The handler of IDM_SCHEDULE: the modal scheduler dialog.
void ShowScheduler();
