#pragma once
// A (section, row) pair locating an object in sectioned results.
#include <compare>
#include <cstddef>

struct NSIndexPath {
    std::size_t section = 0;
    std::size_t row = 0;

    static NSIndexPath indexPathForRow(std::size_t row, std::size_t section) { return NSIndexPath{section, row}; }
    static NSIndexPath indexPathForItem(std::size_t item, std::size_t section) { return NSIndexPath{section, item}; }
    std::size_t item() const { return row; }
    auto operator<=>(const NSIndexPath&) const = default;
};
