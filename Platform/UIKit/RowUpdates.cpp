/*
 * Checks a batch of row and section updates against the counts before and after it, then answers
 * where each old row and section ends up. resolveRowUpdates validates in order: section indexes,
 * delete-and-reload clashes, the section count, each row path, then each surviving section's row
 * count. Any failure is logged, and nothing is returned. On success it fills RowMoves' private
 * tables. Surviving sections map in order onto the new indexes that were not inserted. Rows map by
 * removing the sorted `_gone` rows, then stepping over the sorted `_come` rows, unless `_moves`
 * names their destination outright.
 */
#include "RowUpdates.h"

#include <algorithm>

#include <fmt/format.h>

#include "Foundation/NSLog.h"

std::optional<long> RowMoves::newSectionOf(long old) const {
    if (old < 0 || old >= static_cast<long>(_sectionMap.size())) return std::nullopt;
    auto s = static_cast<std::size_t>(old);
    // Deleted sections hold -1 in the map; reloaded sections keep a real index but still answer
    // nothing.
    if (_sectionMap[s] < 0 || _sectionReloaded[s]) return std::nullopt;
    return _sectionMap[s];
}

bool RowMoves::isReloaded(const NSIndexPath& old) const {
    if (old.section < 0 || old.section >= static_cast<long>(_sectionReloaded.size())) return false;
    return _sectionReloaded[static_cast<std::size_t>(old.section)] || _reloaded.count(old);
}

std::optional<NSIndexPath> RowMoves::newPathOf(const NSIndexPath& old) const {
    if (auto it = _moves.find(old); it != _moves.end()) return it->second;
    auto section = newSectionOf(old.section);
    if (!section) return std::nullopt;
    const auto& gone = _gone[static_cast<std::size_t>(old.section)];
    // `gone` is sorted ascending, so lower_bound counts the removed rows above `old.row` and also
    // finds it if it was removed itself.
    auto before = std::lower_bound(gone.begin(), gone.end(), old.row);
    if (before != gone.end() && *before == old.row) return std::nullopt;
    // The kept rows fill, in order, the new rows that nothing came into.
    long row = old.row - (before - gone.begin());
    // Example: with old gone {1, 3} and old row 4, two removed rows lie before it, giving 2. New
    // come {0, 2}: 0 ≤ 2 gives 3, then 2 ≤ 3 gives 4, so the row lands at 4.
    for (long came : _come[static_cast<std::size_t>(*section)]) {
        if (came > row) break;
        ++row;
    }
    return NSIndexPath{*section, row};
}

std::set<NSIndexPath> RowMoves::movedSelection(const std::set<NSIndexPath>& selected) const {
    std::set<NSIndexPath> out;
    for (auto& ip : selected)
        if (auto to = newPathOf(ip); to && !isReloaded(ip)) out.insert(*to);
    return out;
}

std::optional<RowMoves> resolveRowUpdates(const ListUpdates& updates, const std::vector<long>& before,
                                          long sectionsAfter, const std::function<long(long section)>& countAfter,
                                          std::string_view owner, std::string_view noun) {
    const long sectionsBefore = static_cast<long>(before.size());
    auto invalid = [&](const std::string& why) {
        PLog(owner, "Invalid update: {}", why);
        return std::nullopt;
    };
    std::set<long> inserted, deleted, reloaded;
    for (const auto& u : updates.sections) {
        bool isInsert = u.kind == SectionUpdate::Insert;
        // An insert's index is checked against the new section count; deletes and reloads are
        // checked against the old one.
        long limit = isInsert ? sectionsAfter : sectionsBefore;
        if (u.section < 0 || u.section >= limit)
            return invalid(fmt::format("attempt to {} section {}, but there are only {} sections {} the update",
                                       isInsert                          ? "insert"
                                       : u.kind == SectionUpdate::Delete ? "delete"
                                                                         : "reload",
                                       u.section, limit, isInsert ? "after" : "before"));
        (isInsert ? inserted : u.kind == SectionUpdate::Delete ? deleted : reloaded).insert(u.section);
    }
    for (long s : deleted)
        if (reloaded.count(s)) return invalid(fmt::format("attempt to delete and reload the same section {}", s));
    // Example: 3 sections before, {1} deleted, {0, 2} inserted, so there must be 3 - 1 + 2 = 4
    // sections after.
    if (sectionsAfter != sectionsBefore - static_cast<long>(deleted.size()) + static_cast<long>(inserted.size()))
        return invalid(fmt::format(
            "invalid number of sections. The number of sections after the update ({}) must equal the number before "
            "({}), plus or minus the sections inserted or deleted ({} inserted, {} deleted)",
            sectionsAfter, sectionsBefore, inserted.size(), deleted.size()));

    RowMoves moves;
    moves._sectionMap.assign(before.size(), -1);
    moves._sectionReloaded.assign(before.size(), false);
    // With that example, old 0 skips inserted 0 and maps to 1, old 1 gets -1, and old 2 skips
    // inserted 2 and maps to 3.
    for (long s = 0, t = 0; s < sectionsBefore; ++s) {
        if (deleted.count(s)) continue;
        while (inserted.count(t)) ++t;
        moves._sectionMap[static_cast<std::size_t>(s)] = t++;
        moves._sectionReloaded[static_cast<std::size_t>(s)] = reloaded.count(s) > 0;
    }
    std::vector<long> after(static_cast<std::size_t>(sectionsAfter));
    // A negative count from the data source is treated as zero.
    for (long t = 0; t < sectionsAfter; ++t) after[static_cast<std::size_t>(t)] = std::max(0L, countAfter(t));

    // Each old path changes once at most, and each new path is filled once at most.
    std::set<NSIndexPath> touchedOld, filledNew;
    std::vector<std::vector<long>> gone(before.size()), come(after.size());
    std::vector<long> movedOut(before.size()), movedIn(after.size());
    // Returns the error text, or nothing when the path is valid. It records the path, so a second
    // change to the same old row fails here.
    auto oldRow = [&](const NSIndexPath& p, std::string_view verb) -> std::optional<std::string> {
        if (p.section < 0 || p.section >= sectionsBefore)
            return fmt::format("attempt to {} {} {} from section {}, but there are only {} sections before the update",
                               verb, noun, p.row, p.section, sectionsBefore);
        if (p.row < 0 || p.row >= before[static_cast<std::size_t>(p.section)])
            return fmt::format("attempt to {} {} {} from section {} which only contains {} {} before the update", verb,
                               noun, p.row, p.section, before[static_cast<std::size_t>(p.section)], noun);
        if (!touchedOld.insert(p).second)
            return fmt::format("attempt to change {} {} twice in one update", noun, p.description());
        return std::nullopt;
    };
    // The same check for new paths: two inserts, or an insert and a move's destination, at one new
    // path are rejected.
    auto newRow = [&](const NSIndexPath& p, std::string_view verb) -> std::optional<std::string> {
        if (p.section < 0 || p.section >= sectionsAfter)
            return fmt::format("attempt to {} {} {} into section {}, but there are only {} sections after the update",
                               verb, noun, p.row, p.section, sectionsAfter);
        if (p.row < 0 || p.row >= after[static_cast<std::size_t>(p.section)])
            return fmt::format(
                "attempt to {} {} {} into section {}, but there are only {} {} in section {} after "
                "the update",
                verb, noun, p.row, p.section, after[static_cast<std::size_t>(p.section)], noun, p.section);
        if (!filledNew.insert(p).second)
            return fmt::format("attempt to fill {} {} twice in one update", noun, p.description());
        return std::nullopt;
    };
    for (const auto& u : updates.rows) {
        const auto& p = u.path;
        switch (u.kind) {
            case RowUpdate::Insert:
                if (inserted.count(p.section)) break;  // part of the new section
                if (auto why = newRow(p, "insert")) return invalid(*why);
                come[static_cast<std::size_t>(p.section)].push_back(p.row);
                break;
            case RowUpdate::Delete:
            // A reload changes no row count; it only marks the path so that its cell and selection
            // are dropped.
            case RowUpdate::Reload: {
                bool isDelete = u.kind == RowUpdate::Delete;
                if (deleted.count(p.section) || reloaded.count(p.section)) break;  // part of the section's change
                if (auto why = oldRow(p, isDelete ? "delete" : "reload")) return invalid(*why);
                if (isDelete)
                    gone[static_cast<std::size_t>(p.section)].push_back(p.row);
                else
                    moves._reloaded.insert(p);
                break;
            }
            case RowUpdate::Move:
                if (auto why = oldRow(p, "move")) return invalid(*why);
                if (auto why = newRow(u.to, "move")) return invalid(*why);
                // A move counts as a removal from its old section and an arrival in its new one.
                // `movedOut` and `movedIn` only split those numbers in the error message.
                gone[static_cast<std::size_t>(p.section)].push_back(p.row);
                come[static_cast<std::size_t>(u.to.section)].push_back(u.to.row);
                ++movedOut[static_cast<std::size_t>(p.section)];
                ++movedIn[static_cast<std::size_t>(u.to.section)];
                moves._moves[p] = u.to;
                break;
        }
    }
    for (long s = 0; s < sectionsBefore; ++s) {
        auto si = static_cast<std::size_t>(s);
        long t = moves._sectionMap[si];
        // Deleted and reloaded sections are exempt, and inserted sections have no old section, so
        // only surviving sections are checked. Example: 5 rows, one deleted and two inserted, must
        // give 6.
        if (t < 0 || moves._sectionReloaded[si]) continue;
        auto ti = static_cast<std::size_t>(t);
        long went = static_cast<long>(gone[si].size()), came = static_cast<long>(come[ti].size());
        if (after[ti] != before[si] - went + came)
            return invalid(fmt::format(
                "invalid number of {} in section {}. The number of {} after the update ({}) must equal the number "
                "before ({}), plus or minus the {} inserted or deleted ({} inserted, {} deleted) and plus or minus the "
                "{} moved into or out of that section ({} moved in, {} moved out)",
                noun, t, noun, after[ti], before[si], noun, came - movedIn[ti], went - movedOut[si], noun, movedIn[ti],
                movedOut[si]));
    }
    // The lookups in newPathOf rely on these ascending orders.
    for (auto& rows : gone) std::sort(rows.begin(), rows.end());
    for (auto& rows : come) std::sort(rows.begin(), rows.end());
    moves._gone = std::move(gone);
    moves._come = std::move(come);
    return moves;
}
