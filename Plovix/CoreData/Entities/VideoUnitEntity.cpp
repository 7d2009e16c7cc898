/*
 * Maps each attribute of one playable video to its slot in the NSManagedObject base. It wraps two
 * relationships: the owning group through to-one slot 8, and its language versions through the
 * to-many relationship named languages. currentPlayback and initialPlayback are both kept as
 * doubles side by side.
 */
#include "VideoUnitEntity.h"

#include "LanguageEntity.h"
#include "VideoGroupEntity.h"

std::optional<std::int64_t> VideoUnitEntity::number() const { return integerValue(kNumberSlot); }
void VideoUnitEntity::setNumber(std::optional<std::int64_t> value) { setIntegerValue(kNumberSlot, value); }
std::optional<std::int64_t> VideoUnitEntity::remoteId() const { return integerValue(kRemoteIdSlot); }
void VideoUnitEntity::setRemoteId(std::optional<std::int64_t> value) { setIntegerValue(kRemoteIdSlot, value); }
std::optional<std::string> VideoUnitEntity::title() const { return stringValue(kTitleSlot); }
void VideoUnitEntity::setTitle(std::optional<std::string> value) { setStringValue(kTitleSlot, std::move(value)); }
std::optional<std::string> VideoUnitEntity::thumbURL() const { return stringValue(kThumbURLSlot); }
void VideoUnitEntity::setThumbURL(std::optional<std::string> value) { setStringValue(kThumbURLSlot, std::move(value)); }
// An integer here, whereas ArtworkEntity keeps year as a string.
std::optional<std::int64_t> VideoUnitEntity::year() const { return integerValue(kYearSlot); }
void VideoUnitEntity::setYear(std::optional<std::int64_t> value) { setIntegerValue(kYearSlot, value); }
// Optional bool, so a value that was never set is told apart from false.
std::optional<bool> VideoUnitEntity::languagesStored() const { return boolValue(kLanguagesStoredSlot); }
void VideoUnitEntity::setLanguagesStored(std::optional<bool> value) { setBoolValue(kLanguagesStoredSlot, value); }
std::optional<double> VideoUnitEntity::currentPlayback() const { return doubleValue(kCurrentPlaybackSlot); }
void VideoUnitEntity::setCurrentPlayback(std::optional<double> value) { setDoubleValue(kCurrentPlaybackSlot, value); }
std::optional<double> VideoUnitEntity::initialPlayback() const { return doubleValue(kInitialPlaybackSlot); }
void VideoUnitEntity::setInitialPlayback(std::optional<double> value) { setDoubleValue(kInitialPlaybackSlot, value); }
// Its inverse is VideoGroupEntity's videoUnits; the model indexes this link together with number
// and, separately, with remoteId.
std::shared_ptr<VideoGroupEntity> VideoUnitEntity::videoGroup() const {
    return relatedObject<VideoGroupEntity>(kVideoGroupSlot);
}
void VideoUnitEntity::setVideoGroup(const std::shared_ptr<VideoGroupEntity>& value) {
    setObjectForSlot(kVideoGroupSlot, value);
}
// Reached by name; languages attach from the other side through LanguageEntity::setVideoUnit.
std::vector<std::shared_ptr<LanguageEntity>> VideoUnitEntity::languages() const {
    return relatedObjects<LanguageEntity>("languages");
}
