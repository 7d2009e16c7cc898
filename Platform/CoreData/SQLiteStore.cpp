#include "SQLiteStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <fmt/format.h>
#include <sqlite3.h>

#include "Foundation/NSError.h"
#include "Foundation/NSLog.h"
#include "NSPersistentStoreCoordinator.h"
#include "PackedRow.h"

namespace detail {

namespace {

// Row keys beyond this mean the file is not one of ours.
constexpr std::int64_t kMaxPrimaryKey = 100'000'000;

bool isIdentifier(const std::string& s) {
    // Casting to unsigned char keeps std::isalpha defined for bytes above 127; the empty name and
    // a leading digit are rejected.
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Adds no escaping; checkNames lets only letters, digits and underscores through in entity and
// slot names.
std::string sqlIdentifier(const std::string& name) { return "\"" + name + "\""; }

std::string columnDefinition(const NSEntityDescription& e, int slot) {
    switch (cellKindOf(e, slot)) {
        case CellKind::Integer:
            return sqlIdentifier(e.slotName(slot)) + " INTEGER";
        case CellKind::Real:
            return sqlIdentifier(e.slotName(slot)) + " REAL";
        case CellKind::Text:
            return sqlIdentifier(e.slotName(slot)) + " TEXT";
        case CellKind::Object:
            break;
    }
    // A to-one becomes an integer key into its destination's table; SET NULL matches what the
    // cache's remove does, and the deferred check runs at commit, so rows within one transaction
    // can be written in any order.
    auto* r = e.relationshipForSlot(slot);
    return sqlIdentifier(r->name) + " INTEGER REFERENCES " + sqlIdentifier(r->destination->name()) +
           "(Z_PK) ON DELETE SET NULL DEFERRABLE INITIALLY DEFERRED";
}

NSError storeError(long code, const std::string& description) {
    return NSError::make(NSCocoaErrorDomain, code, {{NSLocalizedDescriptionKey, description}});
}

NSError invalidKey() {
    return storeError(NSPersistentStoreInvalidTypeError, "The store file holds an invalid row key");
}

// Converts to the column's kind; a value the kind cannot take is bound as NULL. A real in an
// integer column is truncated by integerOfReal (2.9 becomes 2). Text is bound with SQLITE_STATIC,
// so the string must outlive the step that uses it.
int bindValue(sqlite3_stmt* st, int index, CellKind kind, const NSPropertyValue& v) {
    switch (kind) {
        case CellKind::Integer:
            if (auto* i = std::get_if<std::int64_t>(&v)) return sqlite3_bind_int64(st, index, *i);
            if (auto* d = std::get_if<double>(&v)) return sqlite3_bind_int64(st, index, integerOfReal(*d));
            break;
        case CellKind::Real:
            if (auto n = numberValue(v)) return sqlite3_bind_double(st, index, *n);
            break;
        case CellKind::Text:
            if (auto* s = std::get_if<std::string>(&v))
                return sqlite3_bind_text(st, index, s->data(), static_cast<int>(s->size()), SQLITE_STATIC);
            break;
        case CellKind::Object:
            if (auto* id = std::get_if<NSManagedObjectID>(&v)) return sqlite3_bind_int64(st, index, id->primaryKey());
            break;
    }
    return sqlite3_bind_null(st, index);
}

// A column of the current row as a slot of the entity holds it.
void readColumn(sqlite3_stmt* st, int col, const NSEntityDescription& e, int slot, NSPropertyValue& v) {
    // NULL reads as nil whatever the column's kind.
    if (sqlite3_column_type(st, col) == SQLITE_NULL) {
        v = std::monostate{};
        return;
    }
    switch (cellKindOf(e, slot)) {
        case CellKind::Integer:
            v = static_cast<std::int64_t>(sqlite3_column_int64(st, col));
            break;
        case CellKind::Real:
            v = sqlite3_column_double(st, col);
            break;
        case CellKind::Text: {
            // Text is read before its byte count, so the count is that of the UTF-8 text.
            auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
            std::string_view text(t, static_cast<std::size_t>(sqlite3_column_bytes(st, col)));
            // readRows reuses one values vector for every row, so a slot that already holds a
            // string keeps its buffer.
            if (auto* held = std::get_if<std::string>(&v))
                held->assign(text);
            else
                v.emplace<std::string>(text);
            break;
        }
        case CellKind::Object:
            // The stored key becomes an identity in the relationship's destination entity.
            v = NSManagedObjectID(e.relationshipForSlot(slot)->destination, sqlite3_column_int64(st, col));
            break;
    }
}

}  // namespace

SQLiteStore::SQLiteStore(const NSManagedObjectModel& model) : _model(&model) {}

SQLiteStore::~SQLiteStore() { close(); }

void SQLiteStore::close() {
    // _inserts and _links point into _statements, so only these are finalized.
    for (auto& [_, s] : _statements) sqlite3_finalize(s);
    _statements.clear();
    _inserts.clear();
    _links.clear();
    if (_db) sqlite3_close_v2(_db);
    _db = nullptr;
}

void SQLiteStore::setMaximumPageCount(long long pages) {
    if (_db) scalar(fmt::format("PRAGMA max_page_count = {}", pages));
}

NSError SQLiteStore::error(int rc, long code, const std::string& what) const {
    // With a connection its message and extended code are used, else the generic text for rc, for
    // example "Cannot open the store file: unable to open database file".
    std::string msg = _db ? sqlite3_errmsg(_db) : sqlite3_errstr(rc);
    int ext = _db ? sqlite3_extended_errcode(_db) : rc;
    return NSError::make(NSCocoaErrorDomain, code,
                         {{NSLocalizedDescriptionKey, what + ": " + msg}, {"NSSQLiteErrorDomain", ext}});
}

int SQLiteStore::exec(const std::string& sql) { return sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, nullptr); }

// Reset and cleared bindings let a cached statement start fresh, with no parameter left over from
// its last use. A failed prepare is not cached, so the next call prepares again.
sqlite3_stmt* SQLiteStore::statement(const std::string& sql) {
    auto it = _statements.find(sql);
    if (it != _statements.end()) {
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) return nullptr;
    _statements.emplace(sql, s);
    return s;
}

int SQLiteStore::step(sqlite3_stmt* st) {
    int r = sqlite3_step(st);
    // Resetting at once ends the statement's hold on the file; SQLITE_DONE maps to SQLITE_OK so
    // callers test for SQLITE_OK alone.
    sqlite3_reset(st);
    return r == SQLITE_DONE ? SQLITE_OK : r;
}

// Prepared and finalized on each call, never cached. A NULL first column and a statement with no
// row both yield an empty string; failure yields nullopt with the code in rcOut.
std::optional<std::string> SQLiteStore::scalar(const std::string& sql, int* rcOut) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(_db, sql.c_str(), -1, &s, nullptr);
    std::optional<std::string> out;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            auto* t = sqlite3_column_text(s, 0);
            out = t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            out = std::string();
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(s);
    if (rcOut) *rcOut = rc;
    return rc == SQLITE_OK ? out : std::nullopt;
}

// ---- Opening ---------------------------------------------------------------

std::optional<NSError> SQLiteStore::checkNames() const {
    for (const auto& e : _model->entities()) {
        if (!isIdentifier(e->name())) return storeError(NSPersistentStoreOpenError, "Bad entity name");
        for (int s = 0; s < e->slotCount(); ++s)
            if (!isIdentifier(e->slotName(s))) return storeError(NSPersistentStoreOpenError, "Bad attribute name");
    }
    return std::nullopt;
}

// A missing or zero-byte file counts as fresh; the create flag is given only when no file exists.
std::optional<NSError> SQLiteStore::open(const std::string& path) {
    if (_db) return storeError(NSPersistentStoreOpenError, "A store is already open");
    if (auto err = checkNames()) return err;
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    const bool fresh = !exists || st.st_size == 0;
    // One thread at a time uses the connection: the coordinator's write lock orders them.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (exists ? 0 : SQLITE_OPEN_CREATE);
    if (int rc = sqlite3_open_v2(path.c_str(), &_db, flags, nullptr); rc != SQLITE_OK)
        return error(rc, NSPersistentStoreOpenError, "Cannot open the store file");
    sqlite3_extended_result_codes(_db, 1);
    // Waits up to 5 seconds for another connection's lock before failing with busy.
    sqlite3_busy_timeout(_db, 5000);
    int version = 0;
    // Check the file before anything writes to it.
    if (!fresh)
        if (auto err = checkExistingFile(version)) return err;
    // A read-only file keeps its journal mode.
    if (!sqlite3_db_readonly(_db, "main")) {
        auto mode = scalar("PRAGMA journal_mode=WAL");
        if (!mode || *mode != "wal") PLog("NSPersistentStoreCoordinator", "WAL journal unavailable for {}", path);
    }
    exec("PRAGMA synchronous=FULL");
    exec("PRAGMA foreign_keys=ON");
    // A fresh file always migrates, whatever its version reads, to get its tables.
    if (version == _model->version() && !fresh) return std::nullopt;
    if (sqlite3_db_readonly(_db, "main"))
        return storeError(NSPersistentStoreOpenError, "The store needs migration but its file is read-only");
    return migrate();
}

// Rejects a file whose application id differs only when it already has tables: an empty database
// passes and migrate claims it.
std::optional<NSError> SQLiteStore::checkExistingFile(int& version) {
    int rc = SQLITE_OK;
    auto appId = scalar("PRAGMA application_id", &rc);
    if (!appId) return error(rc, NSPersistentStoreInvalidTypeError, "The file is not a store");
    auto tables = scalar("SELECT count(*) FROM sqlite_master", &rc);
    if (!tables) return error(rc, NSPersistentStoreInvalidTypeError, "The file is not a store");
    if (std::atoi(appId->c_str()) != kPlovixStoreApplicationId && *tables != "0")
        return storeError(NSPersistentStoreInvalidTypeError, "The file is not a store of this application");
    // quick_check(1) stops at its first problem and answers "ok" when there is none.
    auto check = scalar("PRAGMA quick_check(1)", &rc);
    if (!check || *check != "ok")
        return storeError(NSPersistentStoreInvalidTypeError,
                          "The store file is corrupt: " + (check ? *check : std::string(sqlite3_errstr(rc))));
    // A version below the model's passes here and leads open to migrate.
    version = std::atoi(scalar("PRAGMA user_version").value_or("0").c_str());
    if (version > _model->version())
        return storeError(NSPersistentStoreIncompatibleVersionHashError,
                          fmt::format("The store was written by a newer model ({} > {})", version, _model->version()));
    return std::nullopt;
}

// Creates or migrates: adds the missing tables, columns and indexes in one transaction.
std::optional<NSError> SQLiteStore::migrate() {
    // IMMEDIATE takes the write lock before any statement runs; run stops at the first failing
    // statement and leaves its code in rc.
    int rc = exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return error(rc, NSPersistentStoreOpenError, "Cannot migrate the store");
    auto run = [&](const std::vector<std::string>& statements) {
        for (const auto& s : statements)
            if ((rc = exec(s)) != SQLITE_OK) return false;
        return true;
    };
    // The columns are looked up once the tables exist.
    if (run(tableStatements()) && run(columnAndIndexStatements()) && (rc = exec("COMMIT")) == SQLITE_OK)
        return std::nullopt;
    // The error is built before ROLLBACK, which would replace the connection's message.
    auto err = error(rc, NSPersistentStoreOpenError, "Cannot migrate the store");
    exec("ROLLBACK");
    return err;
}

std::vector<std::string> SQLiteStore::tableStatements() const {
    std::vector<std::string> sql;
    // The application id is set inside the migration's transaction, with the tables.
    sql.push_back(fmt::format("PRAGMA application_id = {}", kPlovixStoreApplicationId));
    for (const auto& e : _model->entities()) {
        // Z_PK INTEGER PRIMARY KEY is SQLite's row key; IF NOT EXISTS leaves a present table
        // unchanged, and its missing columns are added later.
        std::string create = "CREATE TABLE IF NOT EXISTS " + sqlIdentifier(e->name()) + " (Z_PK INTEGER PRIMARY KEY";
        for (int s = 0; s < e->slotCount(); ++s) create += ", " + columnDefinition(*e, s);
        sql.push_back(create + ")");
    }
    for (const auto& j : _model->joins()) {
        // Z_LEFT references the entity j.right leads to and Z_RIGHT the one j.left leads to;
        // swapping them would make each foreign key check the other table.
        const auto* leftEntity = j.right->destination;
        const auto* rightEntity = j.left->destination;
        // The composite key stores pairs in (Z_LEFT, Z_RIGHT) order, which serves readJoin's ORDER
        // BY; CASCADE drops a deleted row's links.
        sql.push_back("CREATE TABLE IF NOT EXISTS " + sqlIdentifier(j.tableName) +
                      " (Z_LEFT INTEGER NOT NULL REFERENCES " + sqlIdentifier(leftEntity->name()) +
                      "(Z_PK) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED, Z_RIGHT INTEGER NOT NULL REFERENCES " +
                      sqlIdentifier(rightEntity->name()) +
                      "(Z_PK) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED, PRIMARY KEY (Z_LEFT, Z_RIGHT)) "
                      "WITHOUT ROWID");
        // Lookups by Z_RIGHT, cascades from the right table included, use this index.
        sql.push_back("CREATE INDEX IF NOT EXISTS " + sqlIdentifier(j.tableName + "_Z_RIGHT") + " ON " +
                      sqlIdentifier(j.tableName) + " (Z_RIGHT)");
    }
    return sql;
}

std::vector<std::string> SQLiteStore::columnAndIndexStatements() {
    std::vector<std::string> sql;
    for (const auto& e : _model->entities()) {
        // Columns an older file lacks.
        std::vector<std::string> existing;
        sqlite3_stmt* st = nullptr;
        std::string info = "PRAGMA table_info(" + sqlIdentifier(e->name()) + ")";
        if (sqlite3_prepare_v2(_db, info.c_str(), -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                existing.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        sqlite3_finalize(st);
        const auto table = sqlIdentifier(e->name());
        for (int s = 0; s < e->slotCount(); ++s)
            if (std::find(existing.begin(), existing.end(), e->slotName(s)) == existing.end())
                sql.push_back("ALTER TABLE " + table + " ADD COLUMN " + columnDefinition(*e, s));
        // Names an index after the entity and its keys joined by underscores: entity Book with
        // keys author and title gives "Book_author_title" on ("author", "title").
        auto index = [&](const std::vector<std::string>& keys) {
            std::string name = e->name(), cols;
            for (const auto& k : keys) {
                name += "_" + k;
                cols += (cols.empty() ? "" : ", ") + sqlIdentifier(k);
            }
            sql.push_back("CREATE INDEX IF NOT EXISTS " + sqlIdentifier(name) + " ON " + table + " (" + cols + ")");
        };
        for (const auto& a : e->attributes())
            if (a.isIndexed) index({a.name});
        // Every to-one column is indexed.
        for (const auto& r : e->relationships())
            if (!r->isToMany) index({r->name});
        for (const auto& keys : e->indexes()) index(keys);
    }
    // Written last in the same transaction, so a failed migration leaves the old version and the
    // next open tries again.
    sql.push_back(fmt::format("PRAGMA user_version = {}", _model->version()));
    return sql;
}

// ---- Reading ---------------------------------------------------------------

std::optional<NSError> SQLiteStore::readRows(
    const NSEntityDescription& e, const std::function<void(std::int64_t, const std::vector<NSPropertyValue>&)>& row) {
    std::string select = "SELECT Z_PK";
    // Column s + 1 holds slot s, with Z_PK in column 0.
    for (int s = 0; s < e.slotCount(); ++s) select += ", " + sqlIdentifier(e.slotName(s));
    select += " FROM " + sqlIdentifier(e.name());
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(_db, select.c_str(), -1, &st, nullptr);
    if (rc != SQLITE_OK) return error(rc, NSPersistentStoreOpenError, "Cannot read the store");
    std::vector<NSPropertyValue> values(static_cast<std::size_t>(e.slotCount()));
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::int64_t pk = sqlite3_column_int64(st, 0);
        // The statement is finalized before the early return; rows handed to row before this stay
        // delivered.
        if (pk <= 0 || pk > kMaxPrimaryKey) {
            sqlite3_finalize(st);
            return invalidKey();
        }
        for (int s = 0; s < e.slotCount(); ++s) readColumn(st, s + 1, e, s, values[static_cast<std::size_t>(s)]);
        // values is reused, so row must copy what it keeps before returning.
        row(pk, values);
    }
    sqlite3_finalize(st);
    // A step error partway through the table ends the loop without SQLITE_DONE and is reported
    // here.
    if (rc != SQLITE_DONE) return error(rc, NSPersistentStoreOpenError, "Cannot read the store");
    return std::nullopt;
}

std::optional<NSError> SQLiteStore::readJoin(int join, std::vector<std::uint64_t>& pairs) {
    const auto& name = _model->joins()[static_cast<std::size_t>(join)].tableName;
    std::string select = "SELECT Z_LEFT, Z_RIGHT FROM " + sqlIdentifier(name) + " ORDER BY Z_LEFT, Z_RIGHT";
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(_db, select.c_str(), -1, &st, nullptr);
    if (rc != SQLITE_OK) return error(rc, NSPersistentStoreOpenError, "Cannot read the store");
    // On failure pairs may hold the pairs read so far.
    pairs.clear();
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        auto l = sqlite3_column_int64(st, 0), r = sqlite3_column_int64(st, 1);
        if (l <= 0 || l > kMaxPrimaryKey || r <= 0 || r > kMaxPrimaryKey) {
            sqlite3_finalize(st);
            return invalidKey();
        }
        // Left key in the high half, right in the low; both stay below 2^32, so with the ORDER BY
        // the words come out in ascending order: left 3, right 5 gives 3·2^32 + 5.
        pairs.push_back((static_cast<std::uint64_t>(l) << 32) | static_cast<std::uint64_t>(r));
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return error(rc, NSPersistentStoreOpenError, "Cannot read the store");
    return std::nullopt;
}

// ---- Writing ---------------------------------------------------------------

int SQLiteStore::begin() { return exec("BEGIN IMMEDIATE"); }

int SQLiteStore::commit() { return exec("COMMIT"); }

void SQLiteStore::rollback() {
    // Only with a transaction open, so it can follow a failed begin or a commit without error.
    if (_db && !sqlite3_get_autocommit(_db)) exec("ROLLBACK");
}

std::string SQLiteStore::insertStatement(const NSEntityDescription& e) const {
    std::string sql = "INSERT INTO " + sqlIdentifier(e.name()) + " (Z_PK";
    std::string marks = "?";
    for (int s = 0; s < e.slotCount(); ++s) {
        sql += ", " + sqlIdentifier(e.slotName(s));
        marks += ", ?";
    }
    return sql + ") VALUES (" + marks + ")";
}

int SQLiteStore::insert(const NSEntityDescription& e, std::int64_t pk, const std::vector<NSPropertyValue>& values) {
    // Sized on each call, a no-op after the first; the handle for each entity is kept by its
    // index.
    _inserts.resize(_model->entities().size(), nullptr);
    auto& st = _inserts[static_cast<std::size_t>(e.index())];
    // Every parameter is rebound on each call, and step has reset the statement, so nothing
    // carries over.
    if (!st && !(st = statement(insertStatement(e)))) return sqlite3_errcode(_db);
    sqlite3_bind_int64(st, 1, pk);
    for (int s = 0; s < e.slotCount(); ++s) {
        const auto i = static_cast<std::size_t>(s);
        static const NSPropertyValue nil;
        // Slots past the end of values are written as NULL; slot s takes parameter s + 2, after
        // Z_PK.
        bindValue(st, s + 2, cellKindOf(e, s), i < values.size() ? values[i] : nil);
    }
    return step(st);
}

int SQLiteStore::update(const NSEntityDescription& e, std::int64_t pk, const std::vector<int>& slots,
                        const std::vector<NSPropertyValue>& values) {
    // The text depends on which slots change, so each set of slots is its own cached statement:
    // slots a and b give UPDATE "E" SET "a" = ?, "b" = ? WHERE Z_PK = ?.
    std::string sql = "UPDATE " + sqlIdentifier(e.name()) + " SET ";
    for (std::size_t i = 0; i < slots.size(); ++i)
        sql += (i ? ", " : "") + sqlIdentifier(e.slotName(slots[i])) + " = ?";
    sqlite3_stmt* st = statement(sql + " WHERE Z_PK = ?");
    if (!st) return sqlite3_errcode(_db);
    int index = 1;
    for (std::size_t i = 0; i < slots.size(); ++i) bindValue(st, index++, cellKindOf(e, slots[i]), values[i]);
    sqlite3_bind_int64(st, index, pk);
    return step(st);
}

int SQLiteStore::remove(const NSEntityDescription& e, std::int64_t pk) {
    sqlite3_stmt* st = statement("DELETE FROM " + sqlIdentifier(e.name()) + " WHERE Z_PK = ?");
    if (!st) return sqlite3_errcode(_db);
    sqlite3_bind_int64(st, 1, pk);
    // Deleting a key with no row still returns SQLITE_OK.
    return step(st);
}

int SQLiteStore::link(int join, std::int64_t left, std::int64_t right, bool add) {
    // An import writes hundreds of thousands of links: their statements are found by index.
    _links.resize(_model->joins().size() * 2, nullptr);
    // Two handles per join, the addition at the even index: removal on join 3 uses index 7.
    auto& st = _links[static_cast<std::size_t>(join) * 2 + (add ? 0 : 1)];
    if (!st) {
        const auto name = sqlIdentifier(_model->joins()[static_cast<std::size_t>(join)].tableName);
        // The pair is the join's primary key, so re-adding an existing pair is ignored, and
        // deleting an absent one changes no row.
        st = statement(add ? "INSERT OR IGNORE INTO " + name + " (Z_LEFT, Z_RIGHT) VALUES (?, ?)"
                           : "DELETE FROM " + name + " WHERE Z_LEFT = ? AND Z_RIGHT = ?");
        if (!st) return sqlite3_errcode(_db);
    }
    sqlite3_bind_int64(st, 1, left);
    sqlite3_bind_int64(st, 2, right);
    return step(st);
}

}  // namespace detail
