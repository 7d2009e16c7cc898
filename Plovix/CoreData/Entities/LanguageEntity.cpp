/*
 * Maps each attribute of a language version to its slot in the NSManagedObject base. It wraps two
 * relationships: the owning video unit through a to-one slot, and the resolved streams through the
 * to-many relationship named qualities. The downloaded* attributes describe the local download.
 * parseError and parseNetworkError hold the resolution flags as a bool and an integer.
 */
#include "LanguageEntity.h"

#include "QualityEntity.h"
#include "VideoUnitEntity.h"

std::optional<std::int64_t> LanguageEntity::remoteId() const { return integerValue(kRemoteIdSlot); }
void LanguageEntity::setRemoteId(std::optional<std::int64_t> value) { setIntegerValue(kRemoteIdSlot, value); }
std::optional<std::string> LanguageEntity::name() const { return stringValue(kNameSlot); }
void LanguageEntity::setName(std::optional<std::string> value) { setStringValue(kNameSlot, std::move(value)); }
std::optional<bool> LanguageEntity::isActive() const { return boolValue(kIsActiveSlot); }
void LanguageEntity::setIsActive(std::optional<bool> value) { setBoolValue(kIsActiveSlot, value); }
std::optional<std::string> LanguageEntity::vkLink() const { return stringValue(kVkLinkSlot); }
void LanguageEntity::setVkLink(std::optional<std::string> value) { setStringValue(kVkLinkSlot, std::move(value)); }
std::optional<bool> LanguageEntity::isDownloaded() const { return boolValue(kIsDownloadedSlot); }
void LanguageEntity::setIsDownloaded(std::optional<bool> value) { setBoolValue(kIsDownloadedSlot, value); }
std::optional<NSDate> LanguageEntity::downloadedDate() const { return dateValue(kDownloadedDateSlot); }
void LanguageEntity::setDownloadedDate(std::optional<NSDate> value) { setDateValue(kDownloadedDateSlot, value); }
// The grade here is a plain integer; QualityEntity keeps the same kind of value in its grade
// attribute.
std::optional<std::int64_t> LanguageEntity::downloadedQualityGrade() const {
    return integerValue(kDownloadedQualityGradeSlot);
}
void LanguageEntity::setDownloadedQualityGrade(std::optional<std::int64_t> value) {
    setIntegerValue(kDownloadedQualityGradeSlot, value);
}
std::optional<std::string> LanguageEntity::downloadedGroupTitle() const {
    return stringValue(kDownloadedGroupTitleSlot);
}
void LanguageEntity::setDownloadedGroupTitle(std::optional<std::string> value) {
    setStringValue(kDownloadedGroupTitleSlot, std::move(value));
}
// parseError is a bool while parseNetworkError below is an integer, so the two are set and cleared
// separately.
std::optional<bool> LanguageEntity::parseError() const { return boolValue(kParseErrorSlot); }
void LanguageEntity::setParseError(std::optional<bool> value) { setBoolValue(kParseErrorSlot, value); }
std::optional<std::int64_t> LanguageEntity::parseNetworkError() const { return integerValue(kParseNetworkErrorSlot); }
void LanguageEntity::setParseNetworkError(std::optional<std::int64_t> value) {
    setIntegerValue(kParseNetworkErrorSlot, value);
}
// Read through slot 10, which follows the ten attributes; its inverse is VideoUnitEntity's
// languages.
std::shared_ptr<VideoUnitEntity> LanguageEntity::videoUnit() const {
    return relatedObject<VideoUnitEntity>(kVideoUnitSlot);
}
void LanguageEntity::setVideoUnit(const std::shared_ptr<VideoUnitEntity>& value) {
    setObjectForSlot(kVideoUnitSlot, value);
}
// Reached by name, not slot; the inverse is QualityEntity's language, whose setter is how
// qualities are attached.
std::vector<std::shared_ptr<QualityEntity>> LanguageEntity::qualities() const {
    return relatedObjects<QualityEntity>("qualities");
}
