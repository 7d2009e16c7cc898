#pragma once
// The cells a table or collection view shows, by index path.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "Foundation/NSIndexPath.h"

template <typename Cell>
using VisibleCells = std::map<NSIndexPath, std::shared_ptr<Cell>>;

template <typename Cell>
std::vector<std::shared_ptr<Cell>> visibleCellsOf(const VisibleCells<Cell>& visible) {
    std::vector<std::shared_ptr<Cell>> out;
    for (auto& [ip, c] : visible) out.push_back(c);
    return out;
}

template <typename Cell>
std::vector<NSIndexPath> visibleIndexPathsOf(const VisibleCells<Cell>& visible) {
    std::vector<NSIndexPath> out;
    for (auto& [ip, c] : visible) out.push_back(ip);
    return out;
}

template <typename Cell>
std::shared_ptr<Cell> visibleCellAt(const VisibleCells<Cell>& visible, const NSIndexPath& ip) {
    auto it = visible.find(ip);
    return it == visible.end() ? nullptr : it->second;
}

template <typename Cell>
std::optional<NSIndexPath> visibleIndexPathOf(const VisibleCells<Cell>& visible, const Cell& cell) {
    for (auto& [ip, c] : visible)
        if (c.get() == &cell) return ip;
    return std::nullopt;
}

// Takes out the views whose keys are not wanted any more, each handed to
// `gone` (key, view) first.
template <typename Map, typename Gone>
void dropUnwanted(Map& visible, const std::set<typename Map::key_type>& wanted, const Gone& gone) {
    for (auto it = visible.begin(); it != visible.end();) {
        if (!wanted.count(it->first)) {
            gone(it->first, it->second);
            it = visible.erase(it);
        } else {
            ++it;
        }
    }
}
