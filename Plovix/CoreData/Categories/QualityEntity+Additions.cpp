/*
 * Maps a quality grade 0-4 to its label; any other grade, or an absent one, gives no name.
 */
#include "CoreData/Entities/QualityEntity.h"

std::optional<std::string> QualityEntity::name() const {
    static const char* const kLabels[] = {"BAD", "LOW", "MEDIUM", "HIGH", "PERFECT"};
    auto g = grade();
    if (!g || *g < 0 || *g > 4) return std::nullopt;
    return std::string(kLabels[*g]);
}
