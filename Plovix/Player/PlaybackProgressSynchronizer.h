#pragma once
// How far the user has watched one video unit: while the player plays it and
// the application is active, the position goes into the unit's record every
// 5 seconds, and once more whenever the playback session asks (a change of
// the playback state, the end of the video). A video watched to its very end
// starts again from 0.99 seconds next time.
#include <memory>

class NSTimer;
class VideoPlayerViewController;
class VideoUnitEntity;

class PlaybackProgressSynchronizer : public std::enable_shared_from_this<PlaybackProgressSynchronizer> {
public:
    static constexpr double kSaveInterval = 5.0;
    // The start position stored for a video watched to its end.
    static constexpr float kFinishedInitialPlayback = 0.99f;

    static std::shared_ptr<PlaybackProgressSynchronizer> synchronizerForVideoUnit(
        std::shared_ptr<VideoUnitEntity> videoUnit, const std::shared_ptr<VideoPlayerViewController>& videoPlayer);
    PlaybackProgressSynchronizer(std::shared_ptr<VideoUnitEntity> videoUnit,
                                 std::weak_ptr<VideoPlayerViewController> videoPlayer);
    ~PlaybackProgressSynchronizer();

    std::shared_ptr<VideoPlayerViewController> playerController() const { return _playerController.lock(); }
    const std::shared_ptr<VideoUnitEntity>& videoUnit() const { return _videoUnit; }
    bool isTracking() const;

    // Starts (again) the 5-second saves.
    void track();
    // Stops them; saves nothing.
    void stop();
    // Saves the position now, unless the duration is not known yet.
    void sync();
    // The timer's step.
    void refresh();

private:
    std::weak_ptr<VideoPlayerViewController> _playerController;
    std::shared_ptr<VideoUnitEntity> _videoUnit;
    std::shared_ptr<NSTimer> _timer;
};
