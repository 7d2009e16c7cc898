#pragma once
// The store's in-memory index of its many-to-many join tables: per join, both
// directions as sorted arrays of key pairs, changed by a save in one pass.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <unordered_set>
#include <vector>

#include "NSManagedObjectID.h"

class NSEntityDescription;
class NSManagedObjectModel;

namespace detail {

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
    static std::int64_t memberOf(std::uint64_t pair) { return static_cast<std::int64_t>(pair & 0xFFFFFFFFu); }
    // A key's members, ascending.
    Members members(std::int64_t key) const;
    // The pairs become (pairs - removed) + added; both sorted, without
    // repeats. In place: the pairs' array only grows as a vector does.
    void apply(const std::vector<std::uint64_t>& added, const std::vector<std::uint64_t>& removed);
    const std::vector<std::uint64_t>& pairs() const { return _pairs; }

private:
    std::vector<std::uint64_t> _pairs;
};

struct JoinTable {
    JoinSide leftToRight, rightToLeft;
};

class JoinIndex {
public:
    explicit JoinIndex(const NSManagedObjectModel& model);

    const JoinTable& join(int index) const { return _joins[static_cast<std::size_t>(index)]; }
    std::size_t size() const { return _joins.size(); }
    // The entity whose keys fill a join's left column, and its right one's.
    const NSEntityDescription* leftEntity(int join) const;
    const NSEntityDescription* rightEntity(int join) const;

    // Empties every join.
    void clear();
    // A join's pairs as the file holds them, each (left, right) pair once.
    void load(int join, std::vector<std::uint64_t> leftToRight);

    // What one save changes, gathered first and then applied in one pass
    // over each side.
    class Edits {
    public:
        explicit Edits(std::size_t joins) : _joins(joins) {}
        // Room for this many more links of a join.
        void reserve(int join, std::size_t links);
        void link(int join, std::int64_t left, std::int64_t right, bool add);

    private:
        friend class JoinIndex;
        struct Sides {
            std::vector<std::uint64_t> addLeft, removeLeft, addRight, removeRight;
        };
        std::vector<Sides> _joins;
    };
    // Unlinks a deleted row from every join its entity is in; the rows it
    // was linked with go to `partners`.
    void unlinkRow(Edits& edits, const NSManagedObjectID& row, std::unordered_set<NSManagedObjectID>& partners) const;
    // Applies the edits, freeing each side's part as soon as it is in.
    void apply(Edits& edits);

    // Bytes the pairs take.
    std::size_t bytes() const;

private:
    const NSManagedObjectModel* _model;
    std::vector<JoinTable> _joins;
};

}  // namespace detail
