#include "NSPersistentStoreCoordinator.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <sqlite3.h>

#include "Foundation/NSLog.h"

namespace {

constexpr std::int64_t kMaxPrimaryKey = 100'000'000;

bool isIdentifier(const std::string& s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::string sqlName(const std::string& name) { return "\"" + name + "\""; }

enum class ColumnKind { Integer, Real, Text };

ColumnKind columnKind(NSAttributeType t) {
    switch (t) {
        case NSAttributeType::Float:
        case NSAttributeType::Double:
        case NSAttributeType::Date:
            return ColumnKind::Real;
        case NSAttributeType::String:
            return ColumnKind::Text;
        default:
            return ColumnKind::Integer;
    }
}

const char* sqlType(ColumnKind k) {
    switch (k) {
        case ColumnKind::Real:
            return "REAL";
        case ColumnKind::Text:
            return "TEXT";
        default:
            return "INTEGER";
    }
}

std::string columnDefinition(const NSEntityDescription& e, int slot) {
    if (auto* a = e.attributeForSlot(slot)) return sqlName(a->name) + " " + sqlType(columnKind(a->type));
    auto* r = e.relationshipForSlot(slot);
    return sqlName(r->name) + " INTEGER REFERENCES " + sqlName(r->destination->name()) +
           "(Z_PK) ON DELETE SET NULL DEFERRABLE INITIALLY DEFERRED";
}

NSError sqliteError(sqlite3* db, int rc, long code, const std::string& what) {
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    int ext = db ? sqlite3_extended_errcode(db) : rc;
    return NSError::make(NSCocoaErrorDomain, code,
                         {{NSLocalizedDescriptionKey, what + ": " + msg}, {"NSSQLiteErrorDomain", ext}});
}

// The integer a real becomes in an integer column, as the file stores it.
std::int64_t integerOfReal(double d) { return static_cast<std::int64_t>(d); }

detail::RowLayout rowLayout(const NSEntityDescription& e) {
    detail::RowLayout layout;
    for (int s = 0; s < e.slotCount(); ++s) {
        auto* a = e.attributeForSlot(s);
        auto kind = detail::CellKind::Object;
        if (a) {
            switch (columnKind(a->type)) {
                case ColumnKind::Integer:
                    kind = detail::CellKind::Integer;
                    break;
                case ColumnKind::Real:
                    kind = detail::CellKind::Real;
                    break;
                case ColumnKind::Text:
                    kind = detail::CellKind::Text;
                    break;
            }
        }
        layout.kinds.push_back(kind);
        layout.destinations.push_back(a ? nullptr : e.relationshipForSlot(s)->destination);
    }
    layout.bitmapWords = (layout.kinds.size() + 63) / 64;
    return layout;
}

void clearCell(std::uint64_t* block, const detail::RowLayout& layout, int slot) {
    auto s = static_cast<std::size_t>(slot);
    block[1 + s / 64] |= std::uint64_t{1} << (s % 64);
    block[layout.cellsAt() + s] = 0;
}

}  // namespace

namespace detail {

double StoredRow::real(int slot) const { return std::bit_cast<double>(cell(slot)); }

std::string_view StoredRow::text(int slot) const {
    const auto c = cell(slot);
    const auto* tail = reinterpret_cast<const char*>(_block + _layout->tailAt());
    return {tail + (c & 0xFFFFFFFFu), static_cast<std::size_t>(c >> 32)};
}

NSManagedObjectID StoredRow::object(int slot) const {
    if (kind(slot) != CellKind::Object || isNil(slot)) return {};
    return NSManagedObjectID(_layout->destinations[static_cast<std::size_t>(slot)], integer(slot));
}

void StoredRow::read(int slot, NSPropertyValue& into) const {
    if (isNil(slot)) {
        into = std::monostate{};
        return;
    }
    switch (kind(slot)) {
        case CellKind::Integer:
            into = integer(slot);
            break;
        case CellKind::Real:
            into = real(slot);
            break;
        case CellKind::Text:
            if (auto* s = std::get_if<std::string>(&into))
                s->assign(text(slot));
            else
                into.emplace<std::string>(text(slot));
            break;
        case CellKind::Object:
            into = object(slot);
            break;
    }
}

NSPropertyValue StoredRow::value(int slot) const {
    NSPropertyValue v;
    read(slot, v);
    return v;
}

void StoredRow::decode(std::vector<NSPropertyValue>& out) const {
    out.resize(slotCount());
    for (std::size_t s = 0; s < out.size(); ++s) read(static_cast<int>(s), out[s]);
}

std::size_t packedWords(const RowLayout& layout, const NSPropertyValue* values, std::size_t count) {
    count = std::min(count, layout.kinds.size());
    std::size_t textBytes = 0;
    for (std::size_t s = 0; s < count; ++s)
        if (layout.kinds[s] == CellKind::Text)
            if (auto* t = std::get_if<std::string>(&values[s])) textBytes += t->size();
    return layout.tailAt() + (textBytes + 7) / 8;
}

std::size_t rowWords(const std::uint64_t* block, const RowLayout& layout) {
    std::size_t textBytes = 0;
    for (std::size_t s = 0; s < layout.kinds.size(); ++s)
        if (layout.kinds[s] == CellKind::Text) textBytes += block[layout.cellsAt() + s] >> 32;
    return layout.tailAt() + (textBytes + 7) / 8;
}

void packRow(const RowLayout& layout, const NSPropertyValue* values, std::size_t count, std::uint64_t version,
             std::uint64_t* block) {
    const std::size_t n = layout.kinds.size();
    count = std::min(count, n);
    std::fill(block, block + packedWords(layout, values, count), std::uint64_t{0});
    block[0] = version;
    auto* cells = block + layout.cellsAt();
    auto* tail = reinterpret_cast<char*>(block + layout.tailAt());
    std::size_t at = 0;
    for (std::size_t s = 0; s < n; ++s) {
        const NSPropertyValue* v = s < count ? &values[s] : nullptr;
        bool set = false;
        if (v) {
            switch (layout.kinds[s]) {
                case CellKind::Integer:
                    if (auto* i = std::get_if<std::int64_t>(v)) {
                        cells[s] = static_cast<std::uint64_t>(*i);
                        set = true;
                    } else if (auto* d = std::get_if<double>(v)) {
                        cells[s] = static_cast<std::uint64_t>(integerOfReal(*d));
                        set = true;
                    }
                    break;
                case CellKind::Real:
                    // SQLite keeps no NaN: it stores NULL.
                    if (auto x = numberValue(*v); x && !std::isnan(*x)) {
                        cells[s] = std::bit_cast<std::uint64_t>(*x);
                        set = true;
                    }
                    break;
                case CellKind::Text:
                    if (auto* t = std::get_if<std::string>(v)) {
                        if (!t->empty()) std::memcpy(tail + at, t->data(), t->size());
                        cells[s] = at | (static_cast<std::uint64_t>(t->size()) << 32);
                        at += t->size();
                        set = true;
                    }
                    break;
                case CellKind::Object:
                    if (auto* id = std::get_if<NSManagedObjectID>(v)) {
                        cells[s] = static_cast<std::uint64_t>(id->primaryKey());
                        set = true;
                    }
                    break;
            }
        }
        if (!set) block[1 + s / 64] |= std::uint64_t{1} << (s % 64);
    }
}

namespace {
// 1 MB: a catalogue's rows take a few dozen; a small table touches one page.
constexpr std::size_t kSlabWords = std::size_t{1} << 17;
}  // namespace

RowArena::~RowArena() {
    for (const auto& slab : _slabs) munmap(slab.words, slab.size * sizeof(std::uint64_t));
}

std::uint64_t* RowArena::allocate(std::size_t words) {
    if (words > _free) {
        const std::size_t size = std::max(kSlabWords, words);
        void* memory =
            mmap(nullptr, size * sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
        _slabs.push_back({static_cast<std::uint64_t*>(memory), size});
        _free = size;
    }
    auto& slab = _slabs.back();
    auto* out = slab.words + (slab.size - _free);
    _free -= words;
    _used += words;
    return out;
}

std::size_t RowArena::reservedBytes() const {
    std::size_t bytes = 0;
    for (const auto& slab : _slabs) bytes += slab.size * sizeof(std::uint64_t);
    return bytes;
}

JoinSide::Members JoinSide::members(std::int64_t key) const {
    auto first = std::lower_bound(_pairs.begin(), _pairs.end(), pair(key, 0));
    auto last = std::lower_bound(first, _pairs.end(), pair(key + 1, 0));
    return Members(_pairs.data() + (first - _pairs.begin()), _pairs.data() + (last - _pairs.begin()));
}

void JoinSide::apply(const std::vector<std::uint64_t>& added, const std::vector<std::uint64_t>& removed) {
    if (added.empty() && removed.empty()) return;
    std::vector<std::uint64_t> out;
    out.reserve(_pairs.size() + added.size());
    auto a = added.begin();
    auto r = removed.begin();
    for (auto p : _pairs) {
        while (a != added.end() && *a < p) out.push_back(*a++);
        if (a != added.end() && *a == p) {
            out.push_back(*a++);
            continue;
        }
        while (r != removed.end() && *r < p) ++r;
        if (r == removed.end() || *r != p) out.push_back(p);
    }
    out.insert(out.end(), a, added.end());
    _pairs.swap(out);
}

void EntityTable::compactIfSparse() {
    if (arena.deadWords() < kSlabWords / 2 || arena.deadWords() * 2 < arena.usedWords()) return;
    RowArena fresh;
    for (auto& block : rows) {
        if (!block) continue;
        const auto words = rowWords(block, layout);
        auto* moved = fresh.allocate(words);
        std::copy(block, block + words, moved);
        block = moved;
    }
    arena.swap(fresh);
}

}  // namespace detail

struct NSPersistentStoreCoordinator::Impl {
    sqlite3* db = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements;

    ~Impl() { closeDb(); }
    void closeDb() {
        for (auto& [_, s] : statements) sqlite3_finalize(s);
        statements.clear();
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }
    int exec(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }
    sqlite3_stmt* statement(const std::string& sql) {
        auto it = statements.find(sql);
        if (it != statements.end()) {
            sqlite3_reset(it->second);
            sqlite3_clear_bindings(it->second);
            return it->second;
        }
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
            return nullptr;
        statements.emplace(sql, s);
        return s;
    }
    // One-row answer of a pragma or query, or nothing on error.
    std::optional<std::string> scalar(const std::string& sql, int* rcOut = nullptr) {
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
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
};

NSPersistentStoreCoordinator::NSPersistentStoreCoordinator(std::shared_ptr<const NSManagedObjectModel> model)
    : _model(std::move(model)), _impl(std::make_unique<Impl>()) {
    if (!_model->isFinished()) const_cast<NSManagedObjectModel&>(*_model).finish();
    _tables.resize(_model->entities().size());
    _joins.resize(_model->joins().size());
    for (std::size_t i = 0; i < _model->entities().size(); ++i) {
        _nextPk.push_back(std::make_unique<std::atomic<std::int64_t>>(1));
        _tables[i].layout = rowLayout(*_model->entities()[i]);
        _tables[i].rows.resize(1);
    }
}

NSPersistentStoreCoordinator::~NSPersistentStoreCoordinator() { close(); }

bool NSPersistentStoreCoordinator::hasStore() const { return _impl->db != nullptr; }

void NSPersistentStoreCoordinator::close() {
    std::lock_guard w(_writeMutex);
    std::unique_lock c(_cacheMutex);
    _impl->closeDb();
}

void NSPersistentStoreCoordinator::setMaximumPageCount(long long pages) {
    std::lock_guard w(_writeMutex);
    if (_impl->db) _impl->scalar(fmt::format("PRAGMA max_page_count = {}", pages));
}

bool NSPersistentStoreCoordinator::addSQLiteStoreAtPath(const std::string& path, std::optional<NSError>* error) {
    std::lock_guard w(_writeMutex);
    std::unique_lock c(_cacheMutex);
    auto err = openLocked(path);
    if (!err) err = loadCache();
    if (err) {
        _impl->closeDb();
        PLog("NSPersistentStoreCoordinator", "Unable to open the store at {}: {}", path, err->localizedDescription());
        if (error) *error = err;
        return false;
    }
    _path = path;
    return true;
}

std::optional<NSError> NSPersistentStoreCoordinator::openLocked(const std::string& path) {
    if (_impl->db)
        return NSError::make(NSCocoaErrorDomain, NSPersistentStoreOpenError,
                             {{NSLocalizedDescriptionKey, "A store is already open"}});
    for (const auto& e : _model->entities()) {
        if (!isIdentifier(e->name()))
            return NSError::make(NSCocoaErrorDomain, NSPersistentStoreOpenError,
                                 {{NSLocalizedDescriptionKey, "Bad entity name"}});
        for (int s = 0; s < e->slotCount(); ++s)
            if (!isIdentifier(e->slotName(s)))
                return NSError::make(NSCocoaErrorDomain, NSPersistentStoreOpenError,
                                     {{NSLocalizedDescriptionKey, "Bad attribute name"}});
    }
    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    bool fresh = !exists || st.st_size == 0;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (exists ? 0 : SQLITE_OPEN_CREATE);
    int rc = sqlite3_open_v2(path.c_str(), &_impl->db, flags, nullptr);
    if (rc != SQLITE_OK) {
        auto err = sqliteError(_impl->db, rc, NSPersistentStoreOpenError, "Cannot open the store file");
        _impl->closeDb();
        return err;
    }
    sqlite3_extended_result_codes(_impl->db, 1);
    sqlite3_busy_timeout(_impl->db, 5000);
    int version = 0;
    if (!fresh) {
        // Check the file before anything writes to it.
        auto appId = _impl->scalar("PRAGMA application_id", &rc);
        if (!appId) return sqliteError(_impl->db, rc, NSPersistentStoreInvalidTypeError, "The file is not a store");
        auto tables = _impl->scalar("SELECT count(*) FROM sqlite_master", &rc);
        if (!tables) return sqliteError(_impl->db, rc, NSPersistentStoreInvalidTypeError, "The file is not a store");
        if (std::atoi(appId->c_str()) != kPlovixStoreApplicationId && *tables != "0")
            return NSError::make(NSCocoaErrorDomain, NSPersistentStoreInvalidTypeError,
                                 {{NSLocalizedDescriptionKey, "The file is not a store of this application"}});
        auto check = _impl->scalar("PRAGMA quick_check(1)", &rc);
        if (!check || *check != "ok")
            return NSError::make(NSCocoaErrorDomain, NSPersistentStoreInvalidTypeError,
                                 {{NSLocalizedDescriptionKey, "The store file is corrupt: " +
                                                                  (check ? *check : std::string(sqlite3_errstr(rc)))}});
        version = std::atoi(_impl->scalar("PRAGMA user_version").value_or("0").c_str());
        if (version > _model->version())
            return NSError::make(
                NSCocoaErrorDomain, NSPersistentStoreIncompatibleVersionHashError,
                {{NSLocalizedDescriptionKey,
                  fmt::format("The store was written by a newer model ({} > {})", version, _model->version())}});
    }
    if (!sqlite3_db_readonly(_impl->db, "main")) {
        auto mode = _impl->scalar("PRAGMA journal_mode=WAL");
        if (!mode || *mode != "wal") PLog("NSPersistentStoreCoordinator", "WAL journal unavailable for {}", path);
    }
    _impl->exec("PRAGMA synchronous=FULL");
    _impl->exec("PRAGMA foreign_keys=ON");

    if (version == _model->version() && !fresh) return std::nullopt;
    if (sqlite3_db_readonly(_impl->db, "main"))
        return NSError::make(NSCocoaErrorDomain, NSPersistentStoreOpenError,
                             {{NSLocalizedDescriptionKey, "The store needs migration but its file is read-only"}});

    // Create or migrate: add missing tables, columns and indexes in one transaction.
    rc = _impl->exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return sqliteError(_impl->db, rc, NSPersistentStoreOpenError, "Cannot migrate the store");
    auto fail = [&](int code) {
        auto err = sqliteError(_impl->db, code, NSPersistentStoreOpenError, "Cannot migrate the store");
        _impl->exec("ROLLBACK");
        return err;
    };
    std::vector<std::string> sql;
    sql.push_back(fmt::format("PRAGMA application_id = {}", kPlovixStoreApplicationId));
    for (const auto& e : _model->entities()) {
        std::string create = "CREATE TABLE IF NOT EXISTS " + sqlName(e->name()) + " (Z_PK INTEGER PRIMARY KEY";
        for (int s = 0; s < e->slotCount(); ++s) create += ", " + columnDefinition(*e, s);
        sql.push_back(create + ")");
    }
    for (const auto& j : _model->joins()) {
        const auto* leftEntity = j.right->destination;
        const auto* rightEntity = j.left->destination;
        sql.push_back(
            "CREATE TABLE IF NOT EXISTS " + sqlName(j.tableName) + " (Z_LEFT INTEGER NOT NULL REFERENCES " +
            sqlName(leftEntity->name()) +
            "(Z_PK) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED, Z_RIGHT INTEGER NOT NULL REFERENCES " +
            sqlName(rightEntity->name()) +
            "(Z_PK) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED, PRIMARY KEY (Z_LEFT, Z_RIGHT)) WITHOUT ROWID");
        sql.push_back("CREATE INDEX IF NOT EXISTS " + sqlName(j.tableName + "_Z_RIGHT") + " ON " +
                      sqlName(j.tableName) + " (Z_RIGHT)");
    }
    for (const auto& s : sql) {
        rc = _impl->exec(s);
        if (rc != SQLITE_OK) return fail(rc);
    }
    sql.clear();
    for (const auto& e : _model->entities()) {
        // Columns an older file lacks.
        std::vector<std::string> existing;
        sqlite3_stmt* st = nullptr;
        std::string info = "PRAGMA table_info(" + sqlName(e->name()) + ")";
        if (sqlite3_prepare_v2(_impl->db, info.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW)
                existing.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        }
        sqlite3_finalize(st);
        for (int s = 0; s < e->slotCount(); ++s)
            if (std::find(existing.begin(), existing.end(), e->slotName(s)) == existing.end())
                sql.push_back("ALTER TABLE " + sqlName(e->name()) + " ADD COLUMN " + columnDefinition(*e, s));
        for (const auto& a : e->attributes())
            if (a.isIndexed)
                sql.push_back("CREATE INDEX IF NOT EXISTS " + sqlName(e->name() + "_" + a.name) + " ON " +
                              sqlName(e->name()) + " (" + sqlName(a.name) + ")");
        for (const auto& r : e->relationships())
            if (!r->isToMany)
                sql.push_back("CREATE INDEX IF NOT EXISTS " + sqlName(e->name() + "_" + r->name) + " ON " +
                              sqlName(e->name()) + " (" + sqlName(r->name) + ")");
        for (const auto& idx : e->indexes()) {
            std::string name = e->name(), cols;
            for (const auto& k : idx) {
                name += "_" + k;
                cols += (cols.empty() ? "" : ", ") + sqlName(k);
            }
            sql.push_back("CREATE INDEX IF NOT EXISTS " + sqlName(name) + " ON " + sqlName(e->name()) + " (" + cols +
                          ")");
        }
    }
    sql.push_back(fmt::format("PRAGMA user_version = {}", _model->version()));
    for (const auto& s : sql) {
        rc = _impl->exec(s);
        if (rc != SQLITE_OK) return fail(rc);
    }
    rc = _impl->exec("COMMIT");
    if (rc != SQLITE_OK) return fail(rc);
    return std::nullopt;
}

std::optional<NSError> NSPersistentStoreCoordinator::loadCache() {
    _version = 1;
    for (const auto& e : _model->entities()) {
        auto& table = _tables[static_cast<std::size_t>(e->index())];
        table = detail::EntityTable{};
        table.layout = rowLayout(*e);
        table.rows.resize(1);
        std::string select = "SELECT Z_PK";
        for (int s = 0; s < e->slotCount(); ++s) select += ", " + sqlName(e->slotName(s));
        select += " FROM " + sqlName(e->name());
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(_impl->db, select.c_str(), -1, &st, nullptr);
        if (rc != SQLITE_OK) return sqliteError(_impl->db, rc, NSPersistentStoreOpenError, "Cannot read the store");
        std::int64_t maxPk = 0;
        // One row's values, reused from row to row.
        std::vector<NSPropertyValue> values(static_cast<std::size_t>(e->slotCount()));
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::int64_t pk = sqlite3_column_int64(st, 0);
            if (pk <= 0 || pk > kMaxPrimaryKey) {
                sqlite3_finalize(st);
                return NSError::make(NSCocoaErrorDomain, NSPersistentStoreInvalidTypeError,
                                     {{NSLocalizedDescriptionKey, "The store file holds an invalid row key"}});
            }
            for (int s = 0; s < e->slotCount(); ++s) {
                int col = s + 1;
                int type = sqlite3_column_type(st, col);
                auto& v = values[static_cast<std::size_t>(s)];
                if (type == SQLITE_NULL) {
                    v = std::monostate{};
                    continue;
                }
                if (auto* a = e->attributeForSlot(s)) {
                    switch (columnKind(a->type)) {
                        case ColumnKind::Integer:
                            v = static_cast<std::int64_t>(sqlite3_column_int64(st, col));
                            break;
                        case ColumnKind::Real:
                            v = sqlite3_column_double(st, col);
                            break;
                        case ColumnKind::Text: {
                            auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
                            std::string_view text(t, static_cast<std::size_t>(sqlite3_column_bytes(st, col)));
                            if (auto* held = std::get_if<std::string>(&v))
                                held->assign(text);
                            else
                                v.emplace<std::string>(text);
                            break;
                        }
                    }
                } else {
                    auto* r = e->relationshipForSlot(s);
                    std::int64_t target = sqlite3_column_int64(st, col);
                    v = NSManagedObjectID(r->destination, target);
                    table.reverse[s][target].push_back(pk);
                }
            }
            auto* row = table.pack(values.data(), values.size(), 1);
            if (static_cast<std::size_t>(pk) >= table.rows.size()) table.rows.resize(static_cast<std::size_t>(pk) + 1);
            table.rows[static_cast<std::size_t>(pk)] = row;
            ++table.count;
            maxPk = std::max(maxPk, pk);
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) return sqliteError(_impl->db, rc, NSPersistentStoreOpenError, "Cannot read the store");
        _nextPk[static_cast<std::size_t>(e->index())]->store(maxPk + 1);
    }
    for (std::size_t j = 0; j < _model->joins().size(); ++j) {
        auto& join = _joins[j];
        join = detail::JoinTable{};
        std::string select =
            "SELECT Z_LEFT, Z_RIGHT FROM " + sqlName(_model->joins()[j].tableName) + " ORDER BY Z_LEFT, Z_RIGHT";
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(_impl->db, select.c_str(), -1, &st, nullptr);
        if (rc != SQLITE_OK) return sqliteError(_impl->db, rc, NSPersistentStoreOpenError, "Cannot read the store");
        std::vector<std::uint64_t> leftToRight, rightToLeft;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            auto l = sqlite3_column_int64(st, 0), r = sqlite3_column_int64(st, 1);
            if (l <= 0 || l > kMaxPrimaryKey || r <= 0 || r > kMaxPrimaryKey) {
                sqlite3_finalize(st);
                return NSError::make(NSCocoaErrorDomain, NSPersistentStoreInvalidTypeError,
                                     {{NSLocalizedDescriptionKey, "The store file holds an invalid row key"}});
            }
            leftToRight.push_back(detail::JoinSide::pair(l, r));
            rightToLeft.push_back(detail::JoinSide::pair(r, l));
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) return sqliteError(_impl->db, rc, NSPersistentStoreOpenError, "Cannot read the store");
        std::sort(rightToLeft.begin(), rightToLeft.end());
        join.leftToRight.apply(leftToRight, {});
        join.rightToLeft.apply(rightToLeft, {});
    }
    return std::nullopt;
}

const detail::EntityTable& NSPersistentStoreCoordinator::table(const NSEntityDescription& entity) const {
    return _tables[static_cast<std::size_t>(entity.index())];
}

detail::StoredRow NSPersistentStoreCoordinator::row(const NSManagedObjectID& id) const {
    if (!id.entity()) return {};
    return table(*id.entity()).row(id.primaryKey());
}

std::int64_t NSPersistentStoreCoordinator::allocatePrimaryKey(const NSEntityDescription& entity) {
    return _nextPk[static_cast<std::size_t>(entity.index())]->fetch_add(1);
}

namespace {

int bindValue(sqlite3_stmt* st, int index, const NSEntityDescription& e, int slot, const NSPropertyValue& v) {
    if (isNil(v)) return sqlite3_bind_null(st, index);
    if (auto* a = e.attributeForSlot(slot)) {
        switch (columnKind(a->type)) {
            case ColumnKind::Integer:
                if (auto* i = std::get_if<std::int64_t>(&v)) return sqlite3_bind_int64(st, index, *i);
                if (auto* d = std::get_if<double>(&v)) return sqlite3_bind_int64(st, index, integerOfReal(*d));
                break;
            case ColumnKind::Real:
                if (auto n = numberValue(v)) return sqlite3_bind_double(st, index, *n);
                break;
            case ColumnKind::Text:
                if (auto* s = std::get_if<std::string>(&v))
                    return sqlite3_bind_text(st, index, s->data(), static_cast<int>(s->size()), SQLITE_STATIC);
                break;
        }
        return sqlite3_bind_null(st, index);
    }
    if (auto* id = std::get_if<NSManagedObjectID>(&v)) return sqlite3_bind_int64(st, index, id->primaryKey());
    return sqlite3_bind_null(st, index);
}

void unsortedErase(std::vector<std::int64_t>& v, std::int64_t x) {
    auto it = std::find(v.begin(), v.end(), x);
    if (it != v.end()) {
        *it = v.back();
        v.pop_back();
    }
}

}  // namespace

std::optional<NSError> NSPersistentStoreCoordinator::commit(detail::ChangeSet& changes,
                                                            detail::ObjectsChanged* applied) {
    std::lock_guard w(_writeMutex);
    if (!_impl->db)
        return NSError::make(NSCocoaErrorDomain, NSPersistentStoreNotOpenError,
                             {{NSLocalizedDescriptionKey, "The store is not open"}});
    if (changes.empty()) return std::nullopt;
    auto& db = _impl->db;
    int rc = _impl->exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return sqliteError(db, rc, NSPersistentStoreSaveError, "Cannot save");
    // Inserted rows, packed as they are written; their values are freed then,
    // so that a large import never holds its rows twice.
    std::vector<std::uint64_t*> packed(changes.changes.size(), nullptr);
    auto fail = [&](int code) {
        auto err = sqliteError(db, code, NSPersistentStoreSaveError, "Cannot save");
        if (!sqlite3_get_autocommit(db)) _impl->exec("ROLLBACK");
        // Nothing was written: the values go back to the change set.
        for (std::size_t i = 0; i < packed.size(); ++i) {
            if (!packed[i]) continue;
            auto& t = _tables[static_cast<std::size_t>(changes.changes[i].id.entity()->index())];
            detail::StoredRow(packed[i], &t.layout).decode(changes.changes[i].values);
            t.release(packed[i]);
        }
        return err;
    };
    auto run = [&](sqlite3_stmt* st) {
        int r = sqlite3_step(st);
        sqlite3_reset(st);
        return r == SQLITE_DONE ? SQLITE_OK : r;
    };
    // Rows deleted by another save meanwhile are not written again.
    auto rowExists = [&](const NSManagedObjectID& id) {
        std::shared_lock c(_cacheMutex);
        return static_cast<bool>(row(id));
    };

    std::vector<std::string> insertSql(_model->entities().size());
    std::vector<sqlite3_stmt*> insertStatements(_model->entities().size(), nullptr);
    // Relationships to objects that are deleted here or exist nowhere are
    // nullified, as deleting an object does; the file's foreign keys would
    // otherwise refuse the whole save.
    {
        std::unordered_set<NSManagedObjectID> deletedHere(changes.deleted.begin(), changes.deleted.end());
        std::unordered_set<NSManagedObjectID> insertedHere;
        bool insertedKnown = false;
        auto exists = [&](const NSManagedObjectID& id) {
            if (deletedHere.count(id)) return false;
            if (rowExists(id)) return true;
            if (!insertedKnown) {
                insertedHere.reserve(changes.changes.size());
                for (const auto& ch : changes.changes)
                    if (ch.inserted) insertedHere.insert(ch.id);
                insertedKnown = true;
            }
            return insertedHere.count(id) > 0;
        };
        for (auto& ch : changes.changes) {
            const auto& e = *ch.id.entity();
            for (std::size_t i = 0; i < ch.values.size(); ++i) {
                int slot = ch.inserted ? static_cast<int>(i) : ch.slots[i];
                if (!e.relationshipForSlot(slot)) continue;
                if (auto* target = std::get_if<NSManagedObjectID>(&ch.values[i]); target && !exists(*target))
                    ch.values[i] = NSPropertyValue{};
            }
        }
        const auto& joins = _model->joins();
        std::erase_if(changes.joins, [&](const detail::JoinChange& j) {
            if (!j.add) return false;
            const auto& desc = joins[static_cast<std::size_t>(j.join)];
            return !exists(NSManagedObjectID(desc.right->destination, j.left)) ||
                   !exists(NSManagedObjectID(desc.left->destination, j.right));
        });
    }

    auto isAbandoned = [&] { return changes.abandoned && changes.abandoned->load(std::memory_order_relaxed); };
    for (std::size_t changeIndex = 0; changeIndex < changes.changes.size(); ++changeIndex) {
        if (isAbandoned()) return fail(SQLITE_INTERRUPT);
        auto& ch = changes.changes[changeIndex];
        const auto& e = *ch.id.entity();
        std::string updateSql;
        const std::string* sqlText = &updateSql;
        if (ch.inserted) {
            auto& sql = insertSql[static_cast<std::size_t>(e.index())];
            if (sql.empty()) {
                sql = "INSERT INTO " + sqlName(e.name()) + " (Z_PK";
                std::string marks = "?";
                for (int s = 0; s < e.slotCount(); ++s) {
                    sql += ", " + sqlName(e.slotName(s));
                    marks += ", ?";
                }
                sql += ") VALUES (" + marks + ")";
            }
            sqlText = &sql;
        } else {
            auto& sql = updateSql;
            if (ch.slots.empty() || !rowExists(ch.id)) continue;
            sql = "UPDATE " + sqlName(e.name()) + " SET ";
            for (std::size_t i = 0; i < ch.slots.size(); ++i)
                sql += (i ? ", " : "") + sqlName(e.slotName(ch.slots[i])) + " = ?";
            sql += " WHERE Z_PK = ?";
        }
        sqlite3_stmt* st = nullptr;
        if (ch.inserted) {
            auto& cached = insertStatements[static_cast<std::size_t>(e.index())];
            if (!cached) cached = _impl->statement(*sqlText);
            st = cached;
        } else {
            st = _impl->statement(*sqlText);
        }
        if (!st) return fail(sqlite3_errcode(db));
        int index = 1;
        if (ch.inserted) {
            sqlite3_bind_int64(st, index++, ch.id.primaryKey());
            for (std::size_t i = 0; i < ch.values.size(); ++i)
                bindValue(st, index++, e, static_cast<int>(i), ch.values[i]);
        }
        for (std::size_t i = 0; i < ch.slots.size(); ++i) bindValue(st, index++, e, ch.slots[i], ch.values[i]);
        if (!ch.inserted) sqlite3_bind_int64(st, index++, ch.id.primaryKey());
        rc = run(st);
        if (rc != SQLITE_OK) return fail(rc);
        if (ch.inserted) {
            packed[changeIndex] =
                _tables[static_cast<std::size_t>(e.index())].pack(ch.values.data(), ch.values.size(), 0);
            std::vector<NSPropertyValue>().swap(ch.values);
        }
    }
    for (const auto& id : changes.deleted) {
        if (!rowExists(id)) continue;
        sqlite3_stmt* st = _impl->statement("DELETE FROM " + sqlName(id.entity()->name()) + " WHERE Z_PK = ?");
        if (!st) return fail(sqlite3_errcode(db));
        sqlite3_bind_int64(st, 1, id.primaryKey());
        rc = run(st);
        if (rc != SQLITE_OK) return fail(rc);
    }
    for (const auto& j : changes.joins) {
        const auto& name = _model->joins()[static_cast<std::size_t>(j.join)].tableName;
        sqlite3_stmt* st =
            _impl->statement(j.add ? "INSERT OR IGNORE INTO " + sqlName(name) + " (Z_LEFT, Z_RIGHT) VALUES (?, ?)"
                                   : "DELETE FROM " + sqlName(name) + " WHERE Z_LEFT = ? AND Z_RIGHT = ?");
        if (!st) return fail(sqlite3_errcode(db));
        sqlite3_bind_int64(st, 1, j.left);
        sqlite3_bind_int64(st, 2, j.right);
        rc = run(st);
        if (rc != SQLITE_OK) return fail(rc);
    }
    if (isAbandoned()) return fail(SQLITE_INTERRUPT);
    rc = _impl->exec("COMMIT");
    if (rc != SQLITE_OK) return fail(rc);

    // The file has it; now the cache.
    std::unique_lock c(_cacheMutex);
    const auto version = ++_version;
    detail::ObjectsChanged out;
    std::size_t inserts = 0;
    for (const auto& ch : changes.changes) inserts += ch.inserted;
    out.inserted.reserve(inserts);
    out.updated.reserve(changes.changes.size() - inserts);
    // Keeps the rows-pointing-here index of a to-one slot whose target changes.
    auto repoint = [&](detail::EntityTable& table, std::int64_t pk, int s, const NSManagedObjectID& from,
                       const NSManagedObjectID& to) {
        if (from.entity()) {
            unsortedErase(table.reverse[s][from.primaryKey()], pk);
            out.updated.insert(from);
        }
        if (to.entity()) {
            table.reverse[s][to.primaryKey()].push_back(pk);
            out.updated.insert(to);
        }
    };
    // Join pairs added and removed, by join, each side keyed its own way.
    struct JoinEdits {
        std::vector<std::uint64_t> addLeft, removeLeft, addRight, removeRight;
    };
    std::vector<JoinEdits> joinEdits(_joins.size());
    std::vector<NSPropertyValue> values;
    for (std::size_t changeIndex = 0; changeIndex < changes.changes.size(); ++changeIndex) {
        auto& ch = changes.changes[changeIndex];
        const auto& e = *ch.id.entity();
        auto& table = _tables[static_cast<std::size_t>(e.index())];
        auto pk = ch.id.primaryKey();
        if (ch.inserted) {
            if (static_cast<std::size_t>(pk) >= table.rows.size())
                table.rows.resize(std::max<std::size_t>(static_cast<std::size_t>(pk) + 1, table.rows.size() * 2));
            auto* block = packed[changeIndex];
            block[0] = version;
            detail::StoredRow r(block, &table.layout);
            for (int i = static_cast<int>(e.attributes().size()); i < e.slotCount(); ++i)
                repoint(table, pk, i, {}, r.object(i));
            table.rows[static_cast<std::size_t>(pk)] = block;
            ++table.count;
            out.inserted.insert(ch.id);
        } else {
            auto r = table.row(pk);
            if (!r || ch.slots.empty()) continue;
            r.decode(values);
            for (std::size_t i = 0; i < ch.slots.size(); ++i) {
                const int s = ch.slots[i];
                auto& v = values[static_cast<std::size_t>(s)];
                if (e.relationshipForSlot(s)) {
                    auto* to = std::get_if<NSManagedObjectID>(&ch.values[i]);
                    repoint(table, pk, s, r.object(s), to ? *to : NSManagedObjectID());
                }
                v = ch.values[i];
            }
            table.release(table.rows[static_cast<std::size_t>(pk)]);
            table.rows[static_cast<std::size_t>(pk)] = table.pack(values.data(), values.size(), version);
            out.updated.insert(ch.id);
        }
    }
    for (const auto& id : changes.deleted) {
        const auto& e = *id.entity();
        auto& table = _tables[static_cast<std::size_t>(e.index())];
        auto pk = id.primaryKey();
        auto r = table.row(pk);
        if (!r) continue;
        for (int s = static_cast<int>(e.attributes().size()); s < e.slotCount(); ++s)
            repoint(table, pk, s, r.object(s), {});
        // Relationships pointing at the deleted row are nullified, as the file's foreign keys do.
        for (const auto& other : _model->entities()) {
            for (const auto& rel : other->relationships()) {
                if (rel->isToMany || rel->destination != &e) continue;
                auto& otherTable = _tables[static_cast<std::size_t>(other->index())];
                auto it = otherTable.reverse.find(rel->slot);
                if (it == otherTable.reverse.end()) continue;
                auto refs = it->second.find(pk);
                if (refs == it->second.end()) continue;
                auto sources = refs->second;
                it->second.erase(refs);
                for (auto src : sources) {
                    if (auto* sr = otherTable.rows[static_cast<std::size_t>(src)]) {
                        clearCell(sr, otherTable.layout, rel->slot);
                        sr[0] = version;
                        out.updated.insert(NSManagedObjectID(other.get(), src));
                    }
                }
            }
            for (const auto& rel : other->relationships()) {
                if (!rel->isManyToMany() || !rel->joinIsLeft) continue;
                const auto& join = _joins[static_cast<std::size_t>(rel->joinIndex)];
                auto& edits = joinEdits[static_cast<std::size_t>(rel->joinIndex)];
                auto removeSide = [&](const detail::JoinSide& mine, std::vector<std::uint64_t>& fromMine,
                                      std::vector<std::uint64_t>& fromTheirs, const NSEntityDescription* partner) {
                    for (auto p : mine.members(pk)) {
                        fromMine.push_back(detail::JoinSide::pair(pk, p));
                        fromTheirs.push_back(detail::JoinSide::pair(p, pk));
                        out.updated.insert(NSManagedObjectID(partner, p));
                    }
                };
                if (other.get() == &e)
                    removeSide(join.leftToRight, edits.removeLeft, edits.removeRight, rel->destination);
                if (rel->destination == &e)
                    removeSide(join.rightToLeft, edits.removeRight, edits.removeLeft, other.get());
            }
        }
        table.release(table.rows[static_cast<std::size_t>(pk)]);
        table.rows[static_cast<std::size_t>(pk)] = nullptr;
        --table.count;
        out.deleted.insert(id);
    }
    for (const auto& j : changes.joins) {
        auto& edits = joinEdits[static_cast<std::size_t>(j.join)];
        const auto& desc = _model->joins()[static_cast<std::size_t>(j.join)];
        const NSEntityDescription* leftEntity = desc.right->destination;
        const NSEntityDescription* rightEntity = desc.left->destination;
        if (!table(*leftEntity).row(j.left) || !table(*rightEntity).row(j.right)) continue;
        (j.add ? edits.addLeft : edits.removeLeft).push_back(detail::JoinSide::pair(j.left, j.right));
        (j.add ? edits.addRight : edits.removeRight).push_back(detail::JoinSide::pair(j.right, j.left));
        out.updated.insert(NSManagedObjectID(leftEntity, j.left));
        out.updated.insert(NSManagedObjectID(rightEntity, j.right));
    }
    // Every join change of the save in one pass over each side; what each
    // step no longer needs goes first, since an import's joins are large.
    std::vector<detail::JoinChange>().swap(changes.joins);
    auto applyEdits = [](detail::JoinSide& side, std::vector<std::uint64_t>& added,
                         std::vector<std::uint64_t>& removed) {
        for (auto* list : {&added, &removed}) {
            std::sort(list->begin(), list->end());
            list->erase(std::unique(list->begin(), list->end()), list->end());
        }
        side.apply(added, removed);
        std::vector<std::uint64_t>().swap(added);
        std::vector<std::uint64_t>().swap(removed);
    };
    for (std::size_t j = 0; j < joinEdits.size(); ++j) {
        auto& edits = joinEdits[j];
        applyEdits(_joins[j].leftToRight, edits.addLeft, edits.removeLeft);
        applyEdits(_joins[j].rightToLeft, edits.addRight, edits.removeRight);
    }
    for (auto& t : _tables) t.compactIfSparse();
    for (const auto& id : out.inserted) out.updated.erase(id);
    for (const auto& id : out.deleted) out.updated.erase(id);
    if (applied) *applied = std::move(out);
    return std::nullopt;
}

namespace {
// What a node-based map of key -> vector of keys takes: buckets, nodes, vectors.
std::size_t mapBytes(const std::unordered_map<std::int64_t, std::vector<std::int64_t>>& m) {
    std::size_t bytes = m.bucket_count() * sizeof(void*) + m.size() * 48;
    for (const auto& [_, v] : m)
        if (v.capacity()) bytes += malloc_usable_size(const_cast<std::int64_t*>(v.data())) + 8;
    return bytes;
}
}  // namespace

NSPersistentStoreCoordinator::CacheFootprint NSPersistentStoreCoordinator::cacheFootprint() const {
    std::lock_guard w(_writeMutex);
    std::shared_lock c(_cacheMutex);
    CacheFootprint f;
    for (const auto& t : _tables) {
        f.rows += t.count;
        f.rowTable += t.rows.capacity() * sizeof(t.rows[0]);
        std::size_t live = 0;
        for (const auto* r : t.rows) {
            if (!r) continue;
            const auto words = detail::rowWords(r, t.layout);
            live += words * 8;
            f.headers += t.layout.cellsAt() * 8;
            f.cells += t.layout.kinds.size() * 8;
            f.texts += (words - t.layout.tailAt()) * 8;
        }
        f.allocator += t.arena.reservedBytes() - live;
        for (const auto& [_, m] : t.reverse) f.reverse += mapBytes(m);
    }
    for (const auto& j : _joins)
        f.joins += (j.leftToRight.pairs().capacity() + j.rightToLeft.pairs().capacity()) * sizeof(std::uint64_t);
    return f;
}
