/*
 * Declares the catalogue-title entity. It has one optional getter/setter pair per stored
 * attribute, numbered through Slot, plus relationship accessors for categories and video groups. A
 * further set of members is implemented in ArtworkEntity+Additions.cpp. The stored values are read
 * and written through the NSManagedObject base, and this class maps names to slot numbers.
 */
#pragma once
// One catalogue title: a movie (type 0), a TV show (1) or a music artist (2).
// Every attribute may be absent (nil).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CoreData/NSManagedObject.h"

// Forward declarations keep this header from including the other entity headers; the .cpp includes
// only CategoryEntity.h and VideoGroupEntity.h.
class CategoryEntity;
class LanguageEntity;
class QualityEntity;
class VideoGroupEntity;
class VideoUnitEntity;

class ArtworkEntity : public NSManagedObject {
public:
    // Must match the name passed to addEntity and registerEntityClass in PlovixStore.cpp.
    static std::string entityName() { return "ArtworkEntity"; }

    // Slot numbers follow the order in which PlovixManagedObjectModel declares this entity's
    // attributes, from remoteId at 0 to viewedGroupNumber at 16; keep the two in step when adding
    // or reordering an attribute.
    enum Slot : int {
        kRemoteIdSlot = 0,
        kTypeSlot = 1,
        kTitleSlot = 2,
        kPosterURLSlot = 3,
        kIsActiveSlot = 4,
        kRatingSlot = 5,
        kImdbRatingSlot = 6,
        kYearSlot = 7,
        kHasZeroSeasonSlot = 8,
        kSeasonsCountSlot = 9,
        kDescSlot = 10,
        kRecommendedSlot = 11,
        kTrailerIdSlot = 12,
        kBannerURLSlot = 13,
        kInFavoritesSlot = 14,
        kAddedToFavoriteDateSlot = 15,
        kViewedGroupNumberSlot = 16,
    };

    // The model indexes this entity on type together with remoteId.
    std::optional<std::int64_t> remoteId() const;
    void setRemoteId(std::optional<std::int64_t> value);
    std::optional<std::int64_t> type() const;
    void setType(std::optional<std::int64_t> value);
    std::optional<std::string> title() const;
    void setTitle(std::optional<std::string> value);
    std::optional<std::string> posterURL() const;
    void setPosterURL(std::optional<std::string> value);
    std::optional<bool> isActive() const;
    void setIsActive(std::optional<bool> value);
    std::optional<std::int64_t> rating() const;
    void setRating(std::optional<std::int64_t> value);
    std::optional<float> imdbRating() const;
    void setImdbRating(std::optional<float> value);
    std::optional<std::string> year() const;
    void setYear(std::optional<std::string> value);
    std::optional<bool> hasZeroSeason() const;
    void setHasZeroSeason(std::optional<bool> value);
    std::optional<std::int64_t> seasonsCount() const;
    void setSeasonsCount(std::optional<std::int64_t> value);
    std::optional<std::string> desc() const;
    void setDesc(std::optional<std::string> value);
    std::optional<std::string> recommended() const;
    void setRecommended(std::optional<std::string> value);
    std::optional<std::string> trailerId() const;
    void setTrailerId(std::optional<std::string> value);
    std::optional<std::string> bannerURL() const;
    void setBannerURL(std::optional<std::string> value);
    std::optional<bool> inFavorites() const;
    void setInFavorites(std::optional<bool> value);
    std::optional<NSDate> addedToFavoriteDate() const;
    void setAddedToFavoriteDate(std::optional<NSDate> value);
    std::optional<std::int64_t> viewedGroupNumber() const;
    void setViewedGroupNumber(std::optional<std::int64_t> value);
    // Returns a vector by value, so adding to it leaves the relationship unchanged; use
    // addCategoriesObject to link a genre.
    std::vector<std::shared_ptr<CategoryEntity>> categories() const;
    void addCategoriesObject(const std::shared_ptr<CategoryEntity>& value);
    std::vector<std::shared_ptr<VideoGroupEntity>> videoGroups() const;

    // ArtworkEntity(Additions), in ArtworkEntity+Additions.cpp.
    std::shared_ptr<VideoUnitEntity> movieVideoUnit() const;
    std::string genres() const;
    std::optional<std::int64_t> activeGroupNumber() const;
    // Delivers its result through the callback as object IDs rather than returning entities.
    void recommendedMoviesWithResultBlock(std::function<void(std::vector<NSManagedObjectID>)> resultBlock) const;
    void addToFavorites();
    void removeFromFavorites();
    static std::shared_ptr<ArtworkEntity> artworkWithMOId(const NSManagedObjectID& objectID);
    // Static and takes an optional group number, so it can be called with no entity at hand and
    // with an absent number.
    static std::string musicGroupTitle(std::optional<std::int64_t> groupNumber);

private:
    // Saves the default context; when the store refuses, this title goes back to what the file holds.
    void saveOrRevert();
};
