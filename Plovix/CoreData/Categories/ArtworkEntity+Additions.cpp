/*
 * Adds reads and edits to the artwork entity: the first video of its first group, a sorted genre
 * list, the active group number, an asynchronous lookup of recommended titles by remote id,
 * favourites toggling, and music group titles. Reads follow the entity's relationships, and writes
 * save the default context or undo the change.
 */
#include <algorithm>

#include "CoreData/Categories/NSManagedObject+FetchRequest.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/Entities/CategoryEntity.h"
#include "CoreData/Entities/VideoGroupEntity.h"
#include "CoreData/Entities/VideoUnitEntity.h"
#include "Foundation/Lenient.h"
#include "Foundation/NSOperationQueue.h"

// Takes the first unit of the first group, in the order the relationships return them; the result
// is null when either is empty.
std::shared_ptr<VideoUnitEntity> ArtworkEntity::movieVideoUnit() const {
    auto groups = videoGroups();
    if (groups.empty()) return nullptr;
    auto units = groups.front()->videoUnits();
    return units.empty() ? nullptr : units.front();
}

std::string ArtworkEntity::genres() const {
    std::vector<std::string> titles;
    for (const auto& c : categories())
        if (auto t = c->title()) titles.push_back(*t);
    // Sorting first lets unique drop the repeats: Drama, Comedy, Drama gives "Comedy, Drama".
    std::sort(titles.begin(), titles.end());
    titles.erase(std::unique(titles.begin(), titles.end()), titles.end());
    std::string out;
    for (const auto& t : titles) out += (out.empty() ? "" : ", ") + t;
    return out;
}

std::optional<std::int64_t> ArtworkEntity::activeGroupNumber() const {
    auto viewed = viewedGroupNumber();
    // A stored -1 is replaced by the seasons count, so -1 with 5 seasons gives 5; an absent number
    // stays absent.
    if (viewed.value_or(0) == -1) return seasonsCount();
    return viewed;
}

void ArtworkEntity::recommendedMoviesWithResultBlock(
    std::function<void(std::vector<NSManagedObjectID>)> resultBlock) const {
    std::vector<std::string> ids;
    if (auto text = recommended(); text && !text->empty()) {
        std::size_t start = 0;
        // Splits on every comma without trimming: "12,,7" gives "12", "" and "7", and each piece
        // is then parsed leniently.
        while (true) {
            auto comma = text->find(',', start);
            ids.push_back(text->substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    // The lookup runs on a new background queue, and the result block is always called on the main
    // queue, with an empty list when there is no context.
    auto queue = std::make_shared<NSOperationQueue>();
    queue->addOperationWithBlock([ids = std::move(ids), resultBlock = std::move(resultBlock)] {
        std::vector<NSManagedObjectID> result;
        if (auto context = MR_context()) {
            context->performBlockAndWait([&] {
                for (const auto& id : ids) {
                    auto movie = fetchOneObjectWithPredicate<ArtworkEntity>(
                        NSKeyPath("remoteId") == lenient::intValue(std::string_view(id)) && NSKeyPath("type") == 0 &&
                            NSKeyPath("isActive") == true,
                        context);
                    // Object IDs rather than objects cross to the main queue, because the objects
                    // belong to this background context.
                    if (movie) result.push_back(movie->objectID());
                }
            });
        }
        dispatch_async(dispatch_get_main_queue(), [resultBlock, result = std::move(result)] {
            if (resultBlock) resultBlock(result);
        });
    });
}

void ArtworkEntity::addToFavorites() {
    setInFavorites(true);
    setAddedToFavoriteDate(NSDate::date());
    saveOrRevert();
}

void ArtworkEntity::removeFromFavorites() {
    setInFavorites(false);
    setAddedToFavoriteDate(std::nullopt);
    saveOrRevert();
}

void ArtworkEntity::saveOrRevert() {
    // A refused save (the store logs it) leaves the title as the file has it.
    auto context = MR_defaultContext();
    // refreshObject with false throws away the unsaved changes, so a favourite toggle whose save
    // fails is undone in memory.
    if (context && !MR_saveOnlySelfAndWait(context)) context->refreshObject(shared_from_this(), false);
}

std::shared_ptr<ArtworkEntity> ArtworkEntity::artworkWithMOId(const NSManagedObjectID& objectID) {
    auto context = MR_defaultContext();
    return context ? std::dynamic_pointer_cast<ArtworkEntity>(context->objectWithID(objectID)) : nullptr;
}

std::string ArtworkEntity::musicGroupTitle(std::optional<std::int64_t> groupNumber) {
    // An absent number, or any number outside 1-3, gives an empty title.
    switch (groupNumber.value_or(0)) {
        case 1:
            return "Other";
        case 2:
            return "Concerts";
        case 3:
            return "Clips";
        default:
            return "";
    }
}
