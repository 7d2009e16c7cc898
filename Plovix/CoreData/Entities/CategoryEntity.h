/*
 * Declares the genre entity with two slotted attributes and a many-to-many relationship to
 * ArtworkEntity, of which only reading and adding are exposed.
 */
#pragma once
// One genre.
// Every attribute may be absent (nil).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CoreData/NSManagedObject.h"

class ArtworkEntity;

class CategoryEntity : public NSManagedObject {
public:
    static std::string entityName() { return "CategoryEntity"; }
    enum Slot : int {
        kRemoteIdSlot = 0,
        kTitleSlot = 1,
    };

    // The model indexes CategoryEntity on remoteId alone.
    std::optional<std::int64_t> remoteId() const;
    void setRemoteId(std::optional<std::int64_t> value);
    std::optional<std::string> title() const;
    void setTitle(std::optional<std::string> value);
    std::vector<std::shared_ptr<ArtworkEntity>> artworks() const;
    void addArtworksObject(const std::shared_ptr<ArtworkEntity>& value);
};
