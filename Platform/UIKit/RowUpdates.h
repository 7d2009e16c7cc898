#pragma once
// One batch of inserted, deleted and reloaded rows of a table or items of a
// collection view: checked against the counts before and after it, and where
// each surviving row goes, so that its cell is kept.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "Foundation/NSIndexPath.h"

struct RowUpdate {
    enum Kind { Insert, Delete, Reload } kind;
    NSIndexPath path;
};

struct RowMoves {
    // Each surviving old path and its new one.
    std::map<NSIndexPath, NSIndexPath> moved;
    // Old paths whose cells are drawn again.
    std::set<NSIndexPath> reloaded;

    // The selection after the batch: the surviving rows, moved.
    std::set<NSIndexPath> movedSelection(const std::set<NSIndexPath>& selected) const;

    // The visible cells at their new paths; the cells of deleted and reloaded
    // rows go to `gone` with their old paths.
    template <typename Cell, typename Gone>
    void moveVisible(std::map<NSIndexPath, Cell>& visible, const Gone& gone) const {
        std::map<NSIndexPath, Cell> now;
        for (auto& [ip, cell] : visible) {
            auto it = moved.find(ip);
            if (it == moved.end() || reloaded.count(ip))
                gone(ip, cell);
            else
                now[it->second] = cell;
        }
        visible = std::move(now);
    }
};

// Nothing when a path lies outside the old sections, the number of sections
// changed, or a section's new count is not the old one plus the inserted and
// minus the deleted: that one is logged under `owner` ("rows" or "items" as
// `noun`), and the caller reloads everything.
std::optional<RowMoves> resolveRowUpdates(const std::vector<RowUpdate>& updates, const std::vector<long>& countsBefore,
                                          long sectionsAfter, const std::function<long(long section)>& countAfter,
                                          std::string_view owner, std::string_view noun);
