/*
 * Declares the download record as a flat entity: twelve optional attributes addressed by Slot and
 * no relationship accessors, so every link to other data is a stored value.
 */
#pragma once
// One queued download, kept across restarts; keyed by language id and artwork type.
// Every attribute may be absent (nil).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CoreData/NSManagedObject.h"

class DownloadEntity : public NSManagedObject {
public:
    // Must match the name used for this entity in PlovixManagedObjectModel and
    // registerPlovixEntityClasses.
    static std::string entityName() { return "DownloadEntity"; }
    // Numbered in the same order as the model declares DownloadEntity's attributes, from
    // languageId at 0 through storedProgress at 11; keep the two in step.
    enum Slot : int {
        kLanguageIdSlot = 0,
        kArtworkTypeSlot = 1,
        kCreateDateSlot = 2,
        kFileURLSlot = 3,
        kFileSizeSlot = 4,
        kQualityGradeSlot = 5,
        kTitleSlot = 6,
        kSubtitleSlot = 7,
        kThumbURLSlot = 8,
        kWaitingByLimitSlot = 9,
        kDownloadStateSlot = 10,
        kStoredProgressSlot = 11,
    };

    // Together with artworkType this forms the entity's only index in the model.
    std::optional<std::int64_t> languageId() const;
    void setLanguageId(std::optional<std::int64_t> value);
    std::optional<std::int64_t> artworkType() const;
    void setArtworkType(std::optional<std::int64_t> value);
    std::optional<NSDate> createDate() const;
    void setCreateDate(std::optional<NSDate> value);
    std::optional<std::string> fileURL() const;
    void setFileURL(std::optional<std::string> value);
    std::optional<double> fileSize() const;
    void setFileSize(std::optional<double> value);
    std::optional<std::int64_t> qualityGrade() const;
    void setQualityGrade(std::optional<std::int64_t> value);
    std::optional<std::string> title() const;
    void setTitle(std::optional<std::string> value);
    std::optional<std::string> subtitle() const;
    void setSubtitle(std::optional<std::string> value);
    std::optional<std::string> thumbURL() const;
    void setThumbURL(std::optional<std::string> value);
    std::optional<bool> waitingByLimit() const;
    void setWaitingByLimit(std::optional<bool> value);
    std::optional<std::int64_t> downloadState() const;
    void setDownloadState(std::optional<std::int64_t> value);
    std::optional<double> storedProgress() const;
    void setStoredProgress(std::optional<double> value);
};
