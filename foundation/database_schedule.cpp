// Scheduled events and the scheduler list's lines.
#include <cwchar>
#include <ctime>

#include "foundation/database.h"
#include "foundation/database_statement.h"

// The column order fixes the indices ReadEvent reads, 0 to 11. The trailing space lets a WHERE or
// ORDER BY literal follow by string concatenation.
#define SCHEDULED_EVENT_COLUMNS                                                                                   \
    "SELECT id, name, action, source_type, source_path, radio_station_id, scheduled_time, repeat_type, enabled, " \
    "last_run, duration, stop_action FROM scheduled_events "

// display is left empty; only the full list fills it.
static ScheduledEvent ReadEvent(const DbStatement& s)
{
    ScheduledEvent e;
    e.id = s.ColumnInt(0);
    e.name = s.ColumnText(1);
    e.action = s.ColumnInt(2);
    e.source_type = s.ColumnInt(3);
    e.source_path = s.ColumnText(4);
    e.radio_station_id = s.ColumnInt(5);
    e.scheduled_time = s.ColumnInt64(6);
    e.repeat_type = s.ColumnInt(7);
    // Any nonzero value counts as enabled.
    e.enabled = s.ColumnInt(8) != 0;
    e.last_run = s.ColumnInt64(9);
    e.duration = s.ColumnInt(10);
    e.stop_action = s.ColumnInt(11);
    return e;
}

// The list's words are English whatever the interface language.
std::wstring FormatScheduledEventDisplay(const ScheduledEvent& e)
{
    // The tables are indexed by action (0 to 2) and repeat_type (0 to 5); other values show as
    // "Unknown".
    static const wchar_t* const kActions[] = {L"Play", L"Record", L"Play+Record"};
    static const wchar_t* const kRepeats[] = {L"Once", L"Daily", L"Weekly", L"Weekdays", L"Weekends", L"Monthly"};
    std::wstring line = e.enabled ? L"[On] " : L"[Off] ";
    line += e.name + L" - ";
    line += e.action >= 0 && e.action < 3 ? kActions[e.action] : L"Unknown";
    // Stays empty when localtime_s fails, so the line shows nothing after "@".
    wchar_t when[64] = {};
    time_t t = static_cast<time_t>(e.scheduled_time);
    struct tm local {};
    if (localtime_s(&local, &t) == 0)
        wcsftime(when, 64, L"%Y-%m-%d %H:%M", &local);
    line += L" @ ";
    line += when;
    line += L" (";
    line += e.repeat_type >= 0 && e.repeat_type < 6 ? kRepeats[e.repeat_type] : L"Unknown";
    line += L")";
    // Zero or negative durations add no suffix; 30 adds " [30 min]".
    if (e.duration > 0) {
        wchar_t minutes[32];
        swprintf(minutes, 32, L" [%d min]", e.duration);
        line += minutes;
    }
    return line;
}

// The ten fields an event is written with, as parameters 1 to 10 of an
// INSERT or UPDATE that names them in this order.
static void BindEventFields(DbStatement& s, const std::wstring& name, int action, int sourceType,
                            const std::wstring& sourcePath, int radioStationId, int64_t scheduledTime, int repeatType,
                            bool enabled, int duration, int stopAction)
{
    // Parameter numbers follow the field order, so both statements must name their columns in that
    // order.
    s.BindText(1, name);
    s.BindInt(2, action);
    s.BindInt(3, sourceType);
    s.BindText(4, sourcePath);
    s.BindInt(5, radioStationId);
    s.BindInt64(6, scheduledTime);
    s.BindInt(7, repeatType);
    s.BindInt(8, enabled ? 1 : 0);
    s.BindInt(9, duration);
    s.BindInt(10, stopAction);
}

int DbInsertScheduledEvent(const std::wstring& name, int action, int sourceType, const std::wstring& sourcePath,
                           int radioStationId, int64_t scheduledTime, int repeatType, bool enabled, int duration,
                           int stopAction)
{
    DbStatement statement(
        "INSERT INTO scheduled_events (name, action, source_type, source_path, radio_station_id, scheduled_time, "
        "repeat_type, enabled, last_run, duration, stop_action) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?);");
    if (!statement.ok())
        return -1;
    BindEventFields(statement, name, action, sourceType, sourcePath, radioStationId, scheduledTime, repeatType, enabled,
                    duration, stopAction);
    return statement.StepDone() ? static_cast<int>(sqlite3_last_insert_rowid(gDatabase)) : -1;
}

std::vector<ScheduledEvent> DbListScheduledEvents()
{
    std::vector<ScheduledEvent> events;
    // Every event, enabled or not, earliest first, each with its display line.
    DbStatement statement(SCHEDULED_EVENT_COLUMNS "ORDER BY scheduled_time ASC;");
    if (!statement.ok())
        return events;
    while (statement.Step() == SQLITE_ROW) {
        ScheduledEvent e = ReadEvent(statement);
        e.display = FormatScheduledEventDisplay(e);
        events.push_back(std::move(e));
    }
    return events;
}

std::vector<ScheduledEvent> DbListDueScheduledEvents()
{
    std::vector<ScheduledEvent> events;
    DbStatement statement(SCHEDULED_EVENT_COLUMNS
                          "WHERE enabled = 1 AND scheduled_time <= ? AND last_run < scheduled_time "
                          "ORDER BY scheduled_time ASC;");
    if (!statement.ok())
        return events;
    // Now in seconds, the same clock as scheduled_time and last_run.
    statement.BindInt64(1, DbNow());
    while (statement.Step() == SQLITE_ROW)
        events.push_back(ReadEvent(statement));
    return events;
}

// Keeping last_run means that moving the time past it makes the event due again.
bool DbUpdateScheduledEvent(int id, const std::wstring& name, int action, int sourceType,
                            const std::wstring& sourcePath, int radioStationId, int64_t scheduledTime, int repeatType,
                            bool enabled, int duration, int stopAction)
{
    // last_run is left as it is.
    DbStatement statement(
        "UPDATE scheduled_events SET name = ?, action = ?, source_type = ?, source_path = ?, radio_station_id = ?, "
        "scheduled_time = ?, repeat_type = ?, enabled = ?, duration = ?, stop_action = ? WHERE id = ?;");
    if (!statement.ok())
        return false;
    BindEventFields(statement, name, action, sourceType, sourcePath, radioStationId, scheduledTime, repeatType, enabled,
                    duration, stopAction);
    // The id follows the ten fields as parameter 11.
    statement.BindInt(11, id);
    return statement.StepDone();
}

// The SQL takes the value as parameter 1 and the id as parameter 2.
static bool SetColumn(const char* sql, int id, int64_t value)
{
    DbStatement statement(sql);
    if (!statement.ok())
        return false;
    statement.BindInt64(1, value);
    statement.BindInt(2, id);
    return statement.StepDone();
}

bool DbSetScheduledEventEnabled(int id, bool enabled)
{
    // Stored as 1 or 0, which the due query's enabled = 1 matches.
    return SetColumn("UPDATE scheduled_events SET enabled = ? WHERE id = ?;", id, enabled ? 1 : 0);
}

bool DbSetScheduledEventLastRun(int id, int64_t time)
{
    return SetColumn("UPDATE scheduled_events SET last_run = ? WHERE id = ?;", id, time);
}

bool DbSetScheduledEventTime(int id, int64_t time)
{
    return SetColumn("UPDATE scheduled_events SET scheduled_time = ? WHERE id = ?;", id, time);
}

// An id that is not in the table removes nothing.
bool DbDeleteScheduledEvent(int id)
{
    DbStatement statement("DELETE FROM scheduled_events WHERE id = ?;");
    if (!statement.ok())
        return false;
    statement.BindInt(1, id);
    return statement.StepDone();
}
