// Inside the database layer: one prepared statement, finalized when it goes
// out of scope. UI thread, like the layer.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "foundation/database.h"

class DbStatement {
public:
    // Prepares on gDatabase; ok() is false without a database or when the
    // statement does not prepare.
    explicit DbStatement(const char* sql);
    ~DbStatement();
    DbStatement(const DbStatement&) = delete;
    DbStatement& operator=(const DbStatement&) = delete;

    bool ok() const { return statement_ != nullptr; }

    // Binders, numbered from 1 like SQLite's; a failed bind makes the next
    // Step fail.
    void BindText(int index, const std::wstring& text);
    void BindDouble(int index, double value);
    void BindInt(int index, int value);
    void BindInt64(int index, int64_t value);

    // sqlite3_step, or SQLITE_MISUSE when not prepared or a bind failed.
    int Step();
    // True when the step finished the statement (SQLITE_DONE).
    bool StepDone() { return Step() == SQLITE_DONE; }
    // Ready for another round of binds and a step.
    void Reset();

    // Column readers; a NULL text reads "".
    std::wstring ColumnText(int column) const;
    std::string ColumnUtf8(int column) const;  // the stored bytes
    int ColumnInt(int column) const;
    int64_t ColumnInt64(int column) const;
    double ColumnDouble(int column) const;

private:
    sqlite3_stmt* statement_ = nullptr;
    bool bindFailed_ = false;
};

// Seconds since 1970, for the times the layer sets itself.
int64_t DbNow();

// The list lines.
std::wstring FormatBookmarkDisplay(const std::wstring& path, double position);
std::wstring FormatScheduledEventDisplay(const ScheduledEvent& event);
