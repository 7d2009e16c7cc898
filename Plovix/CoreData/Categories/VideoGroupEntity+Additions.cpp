/*
 * Orders a group's video units for display according to the owning artwork's type.
 */
#include <algorithm>

#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/Entities/VideoGroupEntity.h"
#include "CoreData/Entities/VideoUnitEntity.h"

std::vector<std::shared_ptr<VideoUnitEntity>> VideoGroupEntity::sortedVideoUnits() const {
    auto units = videoUnits();
    auto owner = artwork();
    // Nil sorts first, as the store orders it.
    auto less = [](const auto& a, const auto& b) { return !a ? bool(b) : (b && *a < *b); };
    // Type 2 units sort by ascending year, then by descending title; all others sort by ascending
    // number.
    if (owner && owner->type() == 2) {
        std::stable_sort(units.begin(), units.end(), [&](const auto& a, const auto& b) {
            auto ya = a->year(), yb = b->year();
            if (ya != yb) return less(ya, yb);
            // Swapping the arguments gives descending titles, so "B" comes before "A" within the
            // same year.
            return less(b->title(), a->title());
        });
    } else {
        std::stable_sort(units.begin(), units.end(),
                         [&](const auto& a, const auto& b) { return less(a->number(), b->number()); });
    }
    return units;
}
