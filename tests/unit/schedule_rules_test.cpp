// When a repeating scheduled event is due next, in a pinned time zone with
// daylight saving (Central European: summer time from the last Sunday of
// March 02:00 to the last Sunday of October 03:00).
#include <gtest/gtest.h>

#include <windows.h>

#include "shell/schedule_rules.h"

namespace {

// Bias -60 makes local time UTC+1, and DaylightBias -60 adds another hour in summer. In each rule
// date, year 0 marks a yearly rule, day of week 0 is Sunday and day 5 means the last such weekday
// of the month.
TIME_ZONE_INFORMATION CentralEurope()
{
    TIME_ZONE_INFORMATION zone{};
    zone.Bias = -60;
    zone.StandardBias = 0;
    zone.DaylightBias = -60;
    zone.StandardDate = {0, 10, 0, 5, 3, 0, 0, 0};  // last Sunday of October, 03:00
    zone.DaylightDate = {0, 3, 0, 5, 2, 0, 0, 0};   // last Sunday of March, 02:00
    return zone;
}

// One fixed zone for every conversion, so the results do not depend on the machine's zone.
const TIME_ZONE_INFORMATION kZone = CentralEurope();

int64_t At(int year, int month, int day, int hour, int minute)
{
    SYSTEMTIME local{};
    local.wYear = WORD(year);
    local.wMonth = WORD(month);
    local.wDay = WORD(day);
    local.wHour = WORD(hour);
    local.wMinute = WORD(minute);
    int64_t seconds = 0;
    // A failed conversion fails the test and returns 0.
    EXPECT_TRUE(SecondsOfLocalTime(local, &kZone, &seconds));
    return seconds;
}

std::string Local(int64_t seconds)
{
    SYSTEMTIME local{};
    if (!LocalTimeOf(seconds, &kZone, &local))
        return "?";
    char text[32];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", local.wYear, local.wMonth, local.wDay, local.wHour,
             local.wMinute);
    return text;
}

}  // namespace

TEST(ScheduleRules, EachRuleStepsToItsNextLocalTime)
{
    // The zone really changes: the spring day is 23 hours long, the autumn one 25.
    ASSERT_EQ(At(2024, 3, 31, 8, 0) - At(2024, 3, 30, 8, 0), 23 * 3600);
    ASSERT_EQ(At(2024, 10, 27, 8, 0) - At(2024, 10, 26, 8, 0), 25 * 3600);
    // Each case gives the rule, the scheduled time, the time it ran and the expected next local
    // time. From 31 January the month step overflows February: 31 − 28 puts a common year on 3
    // March, and 31 − 29 puts a leap year on 2 March. From 3 March the next is 3 April. A daily
    // event run three days late gets only its next regular time. Weekends from Sunday jump to the
    // following Saturday, 9 March.
    struct Case {
        const char* what;
        int repeat;
        int64_t scheduled, ran;
        const char* next;
    } const cases[] = {
        {"daily", SCHEDULE_DAILY, At(2024, 3, 1, 8, 0), At(2024, 3, 1, 8, 0) + 20, "2024-03-02 08:00"},
        {"daily after three days away", SCHEDULE_DAILY, At(2024, 3, 1, 8, 0), At(2024, 3, 4, 9, 30),
         "2024-03-05 08:00"},
        {"daily, run just before its next time", SCHEDULE_DAILY, At(2024, 3, 1, 8, 0), At(2024, 3, 2, 7, 59),
         "2024-03-02 08:00"},
        {"daily into summer time", SCHEDULE_DAILY, At(2024, 3, 30, 8, 0), At(2024, 3, 30, 8, 0), "2024-03-31 08:00"},
        {"daily out of summer time", SCHEDULE_DAILY, At(2024, 10, 26, 8, 0), At(2024, 10, 26, 8, 1),
         "2024-10-27 08:00"},
        {"weekly over the autumn change", SCHEDULE_WEEKLY, At(2024, 10, 21, 8, 0), At(2024, 10, 21, 8, 0),
         "2024-10-28 08:00"},
        {"weekdays from Friday", SCHEDULE_WEEKDAYS, At(2024, 3, 1, 8, 0), At(2024, 3, 1, 8, 0), "2024-03-04 08:00"},
        {"weekdays from Monday", SCHEDULE_WEEKDAYS, At(2024, 3, 4, 8, 0), At(2024, 3, 4, 8, 0), "2024-03-05 08:00"},
        {"weekends from Saturday", SCHEDULE_WEEKENDS, At(2024, 3, 2, 8, 0), At(2024, 3, 2, 8, 0), "2024-03-03 08:00"},
        {"weekends from Sunday", SCHEDULE_WEEKENDS, At(2024, 3, 3, 8, 0), At(2024, 3, 3, 8, 0), "2024-03-09 08:00"},
        {"monthly from 31 January, common year", SCHEDULE_MONTHLY, At(2023, 1, 31, 8, 0), At(2023, 1, 31, 8, 0),
         "2023-03-03 08:00"},
        {"monthly from 31 January, leap year", SCHEDULE_MONTHLY, At(2024, 1, 31, 8, 0), At(2024, 1, 31, 8, 0),
         "2024-03-02 08:00"},
        {"monthly then on the 3rd", SCHEDULE_MONTHLY, At(2023, 3, 3, 8, 0), At(2023, 3, 3, 8, 0), "2023-04-03 08:00"},
        {"monthly over the new year", SCHEDULE_MONTHLY, At(2023, 12, 15, 21, 30), At(2023, 12, 15, 21, 30),
         "2024-01-15 21:30"},
        {"monthly into summer time", SCHEDULE_MONTHLY, At(2024, 3, 10, 8, 0), At(2024, 3, 10, 8, 0),
         "2024-04-10 08:00"},
        {"monthly after months away", SCHEDULE_MONTHLY, At(2023, 1, 15, 8, 0), At(2023, 6, 20, 12, 0),
         "2023-07-15 08:00"},
    };
    // Local formats the result, so a failure shows the wrong date and time next to the case name.
    for (const Case& c : cases)
        EXPECT_EQ(Local(NextScheduledTime(c.scheduled, c.repeat, c.ran, &kZone)), c.next) << c.what;
}

TEST(ScheduleRules, OnceAndUnknownRulesStayAndEveryResultIsLaterThanTheRun)
{
    int64_t t = At(2024, 5, 1, 8, 0);
    // A one-time rule and the unknown values 9 and -1 return the scheduled time unchanged.
    EXPECT_EQ(NextScheduledTime(t, SCHEDULE_ONCE, t, &kZone), t);
    EXPECT_EQ(NextScheduledTime(t, 9, t, &kZone), t);
    EXPECT_EQ(NextScheduledTime(t, -1, t, &kZone), t);
    // An event from long ago (or a time of 0) still lands after the run.
    for (int repeat = SCHEDULE_DAILY; repeat <= SCHEDULE_MONTHLY; ++repeat) {
        int64_t ran = At(2024, 5, 1, 12, 0);
        // A scheduled time of 0 still lands after the run and at most 32 days later, for each rule
        // from daily to monthly.
        int64_t next = NextScheduledTime(0, repeat, ran, &kZone);
        EXPECT_GT(next, ran) << repeat;
        EXPECT_LE(next, ran + 32LL * 86400) << repeat;
    }
}
