#pragma once
// The video-unit panel: one playable video (a movie, an episode, a music
// video) offered for watching, downloading, playing offline and deleting.
// It shows what the store holds at once, then refreshes the unit's languages
// and streams and rebuilds itself; download completions and removals reach
// it through notifications. Owners embed its view in a container of their
// own and hold the panel as a plain object. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Models/ArtworkType.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIViewController.h"

class LanguageEntity;
class PlaybackManager;
class QKSegmentedControl;
class QualityEntity;
class UnderlineButton;
class VideoInfoLoadingView;
class VideoUnitEntity;
struct NSNotification;

// The optional methods of the panel's delegate: the panel asks before each call.
enum class VideoUnitControllerDelegateMethod {
    ActionWasTriggeredButDeprecatedForNow,
    DownloadDidStarted,
    CanReportAboutProblems,
};

class VideoUnitControllerDelegate {
public:
    virtual ~VideoUnitControllerDelegate() = default;
    virtual bool respondsTo(VideoUnitControllerDelegateMethod) const { return false; }
    // A watch or play request was dropped while the owner's full-screen ad loads.
    virtual void actionWasTriggeredButDeprecatedForNow() {}
    // The download queue accepted a download started in this panel.
    virtual void downloadDidStarted() {}
    // Whether a problem report about the unit makes sense now.
    virtual void canReportAboutProblems(bool /*allowed*/) {}
};

class VideoUnitController : public UIViewController {
public:
    // Thumbnail sizes in points.
    static constexpr CGSize kThumbnailSizePhone{320, 180};
    static constexpr CGSize kThumbnailSizePad{468, 262};

    // A panel for the unit (none: a movie panel without languages), with its
    // playback session.
    static std::shared_ptr<VideoUnitController> controllerWithVideoUnit(std::shared_ptr<VideoUnitEntity> videoUnit);
    // "VideoUnitMovieView_iPhone" ... "VideoUnitMusicView_iPad", by title type and device.
    static std::string nibNameForArtworkType(ArtworkType type);
    static void registerNibs();

    explicit VideoUnitController(std::optional<std::string> nibName);
    ~VideoUnitController() override;

    void viewDidLoad() override;

    std::shared_ptr<VideoUnitControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<VideoUnitControllerDelegate> d) { _delegate = std::move(d); }
    bool waitForFullScreenBunnerLoading() const { return _waitForFullScreenBunnerLoading; }
    void setWaitForFullScreenBunnerLoading(bool wait) { _waitForFullScreenBunnerLoading = wait; }
    const std::shared_ptr<VideoUnitEntity>& videoUnit() const { return _videoUnit; }
    const std::shared_ptr<PlaybackManager>& playbackManager() const { return _playbackManager; }

    // The languages behind the language segments, in segment order, and their names.
    const std::vector<std::shared_ptr<LanguageEntity>>& inputLangs() const { return _inputLangs; }
    const std::vector<std::string>& languageNames() const { return _languageNames; }
    long selectedLanguageIndex() const { return _selectedLanguageIndex; }
    long selectedQualityIndex() const { return _selectedQualityIndex; }
    // The language at the selected index; none when the index is out of range.
    std::shared_ptr<LanguageEntity> selectedLanguage() const;
    std::shared_ptr<QualityEntity> selectedQuality() const;

    // ---- steps ----
    void disableControls(bool disable);
    void updateVideoUnitInfo();
    void languagesValueChanged(UIControl& sender);
    void qualitiesValueChanged(UIControl& sender);
    void buildForLanguages(const std::vector<std::shared_ptr<LanguageEntity>>& languages);
    void buildLanguages();
    void buildQualitiesForLanguage();
    void configurateActionButtons();
    void artworkStatusChanged(const NSNotification& notification);
    static long findFirstLoadedLanguage(const std::vector<std::shared_ptr<LanguageEntity>>& languages);
    static bool atLeastOneLanguageActive(const std::vector<std::shared_ptr<LanguageEntity>>& languages);
    std::optional<std::string> directURLForSelectedQuality() const;

    // ---- actions ----
    void downloadButtonClicked(UIControl& sender);
    void watchButtonClicked(UIControl& sender);
    void playButtonClicked(UIControl& sender);
    void deleteButtonClicked(UIControl& sender);
    void vkErrorButtonClicked(UIControl& sender);
    void removeDownloadedVideo();
    // The full-screen-ad gate of watching and playing.
    bool actionAllowed();

    // ---- outlets ----
    std::shared_ptr<UILabel> videoUnitTitleLabel() const { return _videoUnitTitleLabel.lock(); }
    std::shared_ptr<UIImageView> thumbnailImageView() const { return _thumbnailImageView.lock(); }
    std::shared_ptr<UIActivityIndicatorView> indicatorView() const { return _indicatorView.lock(); }
    std::shared_ptr<UnderlineButton> playBigButton() const { return _playBigButton.lock(); }
    std::shared_ptr<VideoInfoLoadingView> progressView() const { return _progressView.lock(); }
    std::shared_ptr<UIView> languagesSegmentContainer() const { return _languagesSegmentContainer.lock(); }
    std::shared_ptr<UIView> qualitiesSegmentContainer() const { return _qualitiesSegmentContainer.lock(); }
    std::shared_ptr<UILabel> messageLabel() const { return _messageLabel.lock(); }
    std::shared_ptr<UIButton> vkErrorButton() const { return _vkErrorButton.lock(); }
    std::shared_ptr<UnderlineButton> downloadButton() const { return _downloadButton.lock(); }
    std::shared_ptr<UnderlineButton> watchButton() const { return _watchButton.lock(); }
    std::shared_ptr<UnderlineButton> playButton() const { return _playButton.lock(); }
    std::shared_ptr<UnderlineButton> deleteButton() const { return _deleteButton.lock(); }
    const std::shared_ptr<QKSegmentedControl>& languagesSegmentControl() const { return _languagesSegmentControl; }
    const std::shared_ptr<QKSegmentedControl>& qualitiesSegmentControl() const { return _qualitiesSegmentControl; }
    const std::shared_ptr<UIImageView>& downloadImageView() const { return _downloadImageView; }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

private:
    std::shared_ptr<VideoUnitController> self();
    bool delegateResponds(VideoUnitControllerDelegateMethod method) const;
    void tellCanReportAboutProblems(bool allowed);
    // Rebuilds the unit's languages once the refresh has ended.
    void finishRefresh(bool rebuild, bool showUpdateError);
    std::shared_ptr<QKSegmentedControl> replaceSegmentControl(std::shared_ptr<QKSegmentedControl>& control,
                                                              const std::shared_ptr<UIView>& container);
    void showFileMissedAlert() const;
    void loadThumbnail();

    std::weak_ptr<VideoUnitControllerDelegate> _delegate;
    bool _waitForFullScreenBunnerLoading = false;
    std::shared_ptr<VideoUnitEntity> _videoUnit;
    std::shared_ptr<PlaybackManager> _playbackManager;
    std::vector<std::shared_ptr<LanguageEntity>> _inputLangs;
    std::vector<std::string> _languageNames;
    std::vector<std::shared_ptr<QualityEntity>> _shownQualities;
    long _selectedLanguageIndex = -1;
    long _selectedQualityIndex = 0;
    std::shared_ptr<UIImageView> _downloadImageView;
    std::shared_ptr<QKSegmentedControl> _languagesSegmentControl, _qualitiesSegmentControl;

    std::weak_ptr<UILabel> _videoUnitTitleLabel;
    std::weak_ptr<UIImageView> _thumbnailImageView;
    std::weak_ptr<UIActivityIndicatorView> _indicatorView;
    std::weak_ptr<UnderlineButton> _playBigButton;
    std::weak_ptr<VideoInfoLoadingView> _progressView;
    std::weak_ptr<UIView> _languagesSegmentContainer, _qualitiesSegmentContainer;
    std::weak_ptr<UILabel> _messageLabel;
    std::weak_ptr<UIButton> _vkErrorButton;
    std::weak_ptr<UnderlineButton> _downloadButton, _watchButton, _playButton, _deleteButton;
};
