#pragma once
// The store's in-memory copy of its committed rows, per entity: the packed
// rows by key, and for each to-one slot the rows pointing at each object.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "NSManagedObjectModel.h"
#include "PackedRow.h"
#include "StoreTypes.h"

namespace detail {

struct EntityTable {
    RowLayout layout;
    RowArena arena;
    // Indexed by primary key: the row's block in the arena, or null.
    std::vector<std::uint64_t*> rows;
    std::size_t count = 0;
    // Per to-one slot: related object's key -> keys of the rows pointing at it.
    std::unordered_map<int, std::unordered_map<std::int64_t, std::vector<std::int64_t>>> reverse;

    StoredRow row(std::int64_t pk) const {
        if (pk <= 0 || static_cast<std::size_t>(pk) >= rows.size()) return {};
        const auto* block = rows[static_cast<std::size_t>(pk)];
        return block ? StoredRow(block, &layout) : StoredRow();
    }
    bool has(std::size_t pk) const { return pk < rows.size() && rows[pk]; }
    // Packs a row into the arena.
    std::uint64_t* pack(const NSPropertyValue* values, std::size_t count, std::uint64_t version) {
        auto* block = arena.allocate(packedWords(layout, values, count));
        packRow(layout, values, count, version, block);
        return block;
    }
    void release(const std::uint64_t* block) { arena.release(rowWords(block, layout)); }
    // Moves the rows to fresh slabs once holes take more room than rows.
    void compactIfSparse();
};

// Bytes the row cache holds, by part (for benchmarks): the table of rows
// by key; in the rows their versions and nil bitmaps, their cells and
// their texts; the rows' slabs beyond those; the to-one and join indexes.
struct CacheFootprint {
    std::size_t rows = 0, rowTable = 0, headers = 0, cells = 0, texts = 0, allocator = 0, reverse = 0, joins = 0;
};

class RowCache {
public:
    explicit RowCache(const NSManagedObjectModel& model);

    const EntityTable& table(const NSEntityDescription& entity) const {
        return _tables[static_cast<std::size_t>(entity.index())];
    }
    EntityTable& table(const NSEntityDescription& entity) { return _tables[static_cast<std::size_t>(entity.index())]; }
    StoredRow row(const NSManagedObjectID& id) const {
        return id.entity() ? table(*id.entity()).row(id.primaryKey()) : StoredRow();
    }

    // Empties every table.
    void clear();
    // A row as the file holds it, its values in slot order.
    void load(const NSEntityDescription& entity, std::int64_t pk, const std::vector<NSPropertyValue>& values);

    // A save's changes, once the file has them; `out` learns which objects
    // they touched, the related ones included.
    // A new row, packed while the save wrote it.
    void insert(const NSManagedObjectID& id, std::uint64_t* block, std::uint64_t version, ObjectsChanged& out);
    // Changed slots of a row; `scratch` holds its values meanwhile.
    void update(const ObjectChange& change, std::uint64_t version, std::vector<NSPropertyValue>& scratch,
                ObjectsChanged& out);
    // A deleted row; the to-ones pointing at it become nil, as the file's
    // foreign keys make them. False when there was no such row.
    bool remove(const NSManagedObjectID& id, std::uint64_t version, ObjectsChanged& out);
    void compactIfSparse();

    // Adds the rows' part of the footprint.
    void addFootprint(CacheFootprint& f) const;

private:
    // Keeps the rows-pointing-here index of a to-one slot whose target changes.
    void repoint(EntityTable& table, std::int64_t pk, int slot, const NSManagedObjectID& from,
                 const NSManagedObjectID& to, ObjectsChanged& out);
    void nullifyReferencesTo(const NSManagedObjectID& id, std::uint64_t version, ObjectsChanged& out);

    const NSManagedObjectModel* _model;
    std::vector<EntityTable> _tables;
};

}  // namespace detail
