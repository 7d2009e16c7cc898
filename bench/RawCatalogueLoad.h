/*
 * Loads the catalogue documents straight into a new SQLite file as the baseline for timing the
 * import. One script creates the schema and opens a transaction. Then cats.json fills Category,
 * each of the three title lists fills Artwork, and each title's '#'-separated genre ids fill
 * ArtworkCategory, before the commit. A single flag collects every failure, work carries on after
 * one, and the flag is returned at the end.
 */
#pragma once
// The floor the catalogue import is measured against: the same rows written
// with plain prepared inserts in one transaction, over a schema like the
// store's (same pragmas, the title index, a genre join table).
#include <string>
#include <utility>

#include <sqlite3.h>

#include "Foundation/Lenient.h"
#include "Support/CatalogueFixtures.h"

// Returns whether every statement succeeded.
inline bool rawCatalogueLoad(const fixtures::CatalogueDocuments& docs, const std::string& path) {
    using json = nlohmann::json;
    sqlite3* db = nullptr;
    // sqlite3_open can hand back a handle even when it fails, so the handle is closed on this path
    // too.
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    // The script runs in order and stops at its first failing statement. It ends with BEGIN, so
    // every insert below shares one transaction.
    bool ok = sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;"
                           "CREATE TABLE Category(pk INTEGER PRIMARY KEY, remoteId INTEGER, title TEXT);"
                           "CREATE INDEX CategoryRemote ON Category(remoteId);"
                           "CREATE TABLE Artwork(pk INTEGER PRIMARY KEY, remoteId INTEGER, type INTEGER, title TEXT,"
                           " posterURL TEXT, isActive INTEGER, rating INTEGER, imdbRating REAL, year TEXT,"
                           " hasZeroSeason INTEGER, seasonsCount INTEGER, viewedGroupNumber INTEGER DEFAULT -1);"
                           "CREATE INDEX ArtworkTypeRemote ON Artwork(type, remoteId);"
                           "CREATE TABLE ArtworkCategory(artwork INTEGER REFERENCES Artwork(pk),"
                           " category INTEGER REFERENCES Category(pk), PRIMARY KEY(artwork, category)) WITHOUT ROWID;"
                           "CREATE INDEX ArtworkCategoryByCategory ON ArtworkCategory(category);"
                           "BEGIN",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt *genre = nullptr, *title = nullptr, *link = nullptr;
    // A category's pk is its remote id, so genre ids from a title's cats string link without a
    // lookup.
    sqlite3_prepare_v2(db, "INSERT INTO Category(pk, remoteId, title) VALUES(?,?,?)", -1, &genre, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO Artwork(remoteId, type, title, posterURL, isActive, rating, imdbRating, year,"
                       " hasZeroSeason, seasonsCount) VALUES(?,?,?,?,?,?,?,?,?,?)",
                       -1, &title, nullptr);
    // OR IGNORE drops a repeated (artwork, category) pair. It does not cover foreign key checks,
    // so a genre id with no Category row fails its step.
    sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO ArtworkCategory VALUES(?,?)", -1, &link, nullptr);
    // Each statement is reused: a step that ends in anything but SQLITE_DONE clears ok, and the
    // reset readies the statement for the next binds.
    auto step = [&ok](sqlite3_stmt* st) {
        if (sqlite3_step(st) != SQLITE_DONE) ok = false;
        sqlite3_reset(st);
    };
    if (auto cats = docs.find("cats.json"); cats != docs.end() && cats->second.is_object()) {
        for (const auto& [id, name] : cats->second.items()) {
            const auto remoteId = lenient::integerValue(id);
            sqlite3_bind_int64(genre, 1, remoteId);
            sqlite3_bind_int64(genre, 2, remoteId);
            // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because the string from
            // value_or is a temporary.
            sqlite3_bind_text(genre, 3, lenient::stringValue(name).value_or("").c_str(), -1, SQLITE_TRANSIENT);
            step(genre);
        }
    }
    // Only JSON strings are bound as text; any other value, including a missing member, becomes
    // NULL.
    auto text = [](sqlite3_stmt* st, int i, const json& v) {
        if (v.is_string())
            sqlite3_bind_text(st, i, v.get_ref<const std::string&>().c_str(), -1, SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(st, i);
    };
    // The file name decides the type: TV shows 1, movies 0, music 2. A missing or non-array
    // document is skipped.
    for (auto [file, type] : {std::pair{"tv_lite.json", 1}, {"movies_lite.json", 0}, {"music_lite.json", 2}}) {
        auto list = docs.find(file);
        if (list == docs.end() || !list->second.is_array()) continue;
        for (const auto& item : list->second) {
            sqlite3_bind_int64(title, 1, lenient::integerValue(lenient::member(item, "id")));
            sqlite3_bind_int(title, 2, type);
            text(title, 3, lenient::member(item, "title"));
            text(title, 4, lenient::member(item, "poster"));
            sqlite3_bind_int(title, 5, lenient::boolValue(lenient::member(item, "active")));
            sqlite3_bind_int64(title, 6, lenient::integerValue(lenient::member(item, "rating")));
            sqlite3_bind_double(title, 7, lenient::floatValue(lenient::member(item, "imdb_rating")));
            text(title, 8, lenient::member(item, "year"));
            sqlite3_bind_int(title, 9, lenient::boolValue(lenient::member(item, "zero_season")));
            // Music rows always get 3 seasons, whatever the document says.
            sqlite3_bind_int64(title, 10, type == 2 ? 3 : lenient::integerValue(lenient::member(item, "seasons")));
            step(title);
            const auto pk = sqlite3_last_insert_rowid(db);
            const auto& cats = lenient::member(item, "cats");
            if (!cats.is_string()) continue;
            const auto& s = cats.get_ref<const std::string&>();
            // Splits on '#': "3#7##12" yields 3, 7, an empty piece that is skipped, and 12. The
            // last piece is handled when find returns npos, which ends the loop.
            for (std::size_t start = 0; start <= s.size();) {
                auto hash = s.find('#', start);
                auto piece = s.substr(start, hash == std::string::npos ? std::string::npos : hash - start);
                if (!piece.empty()) {
                    sqlite3_bind_int64(link, 1, pk);
                    sqlite3_bind_int64(link, 2, lenient::integerValue(piece));
                    step(link);
                }
                if (hash == std::string::npos) break;
                start = hash + 1;
            }
        }
    }
    sqlite3_finalize(genre);
    sqlite3_finalize(title);
    sqlite3_finalize(link);
    // COMMIT is attempted even after a failure, and its result is joined with the earlier ones.
    ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    sqlite3_close(db);
    return ok;
}
