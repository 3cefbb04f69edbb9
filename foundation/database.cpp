// Opening the database file, its schema and the migrations of files made
// by earlier versions.
#include "foundation/database.h"

#include <windows.h>
#include <shlobj.h>

#include <ctime>

#include "foundation/database_statement.h"
#include "foundation/paths.h"
#include "foundation/text.h"

sqlite3* gDatabase = nullptr;
std::wstring gDatabasePath;

// The one table whose failure means the file is not usable at all.
static const char kCreateFilePositions[] =
    "CREATE TABLE IF NOT EXISTS file_positions (  path TEXT PRIMARY KEY,  position REAL,  last_updated INTEGER);";

// The other tables as a fresh file gets them (sort_order comes from the
// migrations). Failures are ignored one by one.
static const char* const kCreateTables[] = {
    "CREATE TABLE IF NOT EXISTS bookmarks (id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL, "
    "position REAL NOT NULL, created INTEGER NOT NULL);",
    "CREATE TABLE IF NOT EXISTS radio_favorites (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
    "url TEXT NOT NULL, created INTEGER NOT NULL);",
    "CREATE TABLE IF NOT EXISTS podcast_subscriptions (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
    "feed_url TEXT NOT NULL UNIQUE, image_url TEXT, last_updated INTEGER NOT NULL);",
    "CREATE TABLE IF NOT EXISTS scheduled_events (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
    "action INTEGER NOT NULL, source_type INTEGER NOT NULL, source_path TEXT NOT NULL, "
    "radio_station_id INTEGER DEFAULT 0, scheduled_time INTEGER NOT NULL, repeat_type INTEGER DEFAULT 0, "
    "enabled INTEGER DEFAULT 1, last_run INTEGER DEFAULT 0, duration INTEGER DEFAULT 0, "
    "stop_action INTEGER DEFAULT 0);",
};

// Run at every open, in this order. There is no schema version: on an
// up-to-date file the ALTER TABLEs fail because their columns exist, which
// is the normal case. Adding a column with a default keeps every row and
// gives it the default.
static const char* const kMigrations[] = {
    "ALTER TABLE scheduled_events ADD COLUMN duration INTEGER DEFAULT 0;",
    "ALTER TABLE scheduled_events ADD COLUMN stop_action INTEGER DEFAULT 0;",
    "ALTER TABLE radio_favorites ADD COLUMN sort_order INTEGER DEFAULT 0;",
    "ALTER TABLE podcast_subscriptions ADD COLUMN sort_order INTEGER DEFAULT 0;",
    "CREATE TABLE IF NOT EXISTS song_history (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, "
    "timestamp INTEGER NOT NULL);",
};

static void ResolveDatabasePath()
{
    if (IsInstalledCopy()) {
        wchar_t appData[MAX_PATH] = {};
        if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, appData))) {
            std::wstring folder = std::wstring(appData) + L"\\Velmora";
            CreateDirectoryW(folder.c_str(), nullptr);
            gDatabasePath = folder + L"\\Velmora.db";
        }
    }
    if (gDatabasePath.empty()) {
        wchar_t module[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, module, MAX_PATH);
        std::wstring path(module);
        size_t slash = path.find_last_of(L"\\/");
        gDatabasePath = (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + L"Velmora.db";
    }
}

bool DbOpen()
{
    if (gDatabase)
        return true;
    if (gDatabasePath.empty())
        ResolveDatabasePath();
    sqlite3* db = nullptr;
    if (sqlite3_open(WideToUtf8(gDatabasePath).c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    // A file that cannot take this table (not a database, for one) is left
    // alone and the program runs without records.
    if (sqlite3_exec(db, kCreateFilePositions, nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    for (const char* sql : kCreateTables)
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    for (const char* sql : kMigrations)
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    gDatabase = db;
    return true;
}

void DbClose()
{
    if (!gDatabase)
        return;
    DbFlushSongHistory();
    sqlite3_close(gDatabase);
    gDatabase = nullptr;
}

int64_t DbNow() { return static_cast<int64_t>(time(nullptr)); }

DbStatement::DbStatement(const char* sql)
{
    if (gDatabase && sqlite3_prepare_v2(gDatabase, sql, -1, &statement_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

DbStatement::~DbStatement() { sqlite3_finalize(statement_); }

void DbStatement::BindText(int index, const std::wstring& text)
{
    if (statement_ && sqlite3_bind_text(statement_, index, WideToUtf8(text).c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK)
        bindFailed_ = true;
}

void DbStatement::BindDouble(int index, double value)
{
    if (statement_ && sqlite3_bind_double(statement_, index, value) != SQLITE_OK)
        bindFailed_ = true;
}

void DbStatement::BindInt(int index, int value)
{
    if (statement_ && sqlite3_bind_int(statement_, index, value) != SQLITE_OK)
        bindFailed_ = true;
}

void DbStatement::BindInt64(int index, int64_t value)
{
    if (statement_ && sqlite3_bind_int64(statement_, index, static_cast<sqlite3_int64>(value)) != SQLITE_OK)
        bindFailed_ = true;
}

int DbStatement::Step()
{
    if (!statement_ || bindFailed_)
        return SQLITE_MISUSE;
    return sqlite3_step(statement_);
}

void DbStatement::Reset()
{
    if (!statement_)
        return;
    sqlite3_reset(statement_);
    bindFailed_ = false;
}

std::wstring DbStatement::ColumnText(int column) const
{
    const unsigned char* text = sqlite3_column_text(statement_, column);
    return text ? Utf8ToWide(reinterpret_cast<const char*>(text)) : std::wstring();
}

std::string DbStatement::ColumnUtf8(int column) const
{
    const unsigned char* text = sqlite3_column_text(statement_, column);
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

int DbStatement::ColumnInt(int column) const { return sqlite3_column_int(statement_, column); }

int64_t DbStatement::ColumnInt64(int column) const
{
    return static_cast<int64_t>(sqlite3_column_int64(statement_, column));
}

double DbStatement::ColumnDouble(int column) const { return sqlite3_column_double(statement_, column); }
