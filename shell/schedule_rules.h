// When a scheduled event is due next: the repeat rules over the local
// calendar. No state; any thread.
#pragma once

#include <windows.h>

#include <cstdint>

// ScheduledEvent::repeat_type.
enum ScheduleRepeat {
    SCHEDULE_ONCE = 0,
    SCHEDULE_DAILY = 1,
    SCHEDULE_WEEKLY = 2,
    SCHEDULE_WEEKDAYS = 3,
    SCHEDULE_WEEKENDS = 4,
    SCHEDULE_MONTHLY = 5,
};

// The next due time (seconds since 1970, UTC) of an event that was due at
// `scheduled` and ran at `runTime`: one step of its rule, repeated while the
// result is not later than `runTime`, so an event missed during a long
// absence runs once, late, and then at its regular times. Daily, Weekly,
// Weekdays and Weekends step whole local days and Monthly one local
// calendar month (a day the month lacks runs over into the next one), so
// the local time of day stays as set across daylight-saving changes.
// `zone` null means the system's time zone. Once, and any unknown rule,
// gives `scheduled` back.
int64_t NextScheduledTime(int64_t scheduled, int repeatType, int64_t runTime,
                          const TIME_ZONE_INFORMATION* zone = nullptr);

// Seconds since 1970 and local calendar times in a zone (null: the
// system's). False when the system cannot convert.
bool LocalTimeOf(int64_t seconds, const TIME_ZONE_INFORMATION* zone, SYSTEMTIME* local);
bool SecondsOfLocalTime(const SYSTEMTIME& local, const TIME_ZONE_INFORMATION* zone, int64_t* seconds);
