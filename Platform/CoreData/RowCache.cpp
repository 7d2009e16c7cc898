/*
 * Keeps every entity's committed rows in memory, mirroring the file: load fills the tables at
 * open, and once a save is in the file, insert, update and remove apply its changes and report the
 * objects they touched into an ObjectsChanged. Each EntityTable packs its rows into its own arena,
 * finds them by primary key, and keeps, per to-one slot, a reverse map from a target's key to the
 * keys of the rows pointing at it. repoint keeps that map in step whenever a to-one target
 * changes, and nullifyReferencesTo uses it to clear pointers to a removed row. Replaced and
 * removed rows leave holes that compactIfSparse reclaims.
 */
#include "RowCache.h"

#include <malloc.h>

#include <algorithm>

namespace detail {

void EntityTable::compactIfSparse() {
    // Compacts only when the dead words reach half a slab (65,536 words) and at least half of
    // usedWords: with 70,000 dead, 120,000 used passes (140,000 ≥ 120,000) but 150,000 used does
    // not.
    if (arena.deadWords() < RowArena::kSlabWords / 2 || arena.deadWords() * 2 < arena.usedWords()) return;
    RowArena fresh;
    // Rewrites each pointer in rows in place, so any StoredRow taken before compaction points into
    // the old slabs.
    for (auto& block : rows) {
        if (!block) continue;
        const auto words = rowWords(block, layout);
        auto* moved = fresh.allocate(words);
        std::copy(block, block + words, moved);
        block = moved;
    }
    // After the swap, fresh holds the old slabs and is destroyed on return.
    arena.swap(fresh);
}

// Sizes the table vector to the entity count, indexed by entity index; clear then builds each
// layout.
RowCache::RowCache(const NSManagedObjectModel& model) : _model(&model), _tables(model.entities().size()) { clear(); }

void RowCache::clear() {
    for (const auto& e : _model->entities()) {
        auto& t = table(*e);
        t = EntityTable{};
        t.layout = RowLayout::of(*e);
        // Slot 0 stays null: row() rejects keys below 1.
        t.rows.resize(1);
    }
}

void RowCache::load(const NSEntityDescription& entity, std::int64_t pk, const std::vector<NSPropertyValue>& values) {
    auto& t = table(entity);
    // Slots past the attributes are the relationship slots; only those holding an object identity
    // enter the reverse map. values must have at least slotCount entries.
    for (int s = static_cast<int>(entity.attributes().size()); s < entity.slotCount(); ++s)
        if (auto* target = std::get_if<NSManagedObjectID>(&values[static_cast<std::size_t>(s)]))
            t.reverse[s][target->primaryKey()].push_back(pk);
    // Rows read from the file all carry version 1.
    auto* block = t.pack(values.data(), values.size(), 1);
    // Grows to exactly pk + 1 here, unlike insert, which doubles.
    if (static_cast<std::size_t>(pk) >= t.rows.size()) t.rows.resize(static_cast<std::size_t>(pk) + 1);
    t.rows[static_cast<std::size_t>(pk)] = block;
    ++t.count;
}

namespace {
// Removes the first match by moving the last element into its place, so the order of the list is
// not kept.
void unsortedErase(std::vector<std::int64_t>& v, std::int64_t x) {
    auto it = std::find(v.begin(), v.end(), x);
    if (it != v.end()) {
        *it = v.back();
        v.pop_back();
    }
}
}  // namespace

// An identity without an entity stands for nil; each end that gains or loses a pointer is reported
// as updated.
void RowCache::repoint(EntityTable& t, std::int64_t pk, int slot, const NSManagedObjectID& from,
                       const NSManagedObjectID& to, ObjectsChanged& out) {
    if (from.entity()) {
        unsortedErase(t.reverse[slot][from.primaryKey()], pk);
        out.updated.insert(from);
    }
    if (to.entity()) {
        t.reverse[slot][to.primaryKey()].push_back(pk);
        out.updated.insert(to);
    }
}

// The caller has already packed block with this layout; only its version word is set here.
void RowCache::insert(const NSManagedObjectID& id, std::uint64_t* block, std::uint64_t version, ObjectsChanged& out) {
    const auto& e = *id.entity();
    auto& t = table(e);
    const auto pk = static_cast<std::size_t>(id.primaryKey());
    // Doubles the table when a key passes its end: size 8 and key 8 grow it to 16.
    if (pk >= t.rows.size()) t.rows.resize(std::max(pk + 1, t.rows.size() * 2));
    block[0] = version;
    StoredRow r(block, &t.layout);
    for (int s = static_cast<int>(e.attributes().size()); s < e.slotCount(); ++s)
        repoint(t, id.primaryKey(), s, {}, r.object(s), out);
    t.rows[pk] = block;
    ++t.count;
    out.inserted.insert(id);
}

void RowCache::update(const ObjectChange& change, std::uint64_t version, std::vector<NSPropertyValue>& scratch,
                      ObjectsChanged& out) {
    const auto& e = *change.id.entity();
    auto& t = table(e);
    const auto pk = change.id.primaryKey();
    auto r = t.row(pk);
    // An unknown row or an empty change leaves everything untouched and reports nothing.
    if (!r || change.slots.empty()) return;
    r.decode(scratch);
    for (std::size_t i = 0; i < change.slots.size(); ++i) {
        const int s = change.slots[i];
        // A relationship slot whose new value is not an identity is repointed to nil.
        if (e.relationshipForSlot(s)) {
            auto* to = std::get_if<NSManagedObjectID>(&change.values[i]);
            repoint(t, pk, s, r.object(s), to ? *to : NSManagedObjectID(), out);
        }
        scratch[static_cast<std::size_t>(s)] = change.values[i];
    }
    // The whole row is repacked, since a text may change length; the old block stays in the arena
    // as a hole counted by release.
    t.release(t.rows[static_cast<std::size_t>(pk)]);
    t.rows[static_cast<std::size_t>(pk)] = t.pack(scratch.data(), scratch.size(), version);
    out.updated.insert(change.id);
}

bool RowCache::remove(const NSManagedObjectID& id, std::uint64_t version, ObjectsChanged& out) {
    const auto& e = *id.entity();
    auto& t = table(e);
    const auto pk = id.primaryKey();
    auto r = t.row(pk);
    if (!r) return false;
    // Outgoing pointers are unindexed before the incoming ones are cleared and the block released.
    for (int s = static_cast<int>(e.attributes().size()); s < e.slotCount(); ++s)
        repoint(t, pk, s, r.object(s), {}, out);
    nullifyReferencesTo(id, version, out);
    t.release(t.rows[static_cast<std::size_t>(pk)]);
    t.rows[static_cast<std::size_t>(pk)] = nullptr;
    --t.count;
    out.deleted.insert(id);
    return true;
}

void RowCache::nullifyReferencesTo(const NSManagedObjectID& id, std::uint64_t version, ObjectsChanged& out) {
    for (const auto& other : _model->entities()) {
        auto& otherTable = table(*other);
        for (const auto& rel : other->relationships()) {
            // Only to-one relationships into the removed row's entity can hold its key.
            if (rel->isToMany || rel->destination != id.entity()) continue;
            auto it = otherTable.reverse.find(rel->slot);
            if (it == otherTable.reverse.end()) continue;
            auto refs = it->second.find(id.primaryKey());
            if (refs == it->second.end()) continue;
            // The list is moved out and its entry erased before the sources are cleared, so none
            // is visited twice.
            auto sources = std::move(refs->second);
            it->second.erase(refs);
            for (auto src : sources) {
                if (auto* block = otherTable.rows[static_cast<std::size_t>(src)]) {
                    // Clears the cell in place without repacking and stamps the new version in
                    // word 0.
                    clearCell(block, otherTable.layout, rel->slot);
                    block[0] = version;
                    out.updated.insert(NSManagedObjectID(other.get(), src));
                }
            }
        }
    }
}

void RowCache::compactIfSparse() {
    for (auto& t : _tables) t.compactIfSparse();
}

namespace {
// What a node-based map of key -> vector of keys takes: buckets, nodes, vectors.
std::size_t reverseMapBytes(const std::unordered_map<std::int64_t, std::vector<std::int64_t>>& m) {
    // Buckets count a pointer each and nodes a fixed size each; vector buffers are measured with
    // malloc_usable_size.
    std::size_t bytes = m.bucket_count() * sizeof(void*) + m.size() * 48;
    for (const auto& [_, v] : m)
        if (v.capacity()) bytes += malloc_usable_size(const_cast<std::int64_t*>(v.data())) + 8;
    return bytes;
}
}  // namespace

void RowCache::addFootprint(CacheFootprint& f) const {
    for (const auto& t : _tables) {
        f.rows += t.count;
        f.rowTable += t.rows.capacity() * sizeof(t.rows[0]);
        std::size_t live = 0;
        for (const auto* r : t.rows) {
            if (!r) continue;
            const auto words = rowWords(r, t.layout);
            live += words * 8;
            f.headers += t.layout.cellsAt() * 8;
            f.cells += t.layout.kinds.size() * 8;
            // Texts are whatever a row has past its cells.
            f.texts += (words - t.layout.tailAt()) * 8;
        }
        // Slab space not held by live rows, holes included.
        f.allocator += t.arena.reservedBytes() - live;
        for (const auto& [_, m] : t.reverse) f.reverse += reverseMapBytes(m);
    }
}

}  // namespace detail
