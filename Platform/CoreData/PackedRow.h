#pragma once
// How the row cache holds a stored row: one packed block of 64-bit words per
// row, laid out from its entity's column kinds, and the slabs the blocks live in.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "NSPropertyValue.h"

class NSEntityDescription;

namespace detail {

enum class CellKind : std::uint8_t { Integer, Real, Text, Object };

// The kind of value a slot holds, in the file as in the cache: integers and
// booleans are integers; floats, doubles and dates reals; a to-one the key
// of the row it points at.
CellKind cellKindOf(const NSEntityDescription& entity, int slot);

// The integer a real becomes in an integer column, as the file stores it.
inline std::int64_t integerOfReal(double d) { return static_cast<std::int64_t>(d); }

// Each row is one block of 64-bit words: its version, a bitmap of nil slots,
// a cell per slot (an integer, a real, a related row's key, or where a text
// lies in the tail), then the texts' bytes. A text cell holds the text's
// offset in the tail (low half) and its length (high half): a row never
// exceeds SQLite's 1 GB row limit.
struct RowLayout {
    std::vector<CellKind> kinds;
    std::vector<const NSEntityDescription*> destinations;  // per slot: a to-one's entity, else null
    std::size_t bitmapWords = 0;
    std::size_t cellsAt() const { return 1 + bitmapWords; }
    std::size_t tailAt() const { return cellsAt() + kinds.size(); }

    static RowLayout of(const NSEntityDescription& entity);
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
// Sets a slot of a packed row to nil.
void clearCell(std::uint64_t* block, const RowLayout& layout, int slot);

// Where a table's rows live: large slabs of their own, cut in turn. The rows
// stay apart from the short-lived allocations around a save, so that what
// those free can go back to the system. A replaced or deleted row leaves a
// hole until the table is compacted.
class RowArena {
public:
    // 1 MB: a catalogue's rows take a few dozen; a small table touches one page.
    static constexpr std::size_t kSlabWords = std::size_t{1} << 17;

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

}  // namespace detail
