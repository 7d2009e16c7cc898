/*
 * Declares the language-version entity. It has optional attribute accessors addressed by Slot, a
 * settable link to its video unit and a read-only list of qualities. Helper members are
 * implemented in LanguageEntity+Additions.cpp.
 */
#pragma once
// One language version of a video unit, with its download state and stream-resolution flags.
// Every attribute may be absent (nil).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CoreData/NSManagedObject.h"

class ArtworkEntity;
class QualityEntity;
class VideoUnitEntity;

class LanguageEntity : public NSManagedObject {
public:
    static std::string entityName() { return "LanguageEntity"; }
    // Attributes take slots 0 to 9 in model order and the to-one videoUnit takes 10; the to-many
    // qualities has no slot.
    enum Slot : int {
        kRemoteIdSlot = 0,
        kNameSlot = 1,
        kIsActiveSlot = 2,
        kVkLinkSlot = 3,
        kIsDownloadedSlot = 4,
        kDownloadedDateSlot = 5,
        kDownloadedQualityGradeSlot = 6,
        kDownloadedGroupTitleSlot = 7,
        kParseErrorSlot = 8,
        kParseNetworkErrorSlot = 9,
        kVideoUnitSlot = 10,
    };

    // The model indexes remoteId both alone and together with videoUnit.
    std::optional<std::int64_t> remoteId() const;
    void setRemoteId(std::optional<std::int64_t> value);
    std::optional<std::string> name() const;
    void setName(std::optional<std::string> value);
    std::optional<bool> isActive() const;
    void setIsActive(std::optional<bool> value);
    std::optional<std::string> vkLink() const;
    void setVkLink(std::optional<std::string> value);
    std::optional<bool> isDownloaded() const;
    void setIsDownloaded(std::optional<bool> value);
    std::optional<NSDate> downloadedDate() const;
    void setDownloadedDate(std::optional<NSDate> value);
    std::optional<std::int64_t> downloadedQualityGrade() const;
    void setDownloadedQualityGrade(std::optional<std::int64_t> value);
    std::optional<std::string> downloadedGroupTitle() const;
    void setDownloadedGroupTitle(std::optional<std::string> value);
    std::optional<bool> parseError() const;
    void setParseError(std::optional<bool> value);
    std::optional<std::int64_t> parseNetworkError() const;
    void setParseNetworkError(std::optional<std::int64_t> value);
    std::shared_ptr<VideoUnitEntity> videoUnit() const;
    void setVideoUnit(const std::shared_ptr<VideoUnitEntity>& value);
    // Returns a vector by value, so changing it leaves the relationship as it was; attach
    // qualities through QualityEntity::setLanguage.
    std::vector<std::shared_ptr<QualityEntity>> qualities() const;

    // LanguageEntity(Additions), in LanguageEntity+Additions.cpp.
    std::vector<std::shared_ptr<QualityEntity>> sortedQualities() const;
    // Returns a plain bool, while the three path and title helpers below return optionals, so
    // callers must handle an absent result.
    bool hasDownloadedVideoFile() const;
    std::optional<std::string> downloadedVideoPath() const;
    std::optional<std::string> downloadedFileGroupTitle() const;
    std::optional<std::string> downloadedFileThumbURL() const;
    // Takes a grade as a plain integer and returns a single QualityEntity pointer, which callers
    // should test before use.
    std::shared_ptr<QualityEntity> nearestQualityGrade(std::int64_t grade) const;
};
