// A test's database file started anew: the one left by an earlier case is
// closed and deleted with its journal files, and a new one opened.
#pragma once

#include <windows.h>

#include "foundation/database.h"
#include "foundation/paths.h"

inline bool OpenFreshDatabase()
{
    DbClose();
    for (const wchar_t* suffix : {L"", L"-wal", L"-shm"})
        DeleteFileW((GetExecutableFolder() + L"\\Velmora.db" + suffix).c_str());
    return DbOpen();
}
