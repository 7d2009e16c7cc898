/*
 * Reads and writes each persisted field of a download record through the NSManagedObject slot
 * accessors, passing std::nullopt through for absent values. The record declares no relationships.
 * It refers to its language and title kind only through stored integers, so nothing in the model
 * ties it to a LanguageEntity or ArtworkEntity.
 */
#include "DownloadEntity.h"

// A plain integer, not a relationship; the model indexes it together with artworkType.
std::optional<std::int64_t> DownloadEntity::languageId() const { return integerValue(kLanguageIdSlot); }
void DownloadEntity::setLanguageId(std::optional<std::int64_t> value) { setIntegerValue(kLanguageIdSlot, value); }
std::optional<std::int64_t> DownloadEntity::artworkType() const { return integerValue(kArtworkTypeSlot); }
void DownloadEntity::setArtworkType(std::optional<std::int64_t> value) { setIntegerValue(kArtworkTypeSlot, value); }
std::optional<NSDate> DownloadEntity::createDate() const { return dateValue(kCreateDateSlot); }
void DownloadEntity::setCreateDate(std::optional<NSDate> value) { setDateValue(kCreateDateSlot, value); }
std::optional<std::string> DownloadEntity::fileURL() const { return stringValue(kFileURLSlot); }
void DownloadEntity::setFileURL(std::optional<std::string> value) { setStringValue(kFileURLSlot, std::move(value)); }
// Stored as a double, as is QualityEntity's fileSize.
std::optional<double> DownloadEntity::fileSize() const { return doubleValue(kFileSizeSlot); }
void DownloadEntity::setFileSize(std::optional<double> value) { setDoubleValue(kFileSizeSlot, value); }
// An integer grade of the same kind as QualityEntity's grade, kept by value rather than as a link
// to a quality.
std::optional<std::int64_t> DownloadEntity::qualityGrade() const { return integerValue(kQualityGradeSlot); }
void DownloadEntity::setQualityGrade(std::optional<std::int64_t> value) { setIntegerValue(kQualityGradeSlot, value); }
// Title, subtitle and thumbURL are strings held on the record itself rather than read through a
// relationship.
std::optional<std::string> DownloadEntity::title() const { return stringValue(kTitleSlot); }
void DownloadEntity::setTitle(std::optional<std::string> value) { setStringValue(kTitleSlot, std::move(value)); }
std::optional<std::string> DownloadEntity::subtitle() const { return stringValue(kSubtitleSlot); }
void DownloadEntity::setSubtitle(std::optional<std::string> value) { setStringValue(kSubtitleSlot, std::move(value)); }
std::optional<std::string> DownloadEntity::thumbURL() const { return stringValue(kThumbURLSlot); }
void DownloadEntity::setThumbURL(std::optional<std::string> value) { setStringValue(kThumbURLSlot, std::move(value)); }
// Optional bool, so std::nullopt, false and true are three distinct stored states.
std::optional<bool> DownloadEntity::waitingByLimit() const { return boolValue(kWaitingByLimitSlot); }
void DownloadEntity::setWaitingByLimit(std::optional<bool> value) { setBoolValue(kWaitingByLimitSlot, value); }
std::optional<std::int64_t> DownloadEntity::downloadState() const { return integerValue(kDownloadStateSlot); }
void DownloadEntity::setDownloadState(std::optional<std::int64_t> value) { setIntegerValue(kDownloadStateSlot, value); }
std::optional<double> DownloadEntity::storedProgress() const { return doubleValue(kStoredProgressSlot); }
void DownloadEntity::setStoredProgress(std::optional<double> value) { setDoubleValue(kStoredProgressSlot, value); }
