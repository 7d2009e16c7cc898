#pragma once
// One playback session: plays a video unit in a chosen language version, from
// its downloaded file or as a stream, in the player screen presented once
// over the window's root; keeps the stack of units that next and previous
// walk through (a neighbour's downloaded file of the same language, else its
// streams fetched anew in the nearest lower quality); remembers positions;
// pings the title's rating when a stream starts and logs "stream_results"
// when one ends. Made by the video-unit panel and the downloaded-files screen.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Player/VideoPlayerViewController.h"

class LanguageEntity;
class PlaybackProgressSynchronizer;
class QualityEntity;
class VideoUnitEntity;

class PlaybackManager : public VideoPlayerViewControllerDelegate, public std::enable_shared_from_this<PlaybackManager> {
public:
    using SearchBlock = std::function<void(bool found, std::shared_ptr<LanguageEntity> language)>;

    static std::shared_ptr<PlaybackManager> managerWithVideoUnit(std::shared_ptr<VideoUnitEntity> videoUnit);
    explicit PlaybackManager(std::shared_ptr<VideoUnitEntity> videoUnit);
    ~PlaybackManager() override;
    PlaybackManager(const PlaybackManager&) = delete;
    PlaybackManager& operator=(const PlaybackManager&) = delete;

    std::shared_ptr<VideoPlayerViewController> videoPlayerViewController() const { return _videoPlayer.lock(); }
    const std::vector<std::shared_ptr<VideoUnitEntity>>& playableStack() const { return _playableStack; }
    const std::shared_ptr<PlaybackProgressSynchronizer>& progressSynchronizer() const { return _progressSynchronizer; }
    const std::shared_ptr<VideoUnitEntity>& initialVideoUnit() const { return _initialVideoUnit; }
    const std::shared_ptr<VideoUnitEntity>& playableVideo() const { return _playableVideo; }
    const std::string& requiredLanguageName() const { return _requiredLanguageName; }
    std::int64_t requiredQualityGrage() const { return _requiredQualityGrage; }
    bool tracksPlayerStatus() const { return _trackPlayerStatus; }

    void applicationDidBecomeActive();
    // WATCH passes the selected quality, PLAY nil (a downloaded language).
    void playVideoWithLanguage(const std::shared_ptr<LanguageEntity>& language,
                               const std::shared_ptr<QualityEntity>& quality);
    // From the downloaded-files screen.
    void playDownloadedLanguage(const std::shared_ptr<LanguageEntity>& language);
    // A stream address in stream mode, else a file path.
    void playVideoWithURL(const std::string& url, bool streamMode);

    // ---- VideoPlayerViewControllerDelegate ----
    bool respondsTo(VideoPlayerDelegateMethod) const override { return true; }
    void videoPlayerClosed() override;
    void videoPlayerPlaybackStateDidChanged() override;
    void videoPlayerPlaybackFinishedWithError(bool error) override;
    void videoPlayerRequestPreviousVideo() override;
    void videoPlayerRequestNextVideo() override;

    void searchRequiredLanguageWithCompletionBlock(SearchBlock block);
    std::optional<std::string> pathForDownloadedLanguage() const;

private:
    void requestNeighbour(int direction);
    void showFileMissedAlert() const;

    std::weak_ptr<VideoPlayerViewController> _videoPlayer;
    std::vector<std::shared_ptr<VideoUnitEntity>> _playableStack;
    std::shared_ptr<PlaybackProgressSynchronizer> _progressSynchronizer;
    std::shared_ptr<VideoUnitEntity> _initialVideoUnit;
    std::shared_ptr<VideoUnitEntity> _playableVideo;
    std::string _requiredLanguageName;
    std::int64_t _requiredQualityGrage = 1;
    bool _trackPlayerStatus = false;
    // Moves on with every close and every new play: a late answer of a
    // neighbour fetch from before it is dropped.
    std::uint64_t _generation = 0;
};
