/*
 * Maps a genre's remoteId and title to slots 0 and 1 of the NSManagedObject base. Its many-to-many
 * link with titles is reached through the relationship named artworks, whose inverse is
 * ArtworkEntity's categories.
 */
#include "CategoryEntity.h"

#include "ArtworkEntity.h"

std::optional<std::int64_t> CategoryEntity::remoteId() const { return integerValue(kRemoteIdSlot); }
void CategoryEntity::setRemoteId(std::optional<std::int64_t> value) { setIntegerValue(kRemoteIdSlot, value); }
std::optional<std::string> CategoryEntity::title() const { return stringValue(kTitleSlot); }
void CategoryEntity::setTitle(std::optional<std::string> value) { setStringValue(kTitleSlot, std::move(value)); }
std::vector<std::shared_ptr<ArtworkEntity>> CategoryEntity::artworks() const {
    return relatedObjects<ArtworkEntity>("artworks");
}
void CategoryEntity::addArtworksObject(const std::shared_ptr<ArtworkEntity>& value) {
    addObjectToRelationship("artworks", value);
}
