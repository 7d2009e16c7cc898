/*
 * Gives a group its number at slot 0 and its owning title through to-one slot 1. Its video units
 * come through the relationship named videoUnits, whose inverse is VideoUnitEntity's videoGroup.
 */
#include "VideoGroupEntity.h"

#include "ArtworkEntity.h"
#include "VideoUnitEntity.h"

std::optional<std::int64_t> VideoGroupEntity::number() const { return integerValue(kNumberSlot); }
void VideoGroupEntity::setNumber(std::optional<std::int64_t> value) { setIntegerValue(kNumberSlot, value); }
std::shared_ptr<ArtworkEntity> VideoGroupEntity::artwork() const { return relatedObject<ArtworkEntity>(kArtworkSlot); }
void VideoGroupEntity::setArtwork(const std::shared_ptr<ArtworkEntity>& value) {
    setObjectForSlot(kArtworkSlot, value);
}
std::vector<std::shared_ptr<VideoUnitEntity>> VideoGroupEntity::videoUnits() const {
    return relatedObjects<VideoUnitEntity>("videoUnits");
}
