#pragma once
// Plain data the store and the contexts hand each other.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "NSPropertyValue.h"
#include "PackedRow.h"
#include "PendingJoins.h"

namespace detail {

inline const NSPropertyValue kNilValue{};

// Where reading a stored row decodes values, so that a text read reuses its buffer.
struct ValueScratch {
    NSPropertyValue text, other;
};

// One object's values as readers see them: a context's own copy or a stored row.
class RowValues {
public:
    RowValues() = default;
    RowValues(const std::vector<NSPropertyValue>* values) : _values(values) {}
    RowValues(StoredRow row) : _row(row) {}
    explicit operator bool() const { return _values || _row; }
    const std::vector<NSPropertyValue>* values() const { return _values; }
    const StoredRow& stored() const { return _row; }
    // A slot's value: a context's in place, a stored row's decoded into
    // `scratch` (valid until the next read through it).
    const NSPropertyValue& at(int slot, ValueScratch& scratch) const {
        if (_values) return (*_values)[static_cast<std::size_t>(slot)];
        if (_row.isNil(slot)) return kNilValue;
        auto& into = _row.kind(slot) == CellKind::Text ? scratch.text : scratch.other;
        _row.read(slot, into);
        return into;
    }
    // The object a to-one slot points at, or an invalid identity.
    NSManagedObjectID object(int slot) const {
        if (_values) {
            auto* id = std::get_if<NSManagedObjectID>(&(*_values)[static_cast<std::size_t>(slot)]);
            return id ? *id : NSManagedObjectID();
        }
        return _row.object(slot);
    }
    void copyTo(std::vector<NSPropertyValue>& out) const {
        if (_values)
            out = *_values;
        else
            _row.decode(out);
    }

private:
    const std::vector<NSPropertyValue>* _values = nullptr;
    StoredRow _row;
};

// One object's part of a save: for an insert every value in slot order (no
// slots); for an update the changed slots and their values.
struct ObjectChange {
    NSManagedObjectID id;
    bool inserted = false;
    std::vector<int> slots;
    std::vector<NSPropertyValue> values;
};

struct ChangeSet {
    std::vector<ObjectChange> changes;
    std::vector<NSManagedObjectID> deleted;
    // Many-to-many changes by join (missing joins have none): JoinWords
    // keyed by the left row, sorted by left then right key, one per pair.
    std::vector<std::vector<std::uint64_t>> joins;
    // When set and it turns true, the commit stops and rolls back.
    const std::atomic<bool>* abandoned = nullptr;
    bool empty() const {
        return changes.empty() && deleted.empty() &&
               std::all_of(joins.begin(), joins.end(), [](const auto& words) { return words.empty(); });
    }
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
