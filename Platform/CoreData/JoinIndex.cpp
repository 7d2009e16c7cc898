/*
 * Keeps each many-to-many join as two mirrored sorted arrays of packed (key, member) words, one
 * per direction, so a key's partners are one binary-searched run. A table is filled whole by
 * load(), or changed by a save in two steps: Edits gathers added and removed pairs for both
 * directions (link() and unlinkRow() always write both), then apply() sorts and dedups each list
 * and merges it into its side in one pass. The Edits must be built with as many joins as the index
 * holds, since apply() indexes them side by side.
 */
#include "JoinIndex.h"

#include <algorithm>

#include "NSManagedObjectModel.h"

namespace detail {

JoinSide::Members JoinSide::members(std::int64_t key) const {
    // The run for key k lies between pair(k, 0) and pair(k + 1, 0): with members 5 and 9 of key 3,
    // the words are 3<<32|5 and 3<<32|9, both inside [3<<32, 4<<32).
    auto first = std::lower_bound(_pairs.begin(), _pairs.end(), pair(key, 0));
    auto last = std::lower_bound(first, _pairs.end(), pair(key + 1, 0));
    return Members(_pairs.data() + (first - _pairs.begin()), _pairs.data() + (last - _pairs.begin()));
}

void JoinSide::apply(const std::vector<std::uint64_t>& added, const std::vector<std::uint64_t>& removed) {
    // Both arrays are sorted, so one forward walk advances `r` past smaller removals and compacts
    // the kept pairs in place behind the read position.
    if (!removed.empty()) {
        auto r = removed.begin();
        auto kept = _pairs.begin();
        for (auto p : _pairs) {
            while (r != removed.end() && *r < p) ++r;
            if (r == removed.end() || *r != p) *kept++ = p;
        }
        _pairs.erase(kept, _pairs.end());
    }
    if (added.empty()) return;
    // Merged from the back into the grown array; a pair added again stays once.
    std::size_t mine = _pairs.size(), theirs = added.size(), at = mine + theirs;
    _pairs.resize(at);
    // Once `theirs` reaches zero the remaining own pairs already sit at their final places. On a
    // tie the added pair goes last, and unique() drops the copy: pairs [1,4] plus added [4,6] give
    // [1,4,4,6], then [1,4,6].
    while (theirs > 0) {
        if (mine > 0 && _pairs[mine - 1] > added[theirs - 1])
            _pairs[--at] = _pairs[--mine];
        else
            _pairs[--at] = added[--theirs];
    }
    _pairs.erase(std::unique(_pairs.begin(), _pairs.end()), _pairs.end());
}

JoinIndex::JoinIndex(const NSManagedObjectModel& model) : _model(&model), _joins(model.joins().size()) {}

const NSEntityDescription* JoinIndex::leftEntity(int join) const {
    return _model->joins()[static_cast<std::size_t>(join)].right->destination;
}

const NSEntityDescription* JoinIndex::rightEntity(int join) const {
    return _model->joins()[static_cast<std::size_t>(join)].left->destination;
}

void JoinIndex::clear() {
    for (auto& j : _joins) j = JoinTable{};
}

void JoinIndex::load(int join, std::vector<std::uint64_t> leftToRight) {
    std::vector<std::uint64_t> rightToLeft;
    rightToLeft.reserve(leftToRight.size());
    // The reverse side swaps each pair's halves before sorting, so both sides hold the same links.
    for (auto p : leftToRight) rightToLeft.push_back(JoinSide::pair(JoinSide::memberOf(p), JoinSide::keyOf(p)));
    std::sort(leftToRight.begin(), leftToRight.end());
    std::sort(rightToLeft.begin(), rightToLeft.end());
    auto& table = _joins[static_cast<std::size_t>(join)];
    // Reset first, so the apply() calls merge into empty sides; a repeated input pair is dropped
    // by their unique().
    table = JoinTable{};
    table.leftToRight.apply(leftToRight, {});
    table.rightToLeft.apply(rightToLeft, {});
}

void JoinIndex::Edits::reserve(int join, std::size_t links) {
    auto& sides = _joins[static_cast<std::size_t>(join)];
    // Only the two add lists get room; removals are not reserved.
    for (auto* side : {&sides.addLeft, &sides.addRight}) side->reserve(side->size() + links);
}

void JoinIndex::Edits::link(int join, std::int64_t left, std::int64_t right, bool add) {
    auto& sides = _joins[static_cast<std::size_t>(join)];
    (add ? sides.addLeft : sides.removeLeft).push_back(JoinSide::pair(left, right));
    (add ? sides.addRight : sides.removeRight).push_back(JoinSide::pair(right, left));
}

void JoinIndex::unlinkRow(Edits& edits, const NSManagedObjectID& row,
                          std::unordered_set<NSManagedObjectID>& partners) const {
    const auto pk = row.primaryKey();
    auto unlink = [&](const JoinSide& mine, std::vector<std::uint64_t>& fromMine,
                      std::vector<std::uint64_t>& fromTheirs, const NSEntityDescription* partner) {
        // On a self-join both branches run for the same row, so a pair can be queued for removal
        // twice; apply() dedups it, as the set does for partners.
        for (auto p : mine.members(pk)) {
            fromMine.push_back(JoinSide::pair(pk, p));
            fromTheirs.push_back(JoinSide::pair(p, pk));
            partners.insert(NSManagedObjectID(partner, p));
        }
    };
    for (int j = 0; j < static_cast<int>(_joins.size()); ++j) {
        const auto& join = _joins[static_cast<std::size_t>(j)];
        auto& sides = edits._joins[static_cast<std::size_t>(j)];
        if (leftEntity(j) == row.entity())
            unlink(join.leftToRight, sides.removeLeft, sides.removeRight, rightEntity(j));
        if (rightEntity(j) == row.entity())
            unlink(join.rightToLeft, sides.removeRight, sides.removeLeft, leftEntity(j));
    }
}

void JoinIndex::apply(Edits& edits) {
    auto applySide = [](JoinSide& side, std::vector<std::uint64_t>& added, std::vector<std::uint64_t>& removed) {
        for (auto* list : {&added, &removed}) {
            // JoinSide::apply needs both lists sorted and without repeats.
            std::sort(list->begin(), list->end());
            list->erase(std::unique(list->begin(), list->end()), list->end());
        }
        side.apply(added, removed);
        // Swapping with an empty vector frees the capacity, which clear() would keep.
        std::vector<std::uint64_t>().swap(added);
        std::vector<std::uint64_t>().swap(removed);
    };
    for (std::size_t j = 0; j < _joins.size(); ++j) {
        auto& sides = edits._joins[j];
        applySide(_joins[j].leftToRight, sides.addLeft, sides.removeLeft);
        applySide(_joins[j].rightToLeft, sides.addRight, sides.removeRight);
    }
}

std::size_t JoinIndex::bytes() const {
    std::size_t bytes = 0;
    for (const auto& j : _joins)
        bytes += (j.leftToRight.pairs().capacity() + j.rightToLeft.pairs().capacity()) * sizeof(std::uint64_t);
    return bytes;
}

}  // namespace detail
