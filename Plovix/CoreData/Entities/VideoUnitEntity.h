/*
 * Declares the playable-video entity. It has optional attribute accessors by Slot, a settable link
 * to its group and a read-only list of language versions. Helpers are implemented in
 * VideoUnitEntity+Additions.cpp.
 */
#pragma once
// One playable video: a movie's file, an episode or a music video, with its playback position.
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
class VideoGroupEntity;

class VideoUnitEntity : public NSManagedObject {
public:
    static std::string entityName() { return "VideoUnitEntity"; }
    // Attributes take slots 0 to 7 in the order the model declares them, and the to-one videoGroup
    // takes 8.
    enum Slot : int {
        kNumberSlot = 0,
        kRemoteIdSlot = 1,
        kTitleSlot = 2,
        kThumbURLSlot = 3,
        kYearSlot = 4,
        kLanguagesStoredSlot = 5,
        kCurrentPlaybackSlot = 6,
        kInitialPlaybackSlot = 7,
        kVideoGroupSlot = 8,
    };

    // The model indexes number together with videoGroup.
    std::optional<std::int64_t> number() const;
    void setNumber(std::optional<std::int64_t> value);
    std::optional<std::int64_t> remoteId() const;
    void setRemoteId(std::optional<std::int64_t> value);
    std::optional<std::string> title() const;
    void setTitle(std::optional<std::string> value);
    std::optional<std::string> thumbURL() const;
    void setThumbURL(std::optional<std::string> value);
    std::optional<std::int64_t> year() const;
    void setYear(std::optional<std::int64_t> value);
    std::optional<bool> languagesStored() const;
    void setLanguagesStored(std::optional<bool> value);
    std::optional<double> currentPlayback() const;
    void setCurrentPlayback(std::optional<double> value);
    std::optional<double> initialPlayback() const;
    void setInitialPlayback(std::optional<double> value);
    std::shared_ptr<VideoGroupEntity> videoGroup() const;
    void setVideoGroup(const std::shared_ptr<VideoGroupEntity>& value);
    std::vector<std::shared_ptr<LanguageEntity>> languages() const;

    // VideoUnitEntity(Additions), in VideoUnitEntity+Additions.cpp.
    std::shared_ptr<ArtworkEntity> artworkEntity() const;
    // Both classifiers return plain bool, not optional, so callers get a yes-or-no answer even
    // when the stored data is absent.
    bool isMusicVideoUnit() const;
    bool isTVShowVideoUnit() const;
    // Returns an optional string, so callers must handle an absent title.
    std::optional<std::string> videoTitle() const;
    std::vector<std::shared_ptr<LanguageEntity>> activeLanguages() const;
};
