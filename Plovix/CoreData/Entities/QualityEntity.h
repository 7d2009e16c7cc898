#pragma once
// One resolved direct stream of a language version.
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
class VideoUnitEntity;

class QualityEntity : public NSManagedObject {
public:
    static std::string entityName() { return "QualityEntity"; }
    enum Slot : int {
        kGradeSlot = 0,
        kDirectURLSlot = 1,
        kFileSizeSlot = 2,
        kVideoSizeSlot = 3,
        kNameSlot = 4,
        kLanguageSlot = 5,
    };

    std::optional<std::int64_t> grade() const;
    void setGrade(std::optional<std::int64_t> value);
    std::optional<std::string> directURL() const;
    void setDirectURL(std::optional<std::string> value);
    std::optional<double> fileSize() const;
    void setFileSize(std::optional<double> value);
    std::optional<std::string> videoSize() const;
    void setVideoSize(std::optional<std::string> value);
    std::shared_ptr<LanguageEntity> language() const;
    void setLanguage(const std::shared_ptr<LanguageEntity>& value);

    // QualityEntity(Additions), in QualityEntity+Additions.cpp: the grade's
    // label upper-cased, in place of the stored name, which is never written.
    std::optional<std::string> name() const;
};
