#pragma once
// Plain data the store and the contexts hand each other.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "NSPropertyValue.h"

class NSEntityDescription;

namespace detail {

enum class CellKind : std::uint8_t { Integer, Real, Text, Object };

// How the cache packs an entity's rows: each row is one block of 64-bit
// words: its version, a bitmap of nil slots, a cell per slot (an integer, a
// real, a related row's key, or where a text lies in the tail), then the
// texts' bytes. A text cell holds the text's offset in the tail (low half)
// and its length (high half): a row never exceeds SQLite's 1 GB row limit.
struct RowLayout {
    std::vector<CellKind> kinds;
    std::vector<const NSEntityDescription*> destinations;  // per slot: a to-one's entity, else null
    std::size_t bitmapWords = 0;
    std::size_t cellsAt() const { return 1 + bitmapWords; }
    std::size_t tailAt() const { return cellsAt() + kinds.size(); }
};

// A row of the cache as readers see it; valid while the cache lock is held.
class StoredRow {
public:
    StoredRow() = default;
    StoredRow(const std::uint64_t* block, const RowLayout* layout) : _block(block), _layout(layout) {}
    explicit operator bool() const { return _block != nullptr; }
    std::uint64_t version() const { return _block[0]; }
    std::size_t slotCount() const { return _layout->kinds.size(); }
    CellKind kind(int slot) const { return _layout->kinds[static_cast<std::size_t>(slot)]; }
    bool isNil(int slot) const {
        auto s = static_cast<std::size_t>(slot);
        return (_block[1 + s / 64] >> (s % 64)) & 1;
    }
    // An integer cell, or the key of the row a to-one points at (0 when nil).
    std::int64_t integer(int slot) const { return static_cast<std::int64_t>(cell(slot)); }
    double real(int slot) const;
    std::string_view text(int slot) const;
    // The object a to-one slot points at, or an invalid identity.
    NSManagedObjectID object(int slot) const;
    NSPropertyValue value(int slot) const;
    // Sets `into` to a slot's value, reusing its text buffer.
    void read(int slot, NSPropertyValue& into) const;
    void decode(std::vector<NSPropertyValue>& out) const;

private:
    std::uint64_t cell(int slot) const { return _block[_layout->cellsAt() + static_cast<std::size_t>(slot)]; }
    const std::uint64_t* _block = nullptr;
    const RowLayout* _layout = nullptr;
};

// Packing values in slot order (missing ones nil) as the file keeps them: each
// one converted to its column's kind, a value the column cannot hold as nil.
// The words a row of these values takes, and the packing into that many.
std::size_t packedWords(const RowLayout& layout, const NSPropertyValue* values, std::size_t count);
void packRow(const RowLayout& layout, const NSPropertyValue* values, std::size_t count, std::uint64_t version,
             std::uint64_t* into);
// The words a packed row takes.
std::size_t rowWords(const std::uint64_t* block, const RowLayout& layout);

// Where a table's rows live: large slabs of their own, cut in turn. The rows
// stay apart from the short-lived allocations around a save, so that what
// those free can go back to the system. A replaced or deleted row leaves a
// hole until the table is compacted.
class RowArena {
public:
    RowArena() = default;
    RowArena(RowArena&& o) noexcept { swap(o); }
    RowArena& operator=(RowArena&& o) noexcept {
        RowArena gone;
        gone.swap(o);
        swap(gone);
        return *this;
    }
    ~RowArena();
    std::uint64_t* allocate(std::size_t words);
    void release(std::size_t words) { _dead += words; }
    std::size_t usedWords() const { return _used; }
    std::size_t deadWords() const { return _dead; }
    std::size_t reservedBytes() const;
    void swap(RowArena& o) noexcept {
        _slabs.swap(o._slabs);
        std::swap(_free, o._free);
        std::swap(_used, o._used);
        std::swap(_dead, o._dead);
    }

private:
    struct Slab {
        std::uint64_t* words = nullptr;
        std::size_t size = 0;
    };
    std::vector<Slab> _slabs;
    std::size_t _free = 0;  // words left at the end of the last slab
    std::size_t _used = 0, _dead = 0;
};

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

// One direction of a many-to-many join: each (key, member) pair is one
// 64-bit word, the key in its high half, kept sorted; a key's members are one
// run. Keys stay far below 2^32: the store refuses files with larger ones.
class JoinSide {
public:
    class Members {
    public:
        class iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = std::int64_t;
            using difference_type = std::ptrdiff_t;
            using pointer = const std::int64_t*;
            using reference = std::int64_t;
            iterator() = default;
            explicit iterator(const std::uint64_t* at) : _at(at) {}
            std::int64_t operator*() const { return static_cast<std::int64_t>(*_at & 0xFFFFFFFFu); }
            iterator& operator++() {
                ++_at;
                return *this;
            }
            iterator operator++(int) {
                auto was = *this;
                ++_at;
                return was;
            }
            bool operator==(const iterator&) const = default;

        private:
            const std::uint64_t* _at = nullptr;
        };
        Members(const std::uint64_t* first, const std::uint64_t* last) : _first(first), _last(last) {}
        iterator begin() const { return iterator(_first); }
        iterator end() const { return iterator(_last); }
        bool empty() const { return _first == _last; }
        std::size_t size() const { return static_cast<std::size_t>(_last - _first); }

    private:
        const std::uint64_t *_first, *_last;
    };
    static std::uint64_t pair(std::int64_t key, std::int64_t member) {
        return (static_cast<std::uint64_t>(key) << 32) | static_cast<std::uint32_t>(member);
    }
    static std::int64_t keyOf(std::uint64_t pair) { return static_cast<std::int64_t>(pair >> 32); }
    // A key's members, ascending.
    Members members(std::int64_t key) const;
    // The pairs become (pairs - removed) + added; both sorted, without repeats.
    void apply(const std::vector<std::uint64_t>& added, const std::vector<std::uint64_t>& removed);
    const std::vector<std::uint64_t>& pairs() const { return _pairs; }

private:
    std::vector<std::uint64_t> _pairs;
};

struct JoinTable {
    JoinSide leftToRight, rightToLeft;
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
