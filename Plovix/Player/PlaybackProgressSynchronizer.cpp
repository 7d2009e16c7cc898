/*
 * Saves one video unit's watched position, read from a player it holds only weakly. track() starts
 * a repeating timer whose refresh() calls sync() only while the player exists, the application is
 * active and the player reports state 1; sync() can also be called directly. The save runs in a
 * MagicalRecord block that fetches the unit again by its object ID.
 */
#include "Player/PlaybackProgressSynchronizer.h"

#include <algorithm>
#include <cmath>

#include "CoreData/Entities/VideoUnitEntity.h"
#include "CoreData/MagicalRecord.h"
#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSTimer.h"
#include "Player/VideoPlayerViewController.h"
#include "UIKit/UIApplication.h"

std::shared_ptr<PlaybackProgressSynchronizer> PlaybackProgressSynchronizer::synchronizerForVideoUnit(
    std::shared_ptr<VideoUnitEntity> videoUnit, const std::shared_ptr<VideoPlayerViewController>& videoPlayer) {
    return std::make_shared<PlaybackProgressSynchronizer>(std::move(videoUnit), videoPlayer);
}

PlaybackProgressSynchronizer::PlaybackProgressSynchronizer(std::shared_ptr<VideoUnitEntity> videoUnit,
                                                           std::weak_ptr<VideoPlayerViewController> videoPlayer)
    : _playerController(std::move(videoPlayer)), _videoUnit(std::move(videoUnit)) {}

PlaybackProgressSynchronizer::~PlaybackProgressSynchronizer() {
    if (_timer) _timer->invalidate();
}

bool PlaybackProgressSynchronizer::isTracking() const { return _timer && _timer->isValid(); }

// Any earlier timer is stopped first, so only one runs; the timer holds the synchronizer weakly
// and does nothing once it is freed.
void PlaybackProgressSynchronizer::track() {
    stop();
    std::weak_ptr<PlaybackProgressSynchronizer> weak = weak_from_this();
    _timer = NSTimer::scheduledTimerWithTimeInterval(kSaveInterval, true, [weak](NSTimer&) {
        if (auto self = weak.lock()) self->refresh();
    });
}

void PlaybackProgressSynchronizer::stop() {
    if (_timer) _timer->invalidate();
    _timer.reset();
}

void PlaybackProgressSynchronizer::refresh() {
    auto player = playerController();
    // A player that is gone stops the timer for good; an inactive application or any player state
    // other than 1 only skips this step.
    if (!player) {
        stop();
        return;
    }
    if (UIApplication::sharedApplication()->applicationState() != UIApplicationStateActive) return;
    if (player->playerPlaybackState() != 1) return;
    sync();
}

void PlaybackProgressSynchronizer::sync() {
    auto player = playerController();
    if (!player || !_videoUnit) return;
    const double duration = player->playerDuration();
    if (!std::isfinite(duration) || duration <= 0) return;
    const double seconds = player->playerCurrentPlaybackTime();
    if (!std::isfinite(seconds)) return;
    // Clamped to 0…1: 30 s of 120 s stores 0.25 as the fraction and 30 as the start.
    const double fraction = std::clamp(seconds / duration, 0.0, 1.0);
    // The unit's identity and the two values: the save stands even when this
    // synchronizer is freed before the block runs.
    const NSManagedObjectID unitID = _videoUnit->objectID();
    MagicalRecord::saveWithBlock([unitID, fraction, seconds](const std::shared_ptr<NSManagedObjectContext>& context) {
        std::optional<NSError> error;
        auto unit = std::dynamic_pointer_cast<VideoUnitEntity>(context->existingObjectWithID(unitID, &error));
        // A unit no longer in the store, or deleted, is skipped without error.
        if (!unit || unit->isDeleted()) return;
        unit->setCurrentPlayback(fraction);
        // Only a fraction of exactly 1 stores kFinishedInitialPlayback as the start; any other
        // position stores its seconds.
        unit->setInitialPlayback(fraction == 1.0 ? static_cast<double>(kFinishedInitialPlayback) : seconds);
    });
}
