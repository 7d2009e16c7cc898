#pragma once
// What the application's store file holds, read with a connection of its own,
// beside the store's (or the one of another process).
#include <sqlite3.h>

#include "CoreData/PlovixStore.h"

// The one integer answer of a query on the store file; -1 when the file
// cannot be read.
inline long long queryStoreFile(const char* query) {
    sqlite3* db = nullptr;
    long long answer = -1;
    if (sqlite3_open_v2(PlovixStorePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, query, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            answer = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return answer;
}

inline long long moviesInStoreFile() { return queryStoreFile("SELECT count(*) FROM ArtworkEntity WHERE type = 0"); }
