/*
 * Adds to the video unit the owning artwork, reached through its group, type checks on that
 * artwork, a display title chosen by the artwork's type, and the unit's active languages in name
 * order.
 */
#include <algorithm>

#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/Entities/LanguageEntity.h"
#include "CoreData/Entities/VideoGroupEntity.h"
#include "CoreData/Entities/VideoUnitEntity.h"

std::shared_ptr<ArtworkEntity> VideoUnitEntity::artworkEntity() const {
    auto group = videoGroup();
    return group ? group->artwork() : nullptr;
}

bool VideoUnitEntity::isMusicVideoUnit() const {
    auto a = artworkEntity();
    return a && a->type() == 2;
}

bool VideoUnitEntity::isTVShowVideoUnit() const {
    auto a = artworkEntity();
    return a && a->type() == 1;
}

std::optional<std::string> VideoUnitEntity::videoTitle() const {
    auto a = artworkEntity();
    // With no artwork, the unit is treated as type 0 and gets an empty title.
    auto type = a ? a->type().value_or(0) : 0;
    switch (type) {
        case 0:
            return std::string();
        case 1: {
            auto t = title();
            if (t && !t->empty()) return t;
            // A type 1 unit with no title falls back to its number, so number 4 gives "EPISODE 4".
            return "EPISODE " + (number() ? std::to_string(*number()) : std::string("(null)"));
        }
        case 2:
            return title();
        default:
            return std::nullopt;
    }
}

std::vector<std::shared_ptr<LanguageEntity>> VideoUnitEntity::activeLanguages() const {
    std::vector<std::shared_ptr<LanguageEntity>> out;
    for (auto& l : languages())
        if (l->isActive().value_or(false)) out.push_back(l);
    // The stable sort puts absent names first and then ascending names.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        auto x = a->name(), y = b->name();
        return !x ? bool(y) : (y && *x < *y);
    });
    return out;
}
