/*
 * Installs, through its own read-write connection to the store file, BEFORE triggers on each named
 * table that abort inserts, updates and deletes, and drops them again at destruction. Entity names
 * are used as table names as they stand, in double quotes.
 */
#include "Support/StoreRefusal.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "CoreData/PlovixStore.h"

namespace {

// Three triggers per entity, one for each change.
constexpr const char* kChanges[] = {"INSERT", "UPDATE", "DELETE"};

std::string triggerName(const std::string& entity, const char* change) {
    // Double-quoted so any entity name makes a valid identifier, e.g. "refuse_Book_INSERT".
    return "\"refuse_" + entity + "_" + change + "\"";
}

void run(const std::string& statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(PlovixStorePath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Waits up to 5 seconds for a lock the application may hold, instead of failing at once with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    char* message = nullptr;
    // Every statement goes in one call, which stops at the first error; the failure message shows
    // the SQLite error and the full text.
    EXPECT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "") << "\n"
        << statements;
    sqlite3_free(message);
    sqlite3_close(db);
}

}  // namespace

StoreRefusal::StoreRefusal(std::vector<std::string> entities) : _entities(std::move(entities)) {
    std::string sql;
    for (const auto& entity : _entities)
        for (const char* change : kChanges)
            sql += "CREATE TRIGGER " + triggerName(entity, change) + " BEFORE " + change + " ON \"" + entity +
                   "\" BEGIN SELECT RAISE(ABORT, 'the disk takes no more'); END;";
    run(sql);
}

StoreRefusal::~StoreRefusal() {
    std::string sql;
    for (const auto& entity : _entities)
        for (const char* change : kChanges) sql += "DROP TRIGGER IF EXISTS " + triggerName(entity, change) + ";";
    run(sql);
}
