#pragma once
// One group of videos of a title: a movie's single group, a season, a music group.
// Every attribute may be absent (nil).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CoreData/NSManagedObject.h"

class ArtworkEntity;
class LanguageEntity;
class QualityEntity;
class VideoUnitEntity;

class VideoGroupEntity : public NSManagedObject {
public:
    static std::string entityName() { return "VideoGroupEntity"; }
    enum Slot : int {
        kNumberSlot = 0,
        kArtworkSlot = 1,
    };

    std::optional<std::int64_t> number() const;
    void setNumber(std::optional<std::int64_t> value);
    std::shared_ptr<ArtworkEntity> artwork() const;
    void setArtwork(const std::shared_ptr<ArtworkEntity>& value);
    std::vector<std::shared_ptr<VideoUnitEntity>> videoUnits() const;

    // VideoGroupEntity(Additions), in VideoGroupEntity+Additions.cpp.
    std::vector<std::shared_ptr<VideoUnitEntity>> sortedVideoUnits() const;
};
