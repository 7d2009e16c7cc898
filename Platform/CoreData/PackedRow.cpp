/*
 * Packs an entity's row into a run of 64-bit words and reads fields from it without unpacking the
 * whole row. Word 0 holds the row version and the words from 1 hold a nil bitmap with one bit per
 * slot; one cell per slot starts at cellsAt(), and the text bytes follow at tailAt().
 * RowLayout::of derives each slot's kind once per entity. packedWords sizes a block before packRow
 * fills it, and rowWords sizes a block that is already packed. RowArena hands out the blocks by
 * bumping a pointer through anonymous mmap slabs, and its destructor unmaps all of them together.
 */
#include "PackedRow.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "NSManagedObjectModel.h"

namespace detail {

// A slot with no attribute is a relationship and stores its destination's primary key. Integers,
// booleans and every attribute type not listed here use Integer cells.
CellKind cellKindOf(const NSEntityDescription& entity, int slot) {
    const auto* a = entity.attributeForSlot(slot);
    if (!a) return CellKind::Object;
    switch (a->type) {
        case NSAttributeType::Float:
        case NSAttributeType::Double:
        case NSAttributeType::Date:
            return CellKind::Real;
        case NSAttributeType::String:
            return CellKind::Text;
        default:
            return CellKind::Integer;
    }
}

RowLayout RowLayout::of(const NSEntityDescription& entity) {
    RowLayout layout;
    for (int s = 0; s < entity.slotCount(); ++s) {
        const auto kind = cellKindOf(entity, s);
        layout.kinds.push_back(kind);
        // destinations stays index-aligned with kinds and is null except at object slots, so
        // object() can index it directly by slot.
        layout.destinations.push_back(kind == CellKind::Object ? entity.relationshipForSlot(s)->destination : nullptr);
    }
    // Rounds up to whole words: 64 slots need 1 bitmap word, 65 need 2.
    layout.bitmapWords = (layout.kinds.size() + 63) / 64;
    return layout;
}

double StoredRow::real(int slot) const { return std::bit_cast<double>(cell(slot)); }

// A text cell keeps the byte offset into the tail in its low 32 bits and the length in its high
// 32: a cell of 5 | 3 << 32 reads 3 bytes from tail + 5. The view points into the block, so it
// lasts only as long as the block does.
std::string_view StoredRow::text(int slot) const {
    const auto c = cell(slot);
    const auto* tail = reinterpret_cast<const char*>(_block + _layout->tailAt());
    return {tail + (c & 0xFFFFFFFFu), static_cast<std::size_t>(c >> 32)};
}

NSManagedObjectID StoredRow::object(int slot) const {
    // Nil object cells hold 0, so the nil bit is checked before a primary key is taken from the
    // cell.
    if (kind(slot) != CellKind::Object || isNil(slot)) return {};
    return NSManagedObjectID(_layout->destinations[static_cast<std::size_t>(slot)], integer(slot));
}

void StoredRow::read(int slot, NSPropertyValue& into) const {
    // The nil bit decides first, because a nil cell holds 0 and would otherwise read as 0, 0.0 or
    // an empty text.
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
            // When into already holds a string its buffer is assigned over, so decoding row after
            // row into the same vector can reuse the strings' capacity.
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

// Only Text slots holding a string add to the tail, matching what packCell writes; the byte total
// rounds up to words, so 13 text bytes take 2 tail words.
std::size_t packedWords(const RowLayout& layout, const NSPropertyValue* values, std::size_t count) {
    count = std::min(count, layout.kinds.size());
    std::size_t textBytes = 0;
    for (std::size_t s = 0; s < count; ++s)
        if (layout.kinds[s] == CellKind::Text)
            if (auto* t = std::get_if<std::string>(&values[s])) textBytes += t->size();
    return layout.tailAt() + (textBytes + 7) / 8;
}

// Reads the text lengths back from the packed cells; nil text cells hold 0 and add nothing. After
// clearCell on a text slot the result no longer counts those bytes, though they stay in the block.
std::size_t rowWords(const std::uint64_t* block, const RowLayout& layout) {
    std::size_t textBytes = 0;
    for (std::size_t s = 0; s < layout.kinds.size(); ++s)
        if (layout.kinds[s] == CellKind::Text) textBytes += block[layout.cellsAt() + s] >> 32;
    return layout.tailAt() + (textBytes + 7) / 8;
}

namespace {

// One value into its cell (a text's bytes at `tail + at`, moving `at` on);
// false when the cell's kind cannot hold it, which leaves the slot nil.
bool packCell(CellKind kind, const NSPropertyValue& v, std::uint64_t& cell, char* tail, std::size_t& at) {
    switch (kind) {
        case CellKind::Integer:
            if (auto* i = std::get_if<std::int64_t>(&v)) {
                cell = static_cast<std::uint64_t>(*i);
                return true;
            }
            if (auto* d = std::get_if<double>(&v)) {
                cell = static_cast<std::uint64_t>(integerOfReal(*d));
                return true;
            }
            return false;
        case CellKind::Real:
            // SQLite keeps no NaN: it stores NULL.
            if (auto x = numberValue(v); x && !std::isnan(*x)) {
                cell = std::bit_cast<std::uint64_t>(*x);
                return true;
            }
            return false;
        case CellKind::Text:
            if (auto* t = std::get_if<std::string>(&v)) {
                // An empty text skips the copy; its cell still records offset at with length 0, so
                // it reads back as an empty text, not nil.
                if (!t->empty()) std::memcpy(tail + at, t->data(), t->size());
                cell = at | (static_cast<std::uint64_t>(t->size()) << 32);
                at += t->size();
                return true;
            }
            return false;
        case CellKind::Object:
            if (auto* id = std::get_if<NSManagedObjectID>(&v)) {
                cell = static_cast<std::uint64_t>(id->primaryKey());
                return true;
            }
            return false;
    }
    return false;
}

}  // namespace

// The block must hold at least packedWords(layout, values, count) words. The fill zeroes them
// first, so every bitmap bit starts clear and the tail padding is zero. Slots at or past count,
// and values whose type the slot's kind cannot hold, get their nil bit: with count 2 of 5 slots,
// slots 2 to 4 are nil.
void packRow(const RowLayout& layout, const NSPropertyValue* values, std::size_t count, std::uint64_t version,
             std::uint64_t* block) {
    const std::size_t n = layout.kinds.size();
    count = std::min(count, n);
    std::fill(block, block + packedWords(layout, values, count), std::uint64_t{0});
    block[0] = version;
    auto* cells = block + layout.cellsAt();
    auto* tail = reinterpret_cast<char*>(block + layout.tailAt());
    std::size_t at = 0;
    for (std::size_t s = 0; s < n; ++s)
        if (s >= count || !packCell(layout.kinds[s], values[s], cells[s], tail, at))
            block[1 + s / 64] |= std::uint64_t{1} << (s % 64);
}

// Marks the slot nil and zeroes its cell; a text's bytes stay in the tail but nothing refers to
// them any more.
void clearCell(std::uint64_t* block, const RowLayout& layout, int slot) {
    auto s = static_cast<std::size_t>(slot);
    block[1 + s / 64] |= std::uint64_t{1} << (s % 64);
    block[layout.cellsAt() + s] = 0;
}

// Unmaps each slab in full, so every block and every text view obtained from those blocks becomes
// invalid.
RowArena::~RowArena() {
    for (const auto& slab : _slabs) munmap(slab.words, slab.size * sizeof(std::uint64_t));
}

// Allocates by bumping through the newest slab. When a request does not fit, a new slab of
// max(kSlabWords, words) is mapped and the old slab's remainder is left unused. Example: a fresh
// slab hands out offset 0, and after a 10-word block the next one starts at 10. _used counts only
// words handed out, and a failed mapping throws std::bad_alloc.
std::uint64_t* RowArena::allocate(std::size_t words) {
    if (words > _free) {
        const std::size_t size = std::max(kSlabWords, words);
        // A table that filled a slab is growing: its next slab's pages are
        // mapped in one go rather than faulted in one by one as rows land.
        const int populate = _slabs.empty() ? 0 : MAP_POPULATE;
        void* memory = mmap(nullptr, size * sizeof(std::uint64_t), PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | populate, -1, 0);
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

// Sums every slab's full mapped size, including the remainders that no allocation used.
std::size_t RowArena::reservedBytes() const {
    std::size_t bytes = 0;
    for (const auto& slab : _slabs) bytes += slab.size * sizeof(std::uint64_t);
    return bytes;
}

}  // namespace detail
