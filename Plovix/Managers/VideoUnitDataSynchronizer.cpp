/*
 * Brings a video unit's language versions up to date before playback and resolves the streams of
 * chosen versions, each reporting through a bool block. Episode details are fetched through
 * DataSynchronizer and saved through DataManager. Stream resolution runs a VKParseOperation on an
 * operation queue.
 */
#include "Managers/VideoUnitDataSynchronizer.h"

#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/Entities/LanguageEntity.h"
#include "CoreData/Entities/VideoGroupEntity.h"
#include "CoreData/Entities/VideoUnitEntity.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSOperationQueue.h"
#include "Managers/DataManager.h"
#include "Managers/DataSynchronizer.h"
#include "VKParseOperations/VKParseOperation.h"

void VideoUnitDataSynchronizer::synchVideoUnit(const std::shared_ptr<VideoUnitEntity>& unit, ResultBlock resultBlock) {
    auto artwork = unit ? unit->artworkEntity() : nullptr;
    // Only type 1 (ArtworkTypeTVShow) needs episode details. A unit with no artwork, or with a
    // missing type (read as 0), or with any other type reports true at once.
    if (!artwork || artwork->type().value_or(0) != 1) {
        if (resultBlock) resultBlock(true);
        return;
    }
    auto group = unit->videoGroup();
    // Without a usable answer, what is stored decides.
    auto fallback = [unit, resultBlock] {
        if (resultBlock) resultBlock(!unit->activeLanguages().empty());
    };
    // The request is keyed by the show's remote id, the season number (absent when the unit has no
    // group) and the episode number.
    DataSynchronizer::shared()->getEpisodeDetailsForTVShow(
        artwork->remoteId(), group ? group->number() : std::nullopt, unit->number(),
        [unit, resultBlock, fallback](std::optional<nlohmann::json> answer, std::optional<NSError>) {
            // The error is never read. A missing answer, or one that is not a JSON array, falls
            // back to the stored languages, as does a failed save below.
            if (!answer || !answer->is_array()) {
                fallback();
                return;
            }
            DataManager::shared()->saveEpisodeDetails(unit, *answer, [resultBlock, fallback](bool success) {
                if (!success) {
                    fallback();
                    return;
                }
                if (resultBlock) resultBlock(true);
            });
        });
}

void VideoUnitDataSynchronizer::syncVideoUnitLanguages(const std::vector<std::shared_ptr<LanguageEntity>>& languages,
                                                       ResultBlock resultBlock) {
    auto operation = VKParseOperation::operationForLanguages(languages);
    // The operation keeps itself alive through its completion until that has
    // run on the main queue.
    auto holder = std::make_shared<std::shared_ptr<VKParseOperation>>(operation);
    // The block always passes true, so callers learn only that the operation completed, not how it
    // went.
    operation->setCompletionBlock([holder, resultBlock] {
        // Resetting the shared pointer breaks the cycle of operation, its completion block and
        // this holder, so the operation can be freed after this run.
        holder->reset();
        if (resultBlock) resultBlock(true);
    });
    NSOperationQueue queue;
    queue.setName("VideoUnitDataSynchronizer");
    queue.addOperation(operation);
}
