/*
 * Maps the grade, direct URL, file size and video size of one resolved stream to their slots. The
 * owning language goes to the to-one slot that follows the name attribute.
 */
#include "QualityEntity.h"

#include "LanguageEntity.h"

std::optional<std::int64_t> QualityEntity::grade() const { return integerValue(kGradeSlot); }
void QualityEntity::setGrade(std::optional<std::int64_t> value) { setIntegerValue(kGradeSlot, value); }
std::optional<std::string> QualityEntity::directURL() const { return stringValue(kDirectURLSlot); }
void QualityEntity::setDirectURL(std::optional<std::string> value) { setStringValue(kDirectURLSlot, std::move(value)); }
std::optional<double> QualityEntity::fileSize() const { return doubleValue(kFileSizeSlot); }
void QualityEntity::setFileSize(std::optional<double> value) { setDoubleValue(kFileSizeSlot, value); }
std::optional<std::string> QualityEntity::videoSize() const { return stringValue(kVideoSizeSlot); }
void QualityEntity::setVideoSize(std::optional<std::string> value) { setStringValue(kVideoSizeSlot, std::move(value)); }
// Slot 5 comes after the model's name attribute at slot 4, which has no slot accessor in this
// file; the inverse is LanguageEntity's qualities.
std::shared_ptr<LanguageEntity> QualityEntity::language() const { return relatedObject<LanguageEntity>(kLanguageSlot); }
void QualityEntity::setLanguage(const std::shared_ptr<LanguageEntity>& value) {
    setObjectForSlot(kLanguageSlot, value);
}
