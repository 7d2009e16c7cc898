/*
 * Owns the store file, an in-memory cache of its rows and an index of its join pairs, all built
 * from one finished model. Opening a store loads every entity's rows and every join table into
 * memory and sets each entity's next key. A commit holds the write mutex throughout: writeToFile
 * applies the change set in one file transaction and undoes it on any failure, then applyToCache
 * updates the memory copy under the exclusive cache lock and reports which IDs were inserted,
 * updated or deleted. Callers that take both locks take the write mutex first, then the cache
 * mutex.
 */
#include "NSPersistentStoreCoordinator.h"

#include <algorithm>

#include <sqlite3.h>

#include "Foundation/NSError.h"
#include "Foundation/NSLog.h"

using detail::JoinWord;

namespace {

// Finishes the model if it is not yet finished, casting away const, so the coordinator only ever
// keeps a model with its relationships, slots and join tables resolved.
std::shared_ptr<const NSManagedObjectModel> finished(std::shared_ptr<const NSManagedObjectModel> model) {
    if (!model->isFinished()) const_cast<NSManagedObjectModel&>(*model).finish();
    return model;
}

}  // namespace

NSPersistentStoreCoordinator::NSPersistentStoreCoordinator(std::shared_ptr<const NSManagedObjectModel> model)
    : _model(finished(std::move(model))), _file(*_model), _cache(*_model), _joins(*_model) {
    // One key counter per entity, indexed by entity index and starting at 1; each sits behind a
    // pointer, since an atomic cannot be moved inside a vector.
    for (std::size_t i = 0; i < _model->entities().size(); ++i)
        _nextPk.push_back(std::make_unique<std::atomic<std::int64_t>>(1));
}

NSPersistentStoreCoordinator::~NSPersistentStoreCoordinator() { close(); }

bool NSPersistentStoreCoordinator::hasStore() const { return _file.isOpen(); }

void NSPersistentStoreCoordinator::close() {
    // Same lock order as the open and footprint paths: no commit or cache reader runs while the
    // file closes.
    std::lock_guard w(_writeMutex);
    std::unique_lock c(_cacheMutex);
    _file.close();
}

void NSPersistentStoreCoordinator::setMaximumPageCount(long long pages) {
    std::lock_guard w(_writeMutex);
    _file.setMaximumPageCount(pages);
}

bool NSPersistentStoreCoordinator::addSQLiteStoreAtPath(const std::string& path, std::optional<NSError>* error) {
    std::lock_guard w(_writeMutex);
    std::unique_lock c(_cacheMutex);
    auto err = _file.open(path);
    // The rows are loaded only if the open succeeded; a failure in either step leads to the
    // cleanup below.
    if (!err) err = loadFromFile();
    if (err) {
        _file.close();
        // A store that failed to open answers nothing, not part of its file.
        _cache.clear();
        _joins.clear();
        PLog("NSPersistentStoreCoordinator", "Unable to open the store at {}: {}", path, err->localizedDescription());
        if (error) *error = err;
        return false;
    }
    // The path is recorded only on success.
    _path = path;
    return true;
}

std::optional<NSError> NSPersistentStoreCoordinator::loadFromFile() {
    _version = 1;
    _cache.clear();
    for (const auto& e : _model->entities()) {
        std::int64_t maxPk = 0;
        auto err = _file.readRows(*e, [&](std::int64_t pk, const std::vector<NSPropertyValue>& values) {
            _cache.load(*e, pk, values);
            maxPk = std::max(maxPk, pk);
        });
        if (err) return err;
        // The next key is one past the largest key stored: rows 1, 4 and 9 give 10, and an empty
        // table gives 1.
        _nextPk[static_cast<std::size_t>(e->index())]->store(maxPk + 1);
    }
    _joins.clear();
    // One buffer is reused to read each join table, and its contents are moved into the join
    // index.
    std::vector<std::uint64_t> pairs;
    for (int j = 0; j < static_cast<int>(_joins.size()); ++j) {
        if (auto err = _file.readJoin(j, pairs)) return err;
        _joins.load(j, std::move(pairs));
    }
    return std::nullopt;
}

std::int64_t NSPersistentStoreCoordinator::allocatePrimaryKey(const NSEntityDescription& entity) {
    // fetch_add returns the old value without taking any lock, so concurrent callers get distinct
    // keys; a counter at 10 returns 10 and leaves 11.
    return _nextPk[static_cast<std::size_t>(entity.index())]->fetch_add(1);
}

std::optional<NSError> NSPersistentStoreCoordinator::commit(detail::ChangeSet& changes,
                                                            detail::ObjectsChanged* applied) {
    std::lock_guard w(_writeMutex);
    // A closed store fails even an empty save; an open store with nothing to save returns success
    // without touching the file or the version.
    if (!_file.isOpen())
        return NSError::make(NSCocoaErrorDomain, NSPersistentStoreNotOpenError,
                             {{NSLocalizedDescriptionKey, "The store is not open"}});
    if (changes.empty()) return std::nullopt;
    // One entry per change, null until that change's inserted row is packed.
    PackedInserts packed(changes.changes.size(), nullptr);
    if (auto err = writeToFile(changes, packed)) return err;
    auto out = applyToCache(changes, packed);
    if (applied) *applied = std::move(out);
    return std::nullopt;
}

// Relationships to objects that are deleted here or exist nowhere are
// nullified, as deleting an object does; the file's foreign keys would
// otherwise refuse the whole save.
void NSPersistentStoreCoordinator::dropDanglingReferences(detail::ChangeSet& changes) const {
    // The list is copied and sorted only when it is not sorted already, so binary_search can be
    // used on it.
    auto sorted = [](std::vector<NSManagedObjectID> ids) {
        if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
        return ids;
    };
    const auto deletedHere = sorted(changes.deleted);
    std::vector<NSManagedObjectID> insertedHere;
    bool insertedKnown = false;
    // A target deleted in this save counts as missing even if its row exists. Otherwise the cache
    // decides, and only on a miss are this save's inserted IDs collected, once, and searched.
    auto exists = [&](const NSManagedObjectID& id) {
        if (std::binary_search(deletedHere.begin(), deletedHere.end(), id)) return false;
        if (rowExists(id)) return true;
        if (!insertedKnown) {
            for (const auto& ch : changes.changes)
                if (ch.inserted) insertedHere.push_back(ch.id);
            insertedHere = sorted(std::move(insertedHere));
            insertedKnown = true;
        }
        return std::binary_search(insertedHere.begin(), insertedHere.end(), id);
    };
    for (auto& ch : changes.changes) {
        const auto& e = *ch.id.entity();
        for (std::size_t i = 0; i < ch.values.size(); ++i) {
            // An inserted change carries every slot in order, so its index is the slot; an update
            // carries a parallel list of slot numbers.
            const int slot = ch.inserted ? static_cast<int>(i) : ch.slots[i];
            if (!e.relationshipForSlot(slot)) continue;
            // Only to-one slots that hold an ID are checked; a missing target is replaced by an
            // empty value.
            if (auto* target = std::get_if<NSManagedObjectID>(&ch.values[i]); target && !exists(*target))
                ch.values[i] = NSPropertyValue{};
        }
    }
    for (int j = 0; j < static_cast<int>(changes.joins.size()); ++j) {
        // A left row's links come together: it is looked up once.
        std::int64_t lastLeft = 0;
        bool leftExists = false;
        std::erase_if(changes.joins[static_cast<std::size_t>(j)], [&](std::uint64_t w) {
            // Removals are kept as they are; only additions are checked.
            if (!JoinWord::adds(w)) return false;
            if (JoinWord::key(w) != lastLeft) {
                lastLeft = JoinWord::key(w);
                leftExists = exists(NSManagedObjectID(_joins.leftEntity(j), lastLeft));
            }
            // An addition is dropped when either of its ends is missing.
            return !leftExists || !exists(NSManagedObjectID(_joins.rightEntity(j), JoinWord::member(w)));
        });
    }
}

std::optional<NSError> NSPersistentStoreCoordinator::writeToFile(detail::ChangeSet& changes, PackedInserts& packed) {
    int rc = _file.begin();
    if (rc != SQLITE_OK) return _file.error(rc, NSPersistentStoreSaveError, "Cannot save");
    dropDanglingReferences(changes);
    if ((rc = writeObjects(changes, packed)) != SQLITE_OK) return failSave(rc, changes, packed);
    if ((rc = writeDeletions(changes)) != SQLITE_OK) return failSave(rc, changes, packed);
    if ((rc = writeJoins(changes)) != SQLITE_OK) return failSave(rc, changes, packed);
    // Checked after every write but before commit, so an abandoned save rolls back and leaves the
    // file unchanged.
    if (changes.abandoned && changes.abandoned->load(std::memory_order_relaxed))
        return failSave(SQLITE_INTERRUPT, changes, packed);
    if ((rc = _file.commit()) != SQLITE_OK) return failSave(rc, changes, packed);
    return std::nullopt;
}

// Inserted rows are packed as they are written, and their values freed then,
// so that a large import never holds its rows twice.
int NSPersistentStoreCoordinator::writeObjects(detail::ChangeSet& changes, PackedInserts& packed) {
    for (std::size_t i = 0; i < changes.changes.size(); ++i) {
        // Checked before each change, so a large abandoned save stops early.
        if (changes.abandoned && changes.abandoned->load(std::memory_order_relaxed)) return SQLITE_INTERRUPT;
        auto& ch = changes.changes[i];
        const auto& e = *ch.id.entity();
        if (!ch.inserted) {
            // Rows deleted by another save meanwhile are not written again.
            if (ch.slots.empty() || !rowExists(ch.id)) continue;
            if (int rc = _file.update(e, ch.id.primaryKey(), ch.slots, ch.values); rc != SQLITE_OK) return rc;
            continue;
        }
        if (int rc = _file.insert(e, ch.id.primaryKey(), ch.values); rc != SQLITE_OK) return rc;
        // The cache's packed form of the row is made now and kept in packed[i] for applyToCache.
        packed[i] = _cache.table(e).pack(ch.values.data(), ch.values.size(), 0);
        // Swapping with an empty vector frees the capacity, which clear() would keep.
        std::vector<NSPropertyValue>().swap(ch.values);
    }
    return SQLITE_OK;
}

int NSPersistentStoreCoordinator::writeDeletions(const detail::ChangeSet& changes) {
    for (const auto& id : changes.deleted) {
        // Deletions of rows that are already gone are skipped rather than failing the save.
        if (!rowExists(id)) continue;
        if (int rc = _file.remove(*id.entity(), id.primaryKey()); rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

int NSPersistentStoreCoordinator::writeJoins(const detail::ChangeSet& changes) {
    for (std::size_t j = 0; j < changes.joins.size(); ++j)
        for (auto w : changes.joins[j])
            if (int rc = _file.link(static_cast<int>(j), JoinWord::key(w), JoinWord::member(w), JoinWord::adds(w));
                rc != SQLITE_OK)
                return rc;
    return SQLITE_OK;
}

std::optional<NSError> NSPersistentStoreCoordinator::failSave(int rc, detail::ChangeSet& changes,
                                                              PackedInserts& packed) {
    // The error is built before the rollback, so it reports the failing code.
    auto err = _file.error(rc, NSPersistentStoreSaveError, "Cannot save");
    _file.rollback();
    // Nothing was written: the values go back to the change set.
    for (std::size_t i = 0; i < packed.size(); ++i) {
        if (!packed[i]) continue;
        auto& t = _cache.table(*changes.changes[i].id.entity());
        detail::StoredRow(packed[i], &t.layout).decode(changes.changes[i].values);
        t.release(packed[i]);
        packed[i] = nullptr;
    }
    return err;
}

// The file has the save; now the cache, under its exclusive lock.
detail::ObjectsChanged NSPersistentStoreCoordinator::applyToCache(detail::ChangeSet& changes,
                                                                  const PackedInserts& packed) {
    std::unique_lock c(_cacheMutex);
    // One new version per save; every row it touches is stamped with it.
    const auto version = ++_version;
    detail::ObjectsChanged out;
    std::size_t inserts = 0;
    // Counting the inserts lets both result sets be reserved at once.
    for (const auto& ch : changes.changes) inserts += ch.inserted;
    out.inserted.reserve(inserts);
    out.updated.reserve(changes.changes.size() - inserts);
    std::vector<NSPropertyValue> scratch;
    for (std::size_t i = 0; i < changes.changes.size(); ++i) {
        const auto& ch = changes.changes[i];
        // An inserted row takes its packed storage; an update goes through a scratch buffer reused
        // across updates.
        if (ch.inserted)
            _cache.insert(ch.id, packed[i], version, out);
        else
            _cache.update(ch, version, scratch, out);
    }
    detail::JoinIndex::Edits edits(_joins.size());
    for (const auto& id : changes.deleted)
        if (_cache.remove(id, version, out)) _joins.unlinkRow(edits, id, out.updated);
    applyJoinChanges(changes, edits, out);
    _cache.compactIfSparse();
    // New and deleted rows are not reported as changed as well.
    std::erase_if(out.updated,
                  [&](const NSManagedObjectID& id) { return out.inserted.count(id) || out.deleted.count(id); });
    return out;
}

// Every join change of the save in one pass over each side; what each step
// no longer needs goes first, since an import's joins are large. The rows a
// link touches changed too, unless they are new.
void NSPersistentStoreCoordinator::applyJoinChanges(detail::ChangeSet& changes, detail::JoinIndex::Edits& edits,
                                                    detail::ObjectsChanged& out) {
    auto touched = [&](const NSManagedObjectID& id) {
        if (!out.inserted.count(id)) out.updated.insert(id);
    };
    // Deletions were applied just before, so a link whose end was deleted in this save finds no
    // row and is skipped.
    for (int j = 0; j < static_cast<int>(changes.joins.size()); ++j) {
        auto& words = changes.joins[static_cast<std::size_t>(j)];
        // Storage for this join table's edits is reserved up front, sized by its number of change
        // words.
        edits.reserve(j, words.size());
        for (auto w : words) {
            const NSManagedObjectID left(_joins.leftEntity(j), JoinWord::key(w)),
                right(_joins.rightEntity(j), JoinWord::member(w));
            if (!_cache.row(left) || !_cache.row(right)) continue;
            edits.link(j, left.primaryKey(), right.primaryKey(), JoinWord::adds(w));
            touched(left);
            touched(right);
        }
        // Each join table's words are freed as soon as they are read.
        std::vector<std::uint64_t>().swap(words);
    }
    // All queued edits, including those from deletions, are applied in one step.
    _joins.apply(edits);
}

NSPersistentStoreCoordinator::CacheFootprint NSPersistentStoreCoordinator::cacheFootprint() const {
    // Holding the write mutex keeps a commit from running while the footprint is summed; the
    // shared cache lock still lets other readers run.
    std::lock_guard w(_writeMutex);
    std::shared_lock c(_cacheMutex);
    CacheFootprint f;
    _cache.addFootprint(f);
    f.joins = _joins.bytes();
    return f;
}
