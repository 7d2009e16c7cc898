#pragma once
// Plain data the store and the contexts hand each other.
#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "NSPropertyValue.h"

namespace detail {

struct StoreRow {
    std::vector<NSPropertyValue> slots;
    std::uint64_t version = 0;
};

struct EntityTable {
    // Indexed by primary key; null where no row exists.
    std::vector<std::unique_ptr<StoreRow>> rows;
    std::size_t count = 0;
    // Per to-one slot: related object's key -> keys of the rows pointing at it.
    std::unordered_map<int, std::unordered_map<std::int64_t, std::vector<std::int64_t>>> reverse;

    const StoreRow* row(std::int64_t pk) const {
        if (pk <= 0 || static_cast<std::size_t>(pk) >= rows.size()) return nullptr;
        return rows[static_cast<std::size_t>(pk)].get();
    }
};

struct JoinTable {
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> leftToRight, rightToLeft;
};

// One object's part of a save: for an insert every value in slot order (no
// slots); for an update the changed slots and their values.
struct ObjectChange {
    NSManagedObjectID id;
    bool inserted = false;
    std::vector<int> slots;
    std::vector<NSPropertyValue> values;
};

struct JoinChange {
    int join = -1;
    std::int64_t left = 0, right = 0;
    bool add = true;
};

struct ChangeSet {
    std::vector<ObjectChange> changes;
    std::vector<NSManagedObjectID> deleted;
    std::vector<JoinChange> joins;
    // When set and it turns true, the commit stops and rolls back.
    const std::atomic<bool>* abandoned = nullptr;
    bool empty() const { return changes.empty() && deleted.empty() && joins.empty(); }
};

// What changed, by object identity, for merges and controllers.
struct ObjectsChanged {
    std::unordered_set<NSManagedObjectID> inserted, updated, deleted;
    bool empty() const { return inserted.empty() && updated.empty() && deleted.empty(); }
    void add(const ObjectsChanged& o) {
        inserted.insert(o.inserted.begin(), o.inserted.end());
        updated.insert(o.updated.begin(), o.updated.end());
        deleted.insert(o.deleted.begin(), o.deleted.end());
    }
};

}  // namespace detail
