#pragma once
// The store: one SQLite file in WAL mode with a table per entity
// (detail::SQLiteStore), plus an in-memory copy of its committed contents
// that contexts read through: the rows (detail::RowCache) and the
// many-to-many joins (detail::JoinIndex). Commits are single SQLite
// transactions; the copy changes only after a commit succeeded, so it always
// equals the file.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "JoinIndex.h"
#include "NSManagedObjectModel.h"
#include "RowCache.h"
#include "SQLiteStore.h"
#include "StoreTypes.h"

struct NSError;

inline constexpr long NSPersistentStoreIncompatibleVersionHashError = 134100;
inline constexpr long NSPersistentStoreOpenError = 134080;
inline constexpr long NSPersistentStoreSaveError = 134030;
inline constexpr long NSPersistentStoreInvalidTypeError = 134000;
inline constexpr long NSPersistentStoreNotOpenError = 134070;
inline constexpr long NSManagedObjectValidationError = 1550;
// The number written to PRAGMA application_id: a file without it is not ours.
inline constexpr int kPlovixStoreApplicationId = 0x504C5658;  // "PLVX"

class NSPersistentStoreCoordinator : public std::enable_shared_from_this<NSPersistentStoreCoordinator> {
public:
    explicit NSPersistentStoreCoordinator(std::shared_ptr<const NSManagedObjectModel> model);
    ~NSPersistentStoreCoordinator();
    NSPersistentStoreCoordinator(const NSPersistentStoreCoordinator&) = delete;
    NSPersistentStoreCoordinator& operator=(const NSPersistentStoreCoordinator&) = delete;

    // Opens the store file, creating it when missing, and adds the tables and
    // columns an older file lacks. A file that is not a store of ours, is
    // corrupt or comes from a newer model gives an error and is left untouched.
    [[nodiscard]] bool addSQLiteStoreAtPath(const std::string& path, std::optional<NSError>* error);
    bool hasStore() const;
    const std::string& storePath() const { return _path; }
    // Closes the file (checkpointing the log); the coordinator then answers nothing.
    void close();

    const NSManagedObjectModel& managedObjectModel() const { return *_model; }
    // Caps the file at this many pages, as a full disk would.
    void setMaximumPageCount(long long pages);

    // ---- for contexts ----
    // Guards the row cache: shared while reading, exclusive while committing.
    std::shared_mutex& cacheMutex() const { return _cacheMutex; }
    const detail::EntityTable& table(const NSEntityDescription& entity) const { return _cache.table(entity); }
    const detail::JoinTable& join(int index) const { return _joins.join(index); }
    detail::StoredRow row(const NSManagedObjectID& id) const { return _cache.row(id); }
    // Counts the commits that changed the cache; read under the cache lock.
    std::uint64_t version() const { return _version; }
    std::int64_t allocatePrimaryKey(const NSEntityDescription& entity);
    // Writes a change set in one transaction. On success the cache is updated
    // and `applied` tells which objects changed (and the new row versions).
    // The change set's inserted values and join changes are used up: on
    // success it holds neither, on failure it gets the values back.
    [[nodiscard]] std::optional<NSError> commit(detail::ChangeSet& changes, detail::ObjectsChanged* applied);

    using CacheFootprint = detail::CacheFootprint;
    CacheFootprint cacheFootprint() const;

private:
    // New rows packed into the cache's slabs as the save writes them, by
    // change; not in the cache until the file has them.
    using PackedInserts = std::vector<std::uint64_t*>;

    std::optional<NSError> loadFromFile();
    // A save's steps.
    void dropDanglingReferences(detail::ChangeSet& changes) const;
    std::optional<NSError> writeToFile(detail::ChangeSet& changes, PackedInserts& packed);
    int writeObjects(detail::ChangeSet& changes, PackedInserts& packed);
    int writeDeletions(const detail::ChangeSet& changes);
    int writeJoins(const detail::ChangeSet& changes);
    std::optional<NSError> failSave(int rc, detail::ChangeSet& changes, PackedInserts& packed);
    detail::ObjectsChanged applyToCache(detail::ChangeSet& changes, const PackedInserts& packed);
    void applyJoinChanges(detail::ChangeSet& changes, detail::JoinIndex::Edits& edits, detail::ObjectsChanged& out);
    // Whether the cache holds the object's row; for the writer, which alone changes it.
    bool rowExists(const NSManagedObjectID& id) const { return static_cast<bool>(_cache.row(id)); }

    std::shared_ptr<const NSManagedObjectModel> _model;
    std::string _path;
    mutable std::shared_mutex _cacheMutex;
    mutable std::mutex _writeMutex;
    detail::SQLiteStore _file;
    detail::RowCache _cache;
    detail::JoinIndex _joins;
    std::vector<std::unique_ptr<std::atomic<std::int64_t>>> _nextPk;
    std::uint64_t _version = 1;
};
