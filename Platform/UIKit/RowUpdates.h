#pragma once
// One batch of changes to the rows of a table or the items of a collection
// view: rows inserted, deleted, reloaded and moved, sections inserted,
// deleted and reloaded. It is checked against the counts before and after
// it, and answers where each surviving row goes, so that its cell and its
// selection follow it. Deletes, reloads and a move's origin name old paths;
// inserts and a move's destination new ones. Rows deleted in a deleted
// section, reloaded in a reloaded one or inserted into an inserted one are
// part of that section's change.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "Foundation/NSIndexPath.h"

struct RowUpdate {
    enum Kind { Insert, Delete, Reload, Move } kind;
    NSIndexPath path;  // an insert's new path, else the old one
    NSIndexPath to{};  // a move's new path
};

struct SectionUpdate {
    enum Kind { Insert, Delete, Reload } kind;
    long section;  // an insert's new index, else the old one
};

struct ListUpdates {
    std::vector<RowUpdate> rows;
    std::vector<SectionUpdate> sections;
    bool empty() const { return rows.empty() && sections.empty(); }
};

class RowMoves {
public:
    // Where an old row is after the batch; nothing when it went (deleted, or
    // in a deleted or reloaded section).
    std::optional<NSIndexPath> newPathOf(const NSIndexPath& old) const;
    // Where an old section is after the batch; nothing when deleted or reloaded.
    std::optional<long> newSectionOf(long old) const;
    // Whether an old row is drawn again (reloaded, or in a reloaded section).
    bool isReloaded(const NSIndexPath& old) const;

    // The selection after the batch: the surviving rows, moved; reloaded rows
    // come back unselected, as in UIKit.
    std::set<NSIndexPath> movedSelection(const std::set<NSIndexPath>& selected) const;

    // The visible cells at their new paths; the cells of rows that went or are
    // drawn again go to `gone` with their old paths.
    template <typename Cell, typename Gone>
    void moveVisible(std::map<NSIndexPath, Cell>& visible, const Gone& gone) const {
        std::map<NSIndexPath, Cell> now;
        for (auto& [ip, cell] : visible) {
            auto to = isReloaded(ip) ? std::nullopt : newPathOf(ip);
            if (to)
                now[*to] = cell;
            else
                gone(ip, cell);
        }
        visible = std::move(now);
    }

private:
    friend std::optional<RowMoves> resolveRowUpdates(const ListUpdates&, const std::vector<long>&, long,
                                                     const std::function<long(long)>&, std::string_view,
                                                     std::string_view);
    std::vector<long> _sectionMap;         // old section -> new one; -1 when deleted
    std::vector<bool> _sectionReloaded;    // by old section
    std::vector<std::vector<long>> _gone;  // by old section: rows deleted or moved away, ascending
    std::vector<std::vector<long>> _come;  // by new section: rows inserted or moved in, ascending
    std::map<NSIndexPath, NSIndexPath> _moves;
    std::set<NSIndexPath> _reloaded;
};

// Nothing when the batch does not fit the counts before (`countsBefore`) and
// after (`sectionsAfter` sections, `countAfter` rows in each) as UIKit checks
// them: paths outside their sections, a row changed twice, or a count that is
// not the old one plus what came and minus what went. That is logged under
// `owner` ("rows" or "items" as `noun`), and the caller reloads everything.
std::optional<RowMoves> resolveRowUpdates(const ListUpdates& updates, const std::vector<long>& countsBefore,
                                          long sectionsAfter, const std::function<long(long section)>& countAfter,
                                          std::string_view owner, std::string_view noun);
