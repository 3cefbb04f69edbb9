// Records about what was played: resume positions, bookmarks, song history.
#include <windows.h>

#include "foundation/database.h"
#include "foundation/database_statement.h"
#include "foundation/text.h"

double DbGetFilePosition(const std::wstring& path)
{
    // The path must match exactly, so the same file reached by another spelling has its own
    // position.
    DbStatement statement("SELECT position FROM file_positions WHERE path = ?;");
    if (!statement.ok())
        return 0.0;
    statement.BindText(1, path);
    // No row gives 0.0, so a file never saved starts from the beginning.
    return statement.Step() == SQLITE_ROW ? statement.ColumnDouble(0) : 0.0;
}

void DbSaveFilePosition(const std::wstring& path, double position)
{
    // path is the table's primary key, so REPLACE keeps one row per path, with the newest position
    // and time.
    DbStatement statement("INSERT OR REPLACE INTO file_positions (path, position, last_updated) VALUES (?, ?, ?);");
    if (!statement.ok())
        return;
    statement.BindText(1, path);
    statement.BindDouble(2, position);
    statement.BindInt64(3, DbNow());
    // The result is not checked; a failed save leaves the previous position in place.
    statement.Step();
}

// Inserts return the new row's id, or -1.
static int InsertedId(DbStatement& statement)
{
    return statement.StepDone() ? static_cast<int>(sqlite3_last_insert_rowid(gDatabase)) : -1;
}

int DbInsertBookmark(const std::wstring& path, double position)
{
    DbStatement statement("INSERT INTO bookmarks (path, position, created) VALUES (?, ?, ?);");
    if (!statement.ok())
        return -1;
    statement.BindText(1, path);
    statement.BindDouble(2, position);
    statement.BindInt64(3, DbNow());
    return InsertedId(statement);
}

// Built anew each time the list is read from the stored path and position; the line itself is not
// kept in the table.
std::wstring FormatBookmarkDisplay(const std::wstring& path, double position)
{
    return ExtractFileName(path) + L" @ " + FormatPlaybackTime(position);
}

std::vector<Bookmark> DbListBookmarks()
{
    std::vector<Bookmark> bookmarks;
    // created has one-second resolution, so bookmarks made in the same second have no set order
    // among themselves.
    DbStatement statement("SELECT id, path, position, created FROM bookmarks ORDER BY created DESC;");
    if (!statement.ok())
        return bookmarks;
    while (statement.Step() == SQLITE_ROW) {
        Bookmark b;
        b.id = statement.ColumnInt(0);
        b.path = statement.ColumnText(1);
        b.position = statement.ColumnDouble(2);
        b.created = statement.ColumnInt64(3);
        b.display = FormatBookmarkDisplay(b.path, b.position);
        bookmarks.push_back(std::move(b));
    }
    return bookmarks;
}

bool DbDeleteBookmark(int id)
{
    DbStatement statement("DELETE FROM bookmarks WHERE id = ?;");
    if (!statement.ok())
        return false;
    statement.BindInt(1, id);
    return statement.StepDone();
}

namespace {

// The bounded-rate writer: the last write's tick, the title still waiting
// (the latest wins) and the one-shot thread timer that writes it. UI thread.
ULONGLONG sLastHistoryWrite = 0;
// False until the first write, so the first title goes out at once whatever the tick count.
bool sHistoryWritten = false;
std::wstring sWaitingTitle;
// 0 means no timer is pending.
UINT_PTR sHistoryTimer = 0;

// The timer was made without a window, so it is killed by its id alone; the id is cleared either
// way.
void StopHistoryTimer()
{
    if (sHistoryTimer)
        KillTimer(nullptr, sHistoryTimer);
    sHistoryTimer = 0;
}

// The tick is taken even when DbAddSongHistoryTitle drops a repeat, so the interval counts from
// every attempt.
void WriteSongHistoryTitle(const std::wstring& title)
{
    sLastHistoryWrite = GetTickCount64();
    sHistoryWritten = true;
    DbAddSongHistoryTitle(title);
}

// A windowless timer's callback runs from the UI thread's message dispatch. Flushing kills the
// timer, so it fires only once.
void CALLBACK WriteWaitingTitle(HWND, UINT, UINT_PTR, DWORD) { DbFlushSongHistory(); }

}  // namespace

void DbAddSongHistoryTitle(const std::wstring& title)
{
    if (title.empty() || !gDatabase)
        return;
    {
        // The newest row by id is the last one inserted.
        DbStatement newest("SELECT title FROM song_history ORDER BY id DESC LIMIT 1;");
        if (newest.ok() && newest.Step() == SQLITE_ROW) {
            // The same bytes as the newest title: a title repeated in a row
            // is recorded once.
            if (newest.ColumnUtf8(0) == WideToUtf8(title))
                return;
        }
    }
    // The insert and the trim in one commit.
    const bool together = sqlite3_exec(gDatabase, "BEGIN;", nullptr, nullptr, nullptr) == SQLITE_OK;
    {
        // If BEGIN failed, the insert and the trim each commit on their own.
        DbStatement insert("INSERT INTO song_history (title, timestamp) VALUES (?, ?);");
        if (insert.ok()) {
            insert.BindText(1, title);
            insert.BindInt64(2, DbNow());
            insert.Step();
        }
    }
    // Keeps the ids of the 100 newest rows; the 101st insert removes the oldest.
    sqlite3_exec(gDatabase,
                 "DELETE FROM song_history WHERE id NOT IN (SELECT id FROM song_history ORDER BY id DESC LIMIT 100);",
                 nullptr, nullptr, nullptr);
    if (together)
        sqlite3_exec(gDatabase, "COMMIT;", nullptr, nullptr, nullptr);
}

void DbQueueSongHistoryTitle(const std::wstring& title)
{
    if (title.empty() || !gDatabase)
        return;
    // Example: last write at tick 10000 and a title at 10500 gives 500, so it waits. A title at
    // 12500 gives 2500 and is written at once.
    const ULONGLONG since = GetTickCount64() - sLastHistoryWrite;
    if (!sHistoryWritten || since >= kSongHistoryIntervalMs) {
        StopHistoryTimer();
        sWaitingTitle.clear();
        WriteSongHistoryTitle(title);
        return;
    }
    // A later title replaces the one waiting. The timer is not restarted, so the wait runs from
    // the first title held back: 1500 ms in the example.
    sWaitingTitle = title;
    if (!sHistoryTimer)
        sHistoryTimer = SetTimer(nullptr, 0, UINT(kSongHistoryIntervalMs - since), WriteWaitingTitle);
}

void DbFlushSongHistory()
{
    StopHistoryTimer();
    if (sWaitingTitle.empty())
        return;
    std::wstring title;
    // The swap empties sWaitingTitle before the write, so a second flush finds nothing to write.
    title.swap(sWaitingTitle);
    WriteSongHistoryTitle(title);
}

std::vector<SongHistoryEntry> DbListSongHistory()
{
    // Writes the waiting title first, so the list includes it.
    DbFlushSongHistory();
    std::vector<SongHistoryEntry> entries;
    // The same 100 as the trim keeps.
    DbStatement statement("SELECT id, title, timestamp FROM song_history ORDER BY id DESC LIMIT 100;");
    if (!statement.ok())
        return entries;
    while (statement.Step() == SQLITE_ROW)
        entries.push_back(SongHistoryEntry{statement.ColumnInt(0), statement.ColumnText(1), statement.ColumnInt64(2)});
    return entries;
}

void DbClearSongHistory()
{
    // A title waiting to be written goes with the rest.
    StopHistoryTimer();
    sWaitingTitle.clear();
    // The waiting title is forgotten even without a database.
    if (gDatabase)
        sqlite3_exec(gDatabase, "DELETE FROM song_history;", nullptr, nullptr, nullptr);
}
