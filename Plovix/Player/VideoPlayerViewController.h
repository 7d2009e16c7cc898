/*
 * Declares the player screen: a controller that holds the movie player, the second-screen window,
 * a system volume view and a volume slider by strong pointers, and its nib views only by weak
 * pointers. The playback session starts playback with playVideoWithURL, ends it with closePlayer,
 * and reads position, length and state back through the three virtual player getters. Control
 * actions, the tap, screen notifications and movie-player notifications arrive as public methods,
 * next to the state, toolbar and timer methods they work with. Callbacks go out through a weakly
 * held delegate, and each optional callback is named by a VideoPlayerDelegateMethod value.
 */
#pragma once
// The full-screen video player: a movie player without the system's controls
// under the screen's own toolbars (done, position slider with elapsed and
// remaining time, full screen, volume, play/pause, previous, next, AirPlay),
// a loading view, toolbars that hide 7 seconds after the last touch, and a
// second screen that takes the video while the controls stay here. It
// remembers nothing; its delegate, the playback session, hears of every state
// change, end, neighbour request and close.
#include <memory>
#include <optional>
#include <string>

#include "UIKit/UIControl.h"
#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UIViewController.h"

class MPMoviePlayerController;
class MPVolumeView;
class NSTimer;
class UIActivityIndicatorView;
class UIButton;
class UIControl;
class UILabel;
class UISlider;
class UITapGestureRecognizer;
class UIWindow;
class UIYelloweSlider;
struct NSNotification;

// The optional methods of the delegate: the screen asks before each call.
enum class VideoPlayerDelegateMethod {
    PlaybackStateDidChanged,
    PlaybackFinishedWithError,
    RequestPreviousVideo,
    RequestNextVideo,
    Closed,
};

class VideoPlayerViewControllerDelegate {
public:
    virtual ~VideoPlayerViewControllerDelegate() = default;
    // Every value gets false by default, so overriding a callback alone is not enough: the
    // subclass must also answer true here for that callback's value.
    virtual bool respondsTo(VideoPlayerDelegateMethod) const { return false; }
    virtual void videoPlayerPlaybackStateDidChanged() {}
    virtual void videoPlayerPlaybackFinishedWithError(bool /*error*/) {}
    virtual void videoPlayerRequestPreviousVideo() {}
    virtual void videoPlayerRequestNextVideo() {}
    virtual void videoPlayerClosed() {}
};

// The screen is also its own gesture-recognizer delegate, so the override further down answers for
// its single-tap recognizer.
class VideoPlayerViewController : public UIViewController, public UIGestureRecognizerDelegate {
public:
    // The player states.
    enum : int { kStateLoading = 0, kStatePlaying = 1, kStatePaused = 2, kStateStopped = 3 };
    static constexpr double kHideDelay = 7.0;
    // Refresh period in seconds: 0.05 gives 20 refreshes per second.
    static constexpr double kRefreshInterval = 0.05;
    // A quarter of a second for each toolbar animation.
    static constexpr double kToolbarAnimationDuration = 0.25;

    // Loads "VideoPlayerViewController_iPad" or "VideoPlayerViewController_iPhone".
    VideoPlayerViewController();
    ~VideoPlayerViewController() override;
    static void registerNibs();

    // Locks the weak reference, so the result is null once whoever owns the delegate has released
    // it; callers must check before use.
    std::shared_ptr<VideoPlayerViewControllerDelegate> delegate() const { return _delegate.lock(); }
    // Only a weak reference is stored, so the screen never keeps its delegate alive.
    void setDelegate(std::weak_ptr<VideoPlayerViewControllerDelegate> d) { _delegate = std::move(d); }
    // Owned here, unlike the outlets below, so the window lives as long as the screen holds it.
    const std::shared_ptr<UIWindow>& tvOutWindow() const { return _tvOutWindow; }
    const std::shared_ptr<MPMoviePlayerController>& mediaPlayer() const { return _mediaPlayer; }
    const std::shared_ptr<UISlider>& fakeVolumeSlider() const { return _fakeVolumeSlider; }
    bool canPlayPreviousVideo() const { return _canPlayPreviousVideo; }
    bool canPlayNextVideo() const { return _canPlayNextVideo; }
    // These setters only store the flags; no button is refreshed by them.
    void setCanPlayPreviousVideo(bool c) { _canPlayPreviousVideo = c; }
    void setCanPlayNextVideo(bool c) { _canPlayNextVideo = c; }

    // ---- outlets ----
    std::shared_ptr<UIView> recognizerView() const { return _recognizerView.lock(); }
    // Every outlet getter locks a weak reference and returns null once the view it named is gone,
    // so each use must check for null.
    std::shared_ptr<UIView> topToolbar() const { return _topToolbar.lock(); }
    std::shared_ptr<UIButton> doneButton() const { return _doneButton.lock(); }
    std::shared_ptr<UIView> loadingView() const { return _loadingView.lock(); }
    std::shared_ptr<UIActivityIndicatorView> loadingIndicator() const { return _loadingIndicator.lock(); }
    std::shared_ptr<UILabel> loadingTitleLabel() const { return _loadingTitleLabel.lock(); }
    std::shared_ptr<UIView> topControlsContainerView() const { return _topControlsContainerView.lock(); }
    std::shared_ptr<UIYelloweSlider> prosressSlider() const { return _prosressSlider.lock(); }
    std::shared_ptr<UILabel> currentTimeLabel() const { return _currentTimeLabel.lock(); }
    std::shared_ptr<UILabel> remainingTimeLabel() const { return _remainingTimeLabel.lock(); }
    std::shared_ptr<UIButton> fullScreenButton() const { return _fullScreenButton.lock(); }
    std::shared_ptr<UILabel> titleLabel() const { return _titleLabel.lock(); }
    std::shared_ptr<UIView> bottomToolbar() const { return _bottomToolbar.lock(); }
    std::shared_ptr<UIYelloweSlider> volumeSlider() const { return _volumeSlider.lock(); }
    std::shared_ptr<UIButton> previousPlayerButton() const { return _previousPlayerButton.lock(); }
    std::shared_ptr<UIButton> playPlayerButton() const { return _playPlayerButton.lock(); }
    std::shared_ptr<UIButton> pausePlayerButton() const { return _pausePlayerButton.lock(); }
    std::shared_ptr<UIButton> nextPlayerButton() const { return _nextPlayerButton.lock(); }
    std::shared_ptr<MPVolumeView> airPlayView() const { return _airPlayView.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

    // ---- used by the playback session ----
    void playVideoWithURL(const std::string& url, bool streamMode, double initialPlaybackTime, bool canGoToNextVideo,
                          bool canGoToPrevVideo);
    void closePlayer();
    void applicationBecomeActive();

    // ---- read by the position memory ----
    virtual double playerCurrentPlaybackTime() const;
    // The player getters are virtual, so a subclass can supply its own position, length and state
    // to whatever reads them.
    virtual double playerDuration() const;
    virtual int playerPlaybackState() const;

    // ---- actions ----
    void doneButtonClicked(UIControl& sender);
    void playButtonClicked(UIControl& sender);
    void pauseButtonClicked(UIControl& sender);
    void previousButtonClicked(UIControl& sender);
    void nextButtonClicked(UIControl& sender);
    void progressValueChanged(UIControl& sender);
    void progressSliderDidEndEditing(UIControl& sender);
    void volumeValueChanged(UIControl& sender);
    void volumeSliderDidEndEditing(UIControl& sender);
    void volumeDidChanged();
    void fullScreenButtonClicked();
    void singleTapRecognizedBy(UIGestureRecognizer& recognizer);
    // Always answers true, so the screen's tap is recognized together with any other recognizer on
    // the same touch instead of one blocking the other.
    std::optional<bool> gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        UIGestureRecognizer&, UIGestureRecognizer&) override {
        return true;
    }

    // ---- second screen ----
    void setupAppearance();
    void connectTVOut();
    void disconnectTVOut();
    void screenDidConnect(const NSNotification& note);
    void screenDidDisconnect(const NSNotification& note);

    // ---- state, toolbars, refresh ----
    int currentPlayerState() const { return _currentPlayerState; }
    bool isNavigationPresented() const { return _isNavigationPresented; }
    bool inFullScreen() const { return _inFullScreen; }
    void changePlayerState(int state);
    void updateNavigationControls();
    void showNavigation(bool show, bool animated);
    void showPlayerNavigation();
    void hidePlayerNavigationAfterDelay();
    void hidePlayerNavigation();
    void togglePlayerNavigation();
    // While playing; the timer rests while the toolbars are hidden.
    void startUpdateTimer();
    void stopUpdateTimer();
    bool isUpdateTimerRunning() const;
    bool isHideScheduled() const;
    void updatePlayerProgress();
    void updateProgressLabels();
    void fullScreenEnabled(bool enabled);
    // "01:15", "1:02:05"; negative or not a number reads "00:00".
    static std::string formattedTime(double seconds);

    // ---- movie player notifications ----
    void playerLoadStateDidChanged(const NSNotification& note);
    void playerPlaybackStateDidChange(const NSNotification& note);
    void playerPlaybackDidFinish(const NSNotification& note);

    // ---- the screen ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskAll; }
    bool prefersStatusBarHidden() const override { return true; }

private:
    std::shared_ptr<VideoPlayerViewController> self();
    bool respondsTo(VideoPlayerDelegateMethod m) const;
    void cancelPendingCalls();
    void observePlayerChanges();
    void stopObservingPlayer();
    bool isProgressSliderTouched() const;
    bool isVolumeSliderTouched() const;

    std::weak_ptr<VideoPlayerViewControllerDelegate> _delegate;
    // Strong references: these objects stay alive as long as the screen holds them, unlike the
    // weak outlets below.
    std::shared_ptr<UIWindow> _tvOutWindow;
    std::shared_ptr<MPMoviePlayerController> _mediaPlayer;
    std::shared_ptr<MPVolumeView> _systemVolumeView;
    std::shared_ptr<UISlider> _fakeVolumeSlider;
    // Both start false, so the previous and next flags read false until the session sets them.
    bool _canPlayPreviousVideo = false, _canPlayNextVideo = false;

    // Weak references to nib views; the screen owns none of them.
    std::weak_ptr<UIView> _recognizerView, _topToolbar, _loadingView, _topControlsContainerView, _bottomToolbar;
    std::weak_ptr<UIButton> _doneButton, _fullScreenButton, _previousPlayerButton, _playPlayerButton,
        _pausePlayerButton, _nextPlayerButton;
    std::weak_ptr<UIActivityIndicatorView> _loadingIndicator;
    std::weak_ptr<UILabel> _loadingTitleLabel, _currentTimeLabel, _remainingTimeLabel, _titleLabel;
    std::weak_ptr<UIYelloweSlider> _prosressSlider, _volumeSlider;
    std::weak_ptr<MPVolumeView> _airPlayView;

    // Starts as kStateLoading, value 0, before any video is given.
    int _currentPlayerState = kStateLoading;
    // The toolbars count as hidden at the start.
    bool _isNavigationPresented = false;
    bool _inFullScreen = false;
    bool _observingScreens = false;
    // Owning pointers to the refresh and hide timers; an empty pointer holds no timer.
    std::shared_ptr<NSTimer> _scheduleTimer;
    std::shared_ptr<NSTimer> _hideTimer;
    // The tap recognizer is owned here.
    std::shared_ptr<UITapGestureRecognizer> _singleTapRecognizer;
};
