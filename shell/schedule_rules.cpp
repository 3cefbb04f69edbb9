/*
 * Works out the next due time of a repeating event by stepping its date in local calendar time and
 * converting back to UTC seconds. FILETIME tick arithmetic moves a wall time by whole days without
 * any time zone. LocalTimeOf and SecondsOfLocalTime cross between seconds since 1970 and a zone's
 * local time. NextScheduledTime chains the steps: it converts to local time, steps, and converts
 * back, repeating until the result is past the run time.
 */
#include "shell/schedule_rules.h"

namespace {

constexpr int64_t kEpochIn100ns = 116444736000000000LL;  // 1601 to 1970
constexpr int64_t kSecondIn100ns = 10000000LL;
constexpr int64_t kDayIn100ns = 86400LL * kSecondIn100ns;

int64_t Ticks(const FILETIME& time)
{
    // The two 32-bit halves of a FILETIME joined into one count of 100 ns ticks.
    return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

FILETIME FileTime(int64_t ticks)
{
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
    return time;
}

// A local calendar time moved by whole days; wDayOfWeek is filled in.
bool AddDays(SYSTEMTIME* local, int days)
{
    FILETIME wall;
    if (!SystemTimeToFileTime(local, &wall))
        return false;
    // The ticks of a local wall time carry no zone, so adding days leaves the hour and minute as
    // they were.
    FILETIME moved = FileTime(Ticks(wall) + days * kDayIn100ns);
    return FileTimeToSystemTime(&moved, local) != FALSE;
}

// wDayOfWeek counts from Sunday as 0, so 0 and 6 are Sunday and Saturday.
bool IsWeekend(const SYSTEMTIME& local) { return local.wDayOfWeek == 0 || local.wDayOfWeek == 6; }

// One step of the rule in local time; false when it cannot be taken.
bool Step(SYSTEMTIME* local, int repeatType)
{
    switch (repeatType) {
    case SCHEDULE_DAILY: return AddDays(local, 1);
    case SCHEDULE_WEEKLY: return AddDays(local, 7);
    case SCHEDULE_WEEKDAYS:
    case SCHEDULE_WEEKENDS: {
        bool wantWeekend = repeatType == SCHEDULE_WEEKENDS;
        if (!AddDays(local, 1))
            return false;
        // Example: stepping from a Friday under Weekdays, one day gives Saturday, and the loop
        // goes on through Sunday to Monday.
        while (IsWeekend(*local) != wantWeekend)
            if (!AddDays(local, 1))
                return false;
        return true;
    }
    case SCHEDULE_MONTHLY: {
        int day = local->wDay;
        local->wMonth = static_cast<WORD>(local->wMonth == 12 ? 1 : local->wMonth + 1);
        if (local->wMonth == 1)
            ++local->wYear;
        // From the first of the new month: a 31st the month lacks runs over.
        local->wDay = 1;
        // Example: from 31 January in a non-leap year, 1 February plus 30 days gives 3 March, and
        // the following step then counts from the 3rd.
        return AddDays(local, day - 1);
    }
    default: return false;
    }
}

}  // namespace

bool LocalTimeOf(int64_t seconds, const TIME_ZONE_INFORMATION* zone, SYSTEMTIME* local)
{
    FILETIME utcTime = FileTime(seconds * kSecondIn100ns + kEpochIn100ns);
    SYSTEMTIME utc;
    return FileTimeToSystemTime(&utcTime, &utc) && SystemTimeToTzSpecificLocalTime(zone, &utc, local);
}

bool SecondsOfLocalTime(const SYSTEMTIME& local, const TIME_ZONE_INFORMATION* zone, int64_t* seconds)
{
    SYSTEMTIME utc;
    FILETIME utcTime;
    if (!TzSpecificLocalTimeToSystemTime(zone, &local, &utc) || !SystemTimeToFileTime(&utc, &utcTime))
        return false;
    int64_t ticks = Ticks(utcTime) - kEpochIn100ns;
    *seconds = ticks >= 0 ? ticks / kSecondIn100ns : -((-ticks + kSecondIn100ns - 1) / kSecondIn100ns);
    return true;
}

int64_t NextScheduledTime(int64_t scheduled, int repeatType, int64_t runTime, const TIME_ZONE_INFORMATION* zone)
{
    if (repeatType < SCHEDULE_DAILY || repeatType > SCHEDULE_MONTHLY)
        return scheduled;
    SYSTEMTIME local;
    bool calendar = LocalTimeOf(scheduled, zone, &local);
    int64_t next = scheduled;
    do {
        int64_t stepped = 0;
        // A step that fails, or that does not land later than the last result, switches this call
        // to adding 86400 seconds per step from then on.
        if (!calendar || !Step(&local, repeatType) || !SecondsOfLocalTime(local, zone, &stepped) || stepped <= next) {
            // A calendar the system cannot work out must still move on.
            calendar = false;
            stepped = next + 86400;
        }
        next = stepped;
    } while (next <= runTime);
    return next;
}
