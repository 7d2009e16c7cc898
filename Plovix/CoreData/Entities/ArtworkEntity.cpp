/*
 * Gives each stored attribute of a catalogue title a getter and setter that read and write the
 * NSManagedObject base by slot number, with std::nullopt standing for an absent value in both
 * directions. The two to-many relationships are reached by relationship name instead of by slot,
 * and come back as vectors of shared pointers. imdbRating is the one attribute whose C++ type
 * differs from the storage accessor it uses, so it alone converts between float and double.
 */
#include "ArtworkEntity.h"

#include "CategoryEntity.h"
#include "VideoGroupEntity.h"

std::optional<std::int64_t> ArtworkEntity::remoteId() const { return integerValue(kRemoteIdSlot); }
void ArtworkEntity::setRemoteId(std::optional<std::int64_t> value) { setIntegerValue(kRemoteIdSlot, value); }
std::optional<std::int64_t> ArtworkEntity::type() const { return integerValue(kTypeSlot); }
void ArtworkEntity::setType(std::optional<std::int64_t> value) { setIntegerValue(kTypeSlot, value); }
std::optional<std::string> ArtworkEntity::title() const { return stringValue(kTitleSlot); }
// String setters take the optional by value and move it into storage, so a caller passing an
// rvalue pays for no extra copy.
void ArtworkEntity::setTitle(std::optional<std::string> value) { setStringValue(kTitleSlot, std::move(value)); }
std::optional<std::string> ArtworkEntity::posterURL() const { return stringValue(kPosterURLSlot); }
void ArtworkEntity::setPosterURL(std::optional<std::string> value) { setStringValue(kPosterURLSlot, std::move(value)); }
std::optional<bool> ArtworkEntity::isActive() const { return boolValue(kIsActiveSlot); }
void ArtworkEntity::setIsActive(std::optional<bool> value) { setBoolValue(kIsActiveSlot, value); }
std::optional<std::int64_t> ArtworkEntity::rating() const { return integerValue(kRatingSlot); }
void ArtworkEntity::setRating(std::optional<std::int64_t> value) { setIntegerValue(kRatingSlot, value); }
// Read through the double accessor and narrowed to float; an absent value stays absent rather than
// becoming 0.
std::optional<float> ArtworkEntity::imdbRating() const {
    auto v = doubleValue(kImdbRatingSlot);
    return v ? std::optional<float>(static_cast<float>(*v)) : std::nullopt;
}
// Widening float to double is exact, so a value written here reads back as the same float: 7.3f is
// stored as 7.300000190734863 and narrows back to 7.3f.
void ArtworkEntity::setImdbRating(std::optional<float> value) {
    setDoubleValue(kImdbRatingSlot, value ? std::optional<double>(*value) : std::nullopt);
}
// Year is kept as a string here, while VideoUnitEntity keeps its year as an integer.
std::optional<std::string> ArtworkEntity::year() const { return stringValue(kYearSlot); }
void ArtworkEntity::setYear(std::optional<std::string> value) { setStringValue(kYearSlot, std::move(value)); }
std::optional<bool> ArtworkEntity::hasZeroSeason() const { return boolValue(kHasZeroSeasonSlot); }
void ArtworkEntity::setHasZeroSeason(std::optional<bool> value) { setBoolValue(kHasZeroSeasonSlot, value); }
std::optional<std::int64_t> ArtworkEntity::seasonsCount() const { return integerValue(kSeasonsCountSlot); }
void ArtworkEntity::setSeasonsCount(std::optional<std::int64_t> value) { setIntegerValue(kSeasonsCountSlot, value); }
std::optional<std::string> ArtworkEntity::desc() const { return stringValue(kDescSlot); }
void ArtworkEntity::setDesc(std::optional<std::string> value) { setStringValue(kDescSlot, std::move(value)); }
std::optional<std::string> ArtworkEntity::recommended() const { return stringValue(kRecommendedSlot); }
void ArtworkEntity::setRecommended(std::optional<std::string> value) {
    setStringValue(kRecommendedSlot, std::move(value));
}
std::optional<std::string> ArtworkEntity::trailerId() const { return stringValue(kTrailerIdSlot); }
void ArtworkEntity::setTrailerId(std::optional<std::string> value) { setStringValue(kTrailerIdSlot, std::move(value)); }
std::optional<std::string> ArtworkEntity::bannerURL() const { return stringValue(kBannerURLSlot); }
void ArtworkEntity::setBannerURL(std::optional<std::string> value) { setStringValue(kBannerURLSlot, std::move(value)); }
std::optional<bool> ArtworkEntity::inFavorites() const { return boolValue(kInFavoritesSlot); }
void ArtworkEntity::setInFavorites(std::optional<bool> value) { setBoolValue(kInFavoritesSlot, value); }
std::optional<NSDate> ArtworkEntity::addedToFavoriteDate() const { return dateValue(kAddedToFavoriteDateSlot); }
void ArtworkEntity::setAddedToFavoriteDate(std::optional<NSDate> value) {
    setDateValue(kAddedToFavoriteDateSlot, value);
}
// The model declares a default of -1 for this attribute, unlike every other attribute of the
// entity.
std::optional<std::int64_t> ArtworkEntity::viewedGroupNumber() const { return integerValue(kViewedGroupNumberSlot); }
void ArtworkEntity::setViewedGroupNumber(std::optional<std::int64_t> value) {
    setIntegerValue(kViewedGroupNumberSlot, value);
}
// The string must equal the relationship name declared in PlovixManagedObjectModel; the inverse
// declared there is CategoryEntity's artworks.
std::vector<std::shared_ptr<CategoryEntity>> ArtworkEntity::categories() const {
    return relatedObjects<CategoryEntity>("categories");
}
void ArtworkEntity::addCategoriesObject(const std::shared_ptr<CategoryEntity>& value) {
    addObjectToRelationship("categories", value);
}
// Only a reader is provided here; the inverse is VideoGroupEntity's artwork, which has a setter.
std::vector<std::shared_ptr<VideoGroupEntity>> ArtworkEntity::videoGroups() const {
    return relatedObjects<VideoGroupEntity>("videoGroups");
}
