/*
 * Runs the full-screen video player. A layout built in code, one per device and registered as
 * nibs, supplies the toolbars, sliders and buttons, and these are bound to weak outlets by name.
 * playVideoWithURL builds a fresh movie player each time and observes only that player's
 * notifications; its load, playback-state and finish notifications drive changePlayerState, which
 * keeps the buttons, loading view and refresh timer in step, while the finish path asks the
 * delegate for the next video or closes. A one-shot hide timer fades the toolbars a while after
 * they show, and the repeating refresh timer rests while they are hidden. A second screen takes
 * the movie view into its own window; when that screen goes, the view comes back under the
 * toolbars.
 */
#include "Player/VideoPlayerViewController.h"

#include <cmath>
#include <mutex>

#include <fmt/format.h>

#include "Categories/UIDevice+Additions.h"
#include "Constants/AppConstants.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Lenient.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSTimer.h"
#include "Managers/AppearanceManager.h"
#include "MediaPlayer/AVAudioSession.h"
#include "MediaPlayer/MPMoviePlayerController.h"
#include "MediaPlayer/MPVolumeView.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINib.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UIWindow.h"
#include "Views/UIYelloweSlider.h"

namespace {

constexpr const char* kPlayerLogName = "VideoPlayerViewController";
// The alert text after a playback error; playerPlaybackDidFinish maps its "No" button to closing
// and its "Yes" button to the next video.
constexpr const char* kFailureMessage = "Sorry, this video cannot be played right now!\nPlay next video?";

// NaN, infinity, zero and negative durations all count as unknown; playerDuration gives NaN when
// there is no player.
bool isKnownDuration(double d) { return std::isfinite(d) && d > 0; }

// Describes a screen for the log: a match among the connected screens adds its current mode's
// size, printed as "bounds = {{0, 0}, {w, h}}" (the doubled braces are literal ones); a screen no
// longer listed, as on disconnect, gets only its address.
std::string screenDescription(const void* object) {
    for (const auto& screen : UIScreen::screens()) {
        if (screen.get() != object) continue;
        const auto size = screen->currentMode().size();
        return fmt::format("<UIScreen: {}; bounds = {{{{0, 0}}, {{{}, {}}}}}>", object, size.width, size.height);
    }
    return fmt::format("<UIScreen: {}>", object);
}

// ---- the layout, one per device ----

std::shared_ptr<UIButton> imageButton(const char* image, CGRect frame, unsigned autoresizing) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(frame);
    button->setImage(UIImage::imageNamed(image), UIControlStateNormal);
    button->setAutoresizingMask(autoresizing);
    return button;
}

std::shared_ptr<UILabel> timeLabel(CGRect frame, NSTextAlignment alignment, unsigned autoresizing) {
    auto label = std::make_shared<UILabel>(frame);
    label->setText("00:00");
    label->setFont(AppearanceManager::helveticaNeueLightFontOfSize(13));
    label->setTextColor(UIColor::whiteColor());
    label->setTextAlignment(alignment);
    label->setAutoresizingMask(autoresizing);
    return label;
}

// Builds the player's view tree by hand for one device and hands back each named object as an
// outlet, with names matching those setOutlet reads. The frames start from 768×1024 on the iPad
// and 320×568 on the iPhone, and the autoresizing masks stretch them to the real bounds.
UINib::Contents buildPlayerLayout(const std::shared_ptr<UIResponder>& owner, bool pad) {
    using VC = VideoPlayerViewController;
    // Null when the owner is another kind of responder: the views are still built, but no control
    // gets a target.
    auto vc = std::dynamic_pointer_cast<VC>(owner);
    const CGSize size = pad ? CGSizeMake(768, 1024) : CGSizeMake(320, 568);
    const CGFloat W = size.width, H = size.height;
    const CGFloat topH = pad ? 54 : 44, bottomH = pad ? 74 : 96;
    const auto barColour = UIColor::colorWithHexString("000000").colorWithAlphaComponent(0.7);
    UINib::Contents contents;
    auto outlet = [&](const char* name, const std::shared_ptr<UIResponder>& object) {
        contents.outlets.emplace_back(name, object);
    };

    auto view = std::make_shared<UIView>(CGRectMake(0, 0, W, H));
    view->setBackgroundColor(UIColor::blackColor());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    outlet("view", view);

    auto recognizer = std::make_shared<UIView>(CGRectMake(0, 0, W, H));
    recognizer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view->addSubview(recognizer);
    outlet("recognizerView", recognizer);

    // The loading view, in the middle.
    auto loading = std::make_shared<UIView>(CGRectMake((W - 220) / 2, (H - 80) / 2, 220, 80));
    loading->setBackgroundColor(barColour);
    loading->layer()->setCornerRadius(8);
    loading->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                 UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    auto indicator = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhite);
    indicator->setCenter(CGPointMake(110, 30));
    indicator->setColor(UIColor::colorWithHexString("efc000"));
    loading->addSubview(indicator);
    auto loadingTitle = std::make_shared<UILabel>(CGRectMake(0, 52, 220, 20));
    loadingTitle->setText("LOADING...");
    loadingTitle->setFont(AppearanceManager::helveticaNeueLightFontOfSize(14));
    loadingTitle->setTextColor(UIColor::whiteColor());
    loadingTitle->setTextAlignment(NSTextAlignmentCenter);
    loading->addSubview(loadingTitle);
    view->addSubview(loading);
    outlet("loadingView", loading);
    outlet("loadingIndicator", indicator);
    outlet("loadingTitleLabel", loadingTitle);

    // The top toolbar: done, the position with its times, full screen.
    auto top = std::make_shared<UIView>(CGRectMake(0, 0, W, topH));
    top->setBackgroundColor(barColour);
    top->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    auto done = UIButton::buttonWithType(UIButtonTypeCustom);
    done->setFrame(CGRectMake(6, (topH - 30) / 2, 60, 30));
    done->setTitle("DONE", UIControlStateNormal);
    done->setTitleColor(UIColor::colorWithHexString("efc000"), UIControlStateNormal);
    done->titleLabel()->setFont(UIFont::fontWithName("HelveticaNeue", 15));
    top->addSubview(done);
    // The position group sits between the done and full-screen buttons. On the iPhone it is 320 −
    // 72 − 50 = 198 points wide, leaving the slider 198 − 58 − 64 = 76 points between the two
    // clocks; on the iPad these are 646 and 524.
    const CGFloat containerX = 72, containerW = W - containerX - 50;
    auto container = std::make_shared<UIView>(CGRectMake(containerX, 0, containerW, topH));
    container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    auto current = timeLabel(CGRectMake(0, 0, 56, topH), NSTextAlignmentLeft, UIViewAutoresizingNone);
    auto slider = std::make_shared<UIYelloweSlider>(CGRectMake(58, (topH - 34) / 2, containerW - 58 - 64, 34));
    slider->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    slider->sharedInit();
    auto remaining =
        timeLabel(CGRectMake(containerW - 60, 0, 60, topH), NSTextAlignmentRight, UIViewAutoresizingFlexibleLeftMargin);
    container->addSubview(current);
    container->addSubview(slider);
    container->addSubview(remaining);
    top->addSubview(container);
    auto fullScreen = imageButton("PlayerFullScreenOnIcon", CGRectMake(W - 46, (topH - 44) / 2, 44, 44),
                                  UIViewAutoresizingFlexibleLeftMargin);
    top->addSubview(fullScreen);
    view->addSubview(top);
    outlet("topToolbar", top);
    outlet("doneButton", done);
    outlet("topControlsContainerView", container);
    outlet("prosressSlider", slider);
    outlet("currentTimeLabel", current);
    outlet("remainingTimeLabel", remaining);
    outlet("fullScreenButton", fullScreen);

    // The bottom toolbar: previous, play/pause, next in the middle; the volume
    // and the route button (a second row on the iPhone).
    auto bottom = std::make_shared<UIView>(CGRectMake(0, H - bottomH, W, bottomH));
    bottom->setBackgroundColor(barColour);
    bottom->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    const unsigned centred = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin;
    // iPad buttons are centred vertically ((74 − 44) / 2 = 15); iPhone ones sit in a top row at 4,
    // leaving room for the volume row at 56.
    const CGFloat rowY = pad ? (bottomH - 44) / 2 : 4;
    // Previous, play/pause and next sit 60 points apart around the middle, at x = 78, 138 and 198
    // on the iPhone. The play button carries the pause icon and the pause button the play icon,
    // both on one spot; changePlayerState shows one at a time.
    auto previous = imageButton("PlayerPreviousIcon", CGRectMake(W / 2 - 82, rowY, 44, 44), centred);
    auto play = imageButton("PlayerPauseIcon", CGRectMake(W / 2 - 22, rowY, 44, 44), centred);
    auto pause = imageButton("PlayerPlayIcon", CGRectMake(W / 2 - 22, rowY, 44, 44), centred);
    auto next = imageButton("PlayerNextIcon", CGRectMake(W / 2 + 38, rowY, 44, 44), centred);
    auto title = std::make_shared<UILabel>(CGRectMake(12, rowY, pad ? 200 : 64, 44));
    title->setText("PLOVIX");
    title->setFont(AppearanceManager::helveticaNeueLightFontOfSize(pad ? 15 : 11));
    title->setTextColor(UIColor::colorWithHexString("8a8a8a"));
    title->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin);
    const CGFloat volumeY = pad ? (bottomH - 34) / 2 : 56;
    // On the iPhone the volume slider stretches across its own row (320 − 64 = 256 points from x =
    // 12); on the iPad it is 200 points wide at x = 768 − 52 − 200 = 516, just left of the
    // 34-point route button.
    const CGFloat volumeW = pad ? 200 : W - 24 - 40;
    const CGFloat volumeX = pad ? W - 12 - 40 - volumeW : 12;
    auto volume = std::make_shared<UIYelloweSlider>(CGRectMake(volumeX, volumeY, volumeW, 34));
    volume->sharedInit();
    volume->setAutoresizingMask(pad ? UIViewAutoresizingFlexibleLeftMargin : UIViewAutoresizingFlexibleWidth);
    auto airPlay = std::make_shared<MPVolumeView>(CGRectMake(W - 12 - 34, volumeY, 34, 34));
    airPlay->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    for (const auto& v : std::vector<std::shared_ptr<UIView>>{title, previous, play, pause, next, volume, airPlay})
        bottom->addSubview(v);
    view->addSubview(bottom);
    outlet("bottomToolbar", bottom);
    outlet("titleLabel", title);
    outlet("volumeSlider", volume);
    outlet("previousPlayerButton", previous);
    outlet("playPlayerButton", play);
    outlet("pausePlayerButton", pause);
    outlet("nextPlayerButton", next);
    outlet("airPlayView", airPlay);

    if (vc) {
        done->addTarget(vc, &VC::doneButtonClicked, UIControlEventTouchUpInside);
        play->addTarget(vc, &VC::playButtonClicked, UIControlEventTouchUpInside);
        pause->addTarget(vc, &VC::pauseButtonClicked, UIControlEventTouchUpInside);
        previous->addTarget(vc, &VC::previousButtonClicked, UIControlEventTouchUpInside);
        next->addTarget(vc, &VC::nextButtonClicked, UIControlEventTouchUpInside);
        slider->addTarget(vc, &VC::progressValueChanged, UIControlEventValueChanged);
        volume->addTarget(vc, &VC::volumeValueChanged, UIControlEventValueChanged);
        fullScreen->addTarget(vc, &VC::fullScreenButtonClicked, UIControlEventTouchUpInside);
    }
    // Only the root view is a top-level object; the other views are reachable as its subviews.
    contents.topLevelObjects.push_back(view);
    return contents;
}

}  // namespace

// Registers both layouts once per process; the constructor calls it every time, so the layouts
// exist before the view is first loaded by nib name.
void VideoPlayerViewController::registerNibs() {
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        UINib::registerNib("VideoPlayerViewController_iPhone",
                           [](const std::shared_ptr<UIResponder>& owner) { return buildPlayerLayout(owner, false); });
        UINib::registerNib("VideoPlayerViewController_iPad",
                           [](const std::shared_ptr<UIResponder>& owner) { return buildPlayerLayout(owner, true); });
    });
}

// The nib name chosen here decides which layout buildPlayerLayout builds when the view loads.
VideoPlayerViewController::VideoPlayerViewController()
    : UIViewController(isIPad() ? std::string("VideoPlayerViewController_iPad")
                                : std::string("VideoPlayerViewController_iPhone")) {
    registerNibs();
}

// The timers and notification blocks of this file hold the controller only weakly, so this only
// stops their future firings.
VideoPlayerViewController::~VideoPlayerViewController() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
    if (_scheduleTimer) _scheduleTimer->invalidate();
    if (_hideTimer) _hideTimer->invalidate();
}

// The controller must be owned by a shared_ptr; every weak capture in this file starts from here.
std::shared_ptr<VideoPlayerViewController> VideoPlayerViewController::self() {
    return std::static_pointer_cast<VideoPlayerViewController>(shared_from_this());
}

// Fills the weak outlets from the layout by name. Every name listed answers true, and an object of
// another type leaves its slot empty; other names, "view" among them, go to the base class.
bool VideoPlayerViewController::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    auto as = [&]<typename T>(std::weak_ptr<T>& slot) {
        slot = std::dynamic_pointer_cast<T>(object);
        return true;
    };
    if (name == "recognizerView") return as(_recognizerView);
    if (name == "topToolbar") return as(_topToolbar);
    if (name == "doneButton") return as(_doneButton);
    if (name == "loadingView") return as(_loadingView);
    if (name == "loadingIndicator") return as(_loadingIndicator);
    if (name == "loadingTitleLabel") return as(_loadingTitleLabel);
    if (name == "topControlsContainerView") return as(_topControlsContainerView);
    if (name == "prosressSlider") return as(_prosressSlider);
    if (name == "currentTimeLabel") return as(_currentTimeLabel);
    if (name == "remainingTimeLabel") return as(_remainingTimeLabel);
    if (name == "fullScreenButton") return as(_fullScreenButton);
    if (name == "titleLabel") return as(_titleLabel);
    if (name == "bottomToolbar") return as(_bottomToolbar);
    if (name == "volumeSlider") return as(_volumeSlider);
    if (name == "previousPlayerButton") return as(_previousPlayerButton);
    if (name == "playPlayerButton") return as(_playPlayerButton);
    if (name == "pausePlayerButton") return as(_pausePlayerButton);
    if (name == "nextPlayerButton") return as(_nextPlayerButton);
    if (name == "airPlayView") return as(_airPlayView);
    return UIViewController::setOutlet(name, object);
}

// False whenever no delegate is set, so each call guarded by this never reaches a null delegate.
bool VideoPlayerViewController::respondsTo(VideoPlayerDelegateMethod m) const {
    auto d = delegate();
    return d && d->respondsTo(m);
}

// ---- the screen ----

void VideoPlayerViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    auto& center = NSNotificationCenter::defaultCenter();
    // The screen connect and disconnect observers added here stay until viewWillDisappear removes
    // every observer of this controller.
    std::weak_ptr<VideoPlayerViewController> weak = self();
    center.addObserver(this, std::string(UIScreenDidConnectNotification), nullptr, [weak](const NSNotification& n) {
        if (auto s = weak.lock()) s->screenDidConnect(n);
    });
    center.addObserver(this, std::string(UIScreenDidDisconnectNotification), nullptr, [weak](const NSNotification& n) {
        if (auto s = weak.lock()) s->screenDidDisconnect(n);
    });

    // The system volume, read and set through the slider of a hidden volume view.
    _systemVolumeView = std::make_shared<MPVolumeView>(CGRectMake(-100, -100, 10, 10));
    _systemVolumeView->setShowsRouteButton(false);
    _systemVolumeView->setShowsVolumeSlider(false);
    _systemVolumeView->setHidden(true);
    view()->addSubview(_systemVolumeView);
    // The first UISlider inside the hidden volume view becomes the fake slider; if none is found,
    // volumeValueChanged and volumeDidChanged do nothing.
    for (const auto& sub : _systemVolumeView->subviews()) {
        if (auto slider = std::dynamic_pointer_cast<UISlider>(sub)) {
            _fakeVolumeSlider = slider;
            break;
        }
    }
    auto me = self();
    // A system volume change, seen through the fake slider, is copied back to the visible slider
    // by volumeDidChanged.
    if (_fakeVolumeSlider)
        _fakeVolumeSlider->addTarget(me, &VideoPlayerViewController::volumeDidChanged, UIControlEventValueChanged);
    // Releasing the position slider resumes playing and restarts the hide countdown; releasing the
    // volume slider only restarts the countdown.
    if (auto slider = prosressSlider())
        slider->addTarget(me, &VideoPlayerViewController::progressSliderDidEndEditing,
                          UIControlEventTouchUpInside | UIControlEventTouchUpOutside);
    if (auto slider = volumeSlider())
        slider->addTarget(me, &VideoPlayerViewController::volumeSliderDidEndEditing,
                          UIControlEventTouchUpInside | UIControlEventTouchUpOutside);
    setupAppearance();

    // A single one-finger tap on the full-size recognizer view toggles the toolbars.
    _singleTapRecognizer = std::make_shared<UITapGestureRecognizer>(this, [weak](UIGestureRecognizer& r) {
        if (auto s = weak.lock()) s->singleTapRecognizedBy(r);
    });
    _singleTapRecognizer->setNumberOfTapsRequired(1);
    _singleTapRecognizer->setNumberOfTouchesRequired(1);
    _singleTapRecognizer->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(me));
    if (auto area = recognizerView()) area->addGestureRecognizer(_singleTapRecognizer);
}

void VideoPlayerViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // Shows the current system volume on the visible slider before the screen appears.
    volumeDidChanged();
}

void VideoPlayerViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    UIApplication::sharedApplication()->setStatusBarHidden(true, UIStatusBarAnimationFade);
}

void VideoPlayerViewController::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    // Teardown order: the hide and refresh timers go first so no late firing touches the player,
    // then all observers, then the player and the second-screen window; finally the status bar
    // comes back.
    cancelPendingCalls();
    stopUpdateTimer();
    NSNotificationCenter::defaultCenter().removeObserver(this);
    if (_mediaPlayer) {
        _mediaPlayer->stop();
        _mediaPlayer->view()->removeFromSuperview();
        _mediaPlayer.reset();
    }
    _tvOutWindow.reset();
    UIApplication::sharedApplication()->setStatusBarHidden(false, UIStatusBarAnimationFade);
}

// ---- playing ----

void VideoPlayerViewController::playVideoWithURL(const std::string& url, bool streamMode, double initialPlaybackTime,
                                                 bool canGoToNextVideo, bool canGoToPrevVideo) {
    // Loads the view first so the outlets and the hidden volume view exist before any state change
    // touches them.
    loadViewIfNeeded();
    _canPlayPreviousVideo = canGoToPrevVideo;
    _canPlayNextVideo = canGoToNextVideo;
    cancelPendingCalls();
    // Runs before the old player is released, because its observers were registered against that
    // player's address.
    stopObservingPlayer();
    if (_mediaPlayer) {
        _mediaPlayer->stop();
        _mediaPlayer->view()->removeFromSuperview();
    }
    _mediaPlayer.reset();
    _tvOutWindow.reset();

    // A stream address is used as given; a file path is turned into a file URL.
    const std::string content = streamMode ? url : MPMoviePlayerController::fileURLWithPath(url);
    _mediaPlayer = std::make_shared<MPMoviePlayerController>(content);
    _mediaPlayer->setMovieSourceType(streamMode ? MPMovieSourceTypeUnknown : MPMovieSourceTypeFile);
    _mediaPlayer->setAllowsAirPlay(true);
    _mediaPlayer->setControlStyle(MPMovieControlStyleNone);
    // A non-finite start, such as NaN, becomes 0.
    _mediaPlayer->setInitialPlaybackTime(std::isfinite(initialPlaybackTime) ? initialPlaybackTime : 0);
    _mediaPlayer->prepareToPlay();
    AVAudioSession::sharedInstance()->setCategory(AVAudioSessionCategoryPlayback);

    auto movieView = _mediaPlayer->view();
    movieView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    const CGRect b = view()->bounds();
    movieView->setFrame(CGRectMake(0, 0, b.size.width, b.size.height));
    // With a second screen the video goes to the TV window; otherwise it is inserted at index 0,
    // under the recognizer view and the toolbars.
    if (UIScreen::screens().size() > 1) {
        connectTVOut();
    } else {
        view()->insertSubviewAtIndex(movieView, 0);
        movieView->becomeFirstResponder();
    }
    observePlayerChanges();
    // Loading hides the position group and shows the indicator until a load-state notification
    // moves on to playing; the full-screen choice carries over to the new player.
    changePlayerState(kStateLoading);
    fullScreenEnabled(_inFullScreen);
    showPlayerNavigation();
}

void VideoPlayerViewController::observePlayerChanges() {
    if (!_mediaPlayer) return;
    auto& center = NSNotificationCenter::defaultCenter();
    std::weak_ptr<VideoPlayerViewController> weak = self();
    // Each observer is bound to this player's address, so notifications from a replaced player no
    // longer arrive here.
    const void* player = _mediaPlayer.get();
    center.addObserver(this, std::string(MPMoviePlayerLoadStateDidChangeNotification), player,
                       [weak](const NSNotification& n) {
                           if (auto s = weak.lock()) s->playerLoadStateDidChanged(n);
                       });
    center.addObserver(this, std::string(MPMoviePlayerPlaybackDidFinishNotification), player,
                       [weak](const NSNotification& n) {
                           if (auto s = weak.lock()) s->playerPlaybackDidFinish(n);
                       });
    center.addObserver(this, std::string(MPMoviePlayerPlaybackStateDidChangeNotification), player,
                       [weak](const NSNotification& n) {
                           if (auto s = weak.lock()) s->playerPlaybackStateDidChange(n);
                       });
}

void VideoPlayerViewController::stopObservingPlayer() {
    if (!_mediaPlayer) return;
    auto& center = NSNotificationCenter::defaultCenter();
    const void* player = _mediaPlayer.get();
    center.removeObserver(this, MPMoviePlayerLoadStateDidChangeNotification, player);
    center.removeObserver(this, MPMoviePlayerPlaybackDidFinishNotification, player);
    center.removeObserver(this, MPMoviePlayerPlaybackStateDidChangeNotification, player);
}

void VideoPlayerViewController::closePlayer() {
    // The strong reference keeps the controller alive while the delegate, told first, may drop its
    // own references to it.
    auto keep = self();
    if (respondsTo(VideoPlayerDelegateMethod::Closed)) delegate()->videoPlayerClosed();
    dismissViewControllerAnimated(true);
}

void VideoPlayerViewController::applicationBecomeActive() {
    // Re-entering the playing state calls play() again and restarts the refresh timer; other
    // states are left as they are.
    if (_currentPlayerState == kStatePlaying) changePlayerState(kStatePlaying);
}

double VideoPlayerViewController::playerCurrentPlaybackTime() const {
    return _mediaPlayer ? _mediaPlayer->currentPlaybackTime() : 0;
}

double VideoPlayerViewController::playerDuration() const {
    // NaN without a player, which every caller here treats as an unknown duration.
    return _mediaPlayer ? _mediaPlayer->duration() : std::nan("");
}

int VideoPlayerViewController::playerPlaybackState() const {
    // 0 without a player; otherwise the player's own state as an int.
    return _mediaPlayer ? static_cast<int>(_mediaPlayer->playbackState()) : 0;
}

// ---- state ----

void VideoPlayerViewController::changePlayerState(int state) {
    // Each change first resets the loading view, indicator and position group to their non-loading
    // look, then applies what differs for the new state.
    _currentPlayerState = state;
    updateNavigationControls();
    auto loading = loadingView();
    auto indicator = loadingIndicator();
    auto container = topControlsContainerView();
    auto play = playPlayerButton();
    auto pause = pausePlayerButton();
    if (loading) loading->setHidden(true);
    if (indicator) indicator->stopAnimating();
    if (container) container->setHidden(false);
    switch (state) {
        case kStateLoading:
            // Loading cancels any pending hide so the toolbars stay up while the indicator spins,
            // and zeroes the clocks and the slider.
            cancelPendingCalls();
            if (play) play->setHidden(true);
            if (pause) pause->setHidden(false);
            if (loading) loading->setHidden(false);
            if (indicator) indicator->startAnimating();
            if (container) container->setHidden(true);
            if (auto l = currentTimeLabel()) l->setText("00:00");
            if (auto l = remainingTimeLabel()) l->setText("00:00");
            if (auto s = prosressSlider()) s->setValue(0);
            break;
        case kStatePlaying:
            // While playing, the button with the pause icon shows; clicking it pauses.
            if (_mediaPlayer) _mediaPlayer->play();
            if (play) play->setHidden(false);
            if (pause) pause->setHidden(true);
            startUpdateTimer();
            break;
        case kStatePaused:
            if (_mediaPlayer) _mediaPlayer->pause();
            if (play) play->setHidden(true);
            if (pause) pause->setHidden(false);
            stopUpdateTimer();
            break;
        case kStateStopped:
            // Stopped passes through paused (pause, swap buttons, stop the refresh), then stops
            // the player and overwrites the state the inner call set, so later load notifications
            // keep it stopped.
            changePlayerState(kStatePaused);
            if (_mediaPlayer) _mediaPlayer->stop();
            _currentPlayerState = kStateStopped;
            break;
        default:
            break;
    }
}

void VideoPlayerViewController::updateNavigationControls() {
    auto set = [](const std::shared_ptr<UIButton>& b, bool enabled) {
        if (!b) return;
        b->setAlpha(enabled ? 1.0 : 0.5);
        b->setEnabled(enabled);
    };
    // All four buttons are dimmed to half alpha and disabled while loading; previous and next also
    // need the flags passed to playVideoWithURL.
    const bool loading = _currentPlayerState == kStateLoading;
    set(playPlayerButton(), !loading);
    set(pausePlayerButton(), !loading);
    set(previousPlayerButton(), !loading && _canPlayPreviousVideo);
    set(nextPlayerButton(), !loading && _canPlayNextVideo);
}

// ---- toolbars ----

void VideoPlayerViewController::cancelPendingCalls() {
    if (_hideTimer) _hideTimer->invalidate();
    _hideTimer.reset();
}

bool VideoPlayerViewController::isHideScheduled() const { return _hideTimer && _hideTimer->isValid(); }

void VideoPlayerViewController::showNavigation(bool show, bool animated) {
    // The flag changes at once, before any fade; the refresh timer and togglePlayerNavigation read
    // it.
    _isNavigationPresented = show;
    // The refresh rested while they were hidden: they show the position at once.
    if (show && _currentPlayerState == kStatePlaying && !isUpdateTimerRunning()) {
        updatePlayerProgress();
        startUpdateTimer();
    }
    auto top = topToolbar();
    auto bottom = bottomToolbar();
    auto animations = [top, bottom, show] {
        if (top) top->setAlpha(show ? 1.0 : 0.0);
        if (bottom) bottom->setAlpha(show ? 1.0 : 0.0);
    };
    // The completion holds the screen.
    auto completion = [me = self(), show](bool) {
        // A shown toolbar schedules its own hide unless loading; a hidden one cancels any pending
        // hide and keeps the status bar hidden.
        if (show) {
            if (me->_currentPlayerState != kStateLoading) me->hidePlayerNavigationAfterDelay();
        } else {
            me->cancelPendingCalls();
            UIApplication::sharedApplication()->setStatusBarHidden(true);
        }
    };
    // Without animation, the alpha change and then the completion run at once.
    if (animated) {
        UIView::animateWithDuration(kToolbarAnimationDuration, 0, 0, animations, completion);
    } else {
        animations();
        completion(true);
    }
}

void VideoPlayerViewController::showPlayerNavigation() { showNavigation(true, true); }

void VideoPlayerViewController::hidePlayerNavigationAfterDelay() {
    // Each call restarts the countdown: any earlier pending hide is cancelled first, so at most
    // one is pending.
    cancelPendingCalls();
    std::weak_ptr<VideoPlayerViewController> weak = self();
    _hideTimer = NSTimer::scheduledTimerWithTimeInterval(kHideDelay, false, [weak](NSTimer&) {
        if (auto s = weak.lock()) s->hidePlayerNavigation();
    });
}

bool VideoPlayerViewController::isProgressSliderTouched() const {
    auto s = prosressSlider();
    return s && s->isTracking();
}

bool VideoPlayerViewController::isVolumeSliderTouched() const {
    auto s = volumeSlider();
    return s && s->isTracking();
}

void VideoPlayerViewController::hidePlayerNavigation() {
    // The toolbars stay while either slider is dragged; releasing a slider restarts the countdown
    // that hides them later.
    if (isProgressSliderTouched() || isVolumeSliderTouched()) return;
    showNavigation(false, true);
}

void VideoPlayerViewController::togglePlayerNavigation() {
    // During loading a tap can only bring the toolbars up, never hide them.
    if (_currentPlayerState == kStateLoading) {
        if (!_isNavigationPresented) showNavigation(true, true);
        return;
    }
    showNavigation(!_isNavigationPresented, true);
}

// ---- refresh ----

void VideoPlayerViewController::startUpdateTimer() {
    // Stopping first keeps at most one refresh timer alive.
    stopUpdateTimer();
    std::weak_ptr<VideoPlayerViewController> weak = self();
    _scheduleTimer = NSTimer::scheduledTimerWithTimeInterval(kRefreshInterval, true, [weak](NSTimer&) {
        auto s = weak.lock();
        if (!s) return;
        // Hidden toolbars show no position: the refresh rests until they show
        // again, so the window redraws only the video's pictures meanwhile.
        if (!s->_isNavigationPresented) {
            s->stopUpdateTimer();
            return;
        }
        s->updatePlayerProgress();
    });
    // It moves the slider and sets the clocks' texts, nothing else.
    _scheduleTimer->setRedrawsOnly(true);
}

void VideoPlayerViewController::stopUpdateTimer() {
    if (_scheduleTimer) _scheduleTimer->invalidate();
    _scheduleTimer.reset();
}

bool VideoPlayerViewController::isUpdateTimerRunning() const { return _scheduleTimer && _scheduleTimer->isValid(); }

void VideoPlayerViewController::updatePlayerProgress() {
    auto slider = prosressSlider();
    // The slider is left alone while the user drags it, so the refresh does not pull it back; for
    // example, 30 s of 120 s puts it at 0.25. The clocks update either way.
    if (slider && !slider->isTracking()) {
        const double duration = playerDuration();
        // An unknown duration leaves the slider at its start.
        const double fraction = isKnownDuration(duration) ? playerCurrentPlaybackTime() / duration : 0;
        // Guards against a NaN current time.
        slider->setValue(static_cast<float>(std::isfinite(fraction) ? fraction : 0));
    }
    updateProgressLabels();
}

void VideoPlayerViewController::updateProgressLabels() {
    const double current = playerCurrentPlaybackTime();
    if (auto l = currentTimeLabel()) l->setText(formattedTime(current));
    // An unknown duration gives NaN here, which formattedTime turns into "00:00".
    const std::string remaining = formattedTime(playerDuration() - current);
    // Remaining time gets a minus sign unless it reads zero: 40 s into 100 s shows "-01:00".
    if (auto l = remainingTimeLabel()) l->setText(remaining == "00:00" ? remaining : fmt::format("-{}", remaining));
}

std::string VideoPlayerViewController::formattedTime(double seconds) {
    if (!(seconds >= 0)) seconds = 0;  // negative or not a number
    // Past any real length: kept within an int.
    const long long total = static_cast<long long>(std::min(seconds, 1e12));
    // Hours appear only when non-zero: 65 s gives "01:05" and 3725 s gives "1:02:05".
    const long long hours = total / 3600, minutes = (total / 60) % 60, secs = total % 60;
    const std::string prefix = hours > 0 ? fmt::format("{}:", hours) : std::string();
    return fmt::format("{}{:02d}:{:02d}", prefix, minutes, secs);
}

// ---- actions ----

void VideoPlayerViewController::doneButtonClicked(UIControl&) { closePlayer(); }

void VideoPlayerViewController::playButtonClicked(UIControl&) {
    // Ignored while the position slider is dragged or while loading; this button shows during
    // play, so it pauses.
    if (isProgressSliderTouched() || _currentPlayerState == kStateLoading) return;
    changePlayerState(kStatePaused);
}

void VideoPlayerViewController::pauseButtonClicked(UIControl&) {
    // This button shows while paused, so it resumes playing; it is ignored during a drag or while
    // loading.
    if (isProgressSliderTouched() || _currentPlayerState == kStateLoading) return;
    changePlayerState(kStatePlaying);
}

void VideoPlayerViewController::previousButtonClicked(UIControl&) {
    if (isProgressSliderTouched() || !respondsTo(VideoPlayerDelegateMethod::RequestPreviousVideo)) return;
    // Pausing first stops the sound and the refresh; the loading look then disables the controls
    // until the delegate's new video loads.
    changePlayerState(kStatePaused);
    changePlayerState(kStateLoading);
    delegate()->videoPlayerRequestPreviousVideo();
}

void VideoPlayerViewController::nextButtonClicked(UIControl&) {
    if (isProgressSliderTouched() || !respondsTo(VideoPlayerDelegateMethod::RequestNextVideo)) return;
    changePlayerState(kStatePaused);
    changePlayerState(kStateLoading);
    delegate()->videoPlayerRequestNextVideo();
}

// Runs on each slider move: playback pauses and the player seeks to the same fraction of the
// length (0.5 of 600 s seeks to 300 s); progressSliderDidEndEditing resumes on release.
void VideoPlayerViewController::progressValueChanged(UIControl& sender) {
    changePlayerState(kStatePaused);
    auto* slider = dynamic_cast<UISlider*>(&sender);
    const double duration = playerDuration();
    // No seek before the length is known.
    if (slider && _mediaPlayer && isKnownDuration(duration))
        _mediaPlayer->setCurrentPlaybackTime(duration * static_cast<double>(slider->value()));
    updateProgressLabels();
}

void VideoPlayerViewController::progressSliderDidEndEditing(UIControl&) {
    changePlayerState(kStatePlaying);
    hidePlayerNavigationAfterDelay();
}

void VideoPlayerViewController::volumeValueChanged(UIControl& sender) {
    auto* slider = dynamic_cast<UISlider*>(&sender);
    // Moving the visible slider moves the hidden system slider, which carries the device volume.
    if (slider && _fakeVolumeSlider) _fakeVolumeSlider->setValue(slider->value());
}

void VideoPlayerViewController::volumeSliderDidEndEditing(UIControl&) { hidePlayerNavigationAfterDelay(); }

void VideoPlayerViewController::volumeDidChanged() {
    auto slider = volumeSlider();
    if (slider && _fakeVolumeSlider) slider->setValue(_fakeVolumeSlider->value());
}

void VideoPlayerViewController::fullScreenButtonClicked() { fullScreenEnabled(!_inFullScreen); }

void VideoPlayerViewController::singleTapRecognizedBy(UIGestureRecognizer&) { togglePlayerNavigation(); }

void VideoPlayerViewController::fullScreenEnabled(bool enabled) {
    // Fill crops the picture to the view and fit shows it whole; playVideoWithURL reapplies the
    // flag to each new player.
    _inFullScreen = enabled;
    if (_mediaPlayer)
        _mediaPlayer->setScalingMode(enabled ? MPMovieScalingModeAspectFill : MPMovieScalingModeAspectFit);
    if (auto b = fullScreenButton())
        b->setImage(UIImage::imageNamed(enabled ? "PlayerFullScreenOffIcon" : "PlayerFullScreenOnIcon"),
                    UIControlStateNormal);
}

// ---- movie player notifications ----

void VideoPlayerViewController::playerLoadStateDidChanged(const NSNotification&) {
    if (!_mediaPlayer) return;
    const unsigned state = _mediaPlayer->loadState();
    // Once playthrough is possible, playback starts unless the state is stopped; a merely playable
    // state starts playback only from loading.
    if (state & MPMovieLoadStatePlaythroughOK) {
        changePlayerState(_currentPlayerState == kStateStopped ? kStateStopped : kStatePlaying);
        showPlayerNavigation();
    } else if ((state & MPMovieLoadStatePlayable) && _currentPlayerState == kStateLoading) {
        changePlayerState(kStatePlaying);
        showPlayerNavigation();
    }
}

void VideoPlayerViewController::playerPlaybackStateDidChange(const NSNotification&) {
    if (respondsTo(VideoPlayerDelegateMethod::PlaybackStateDidChanged))
        delegate()->videoPlayerPlaybackStateDidChanged();
}

void VideoPlayerViewController::playerPlaybackDidFinish(const NSNotification& note) {
    auto keep = self();
    // The finish reason comes from userInfo; without it the reason counts as 0.
    const int reason = note.userInfo.is_object()
                           ? note.userInfo.value(std::string(MPMoviePlayerPlaybackDidFinishReasonUserInfoKey), 0)
                           : 0;
    // The delegate hears of the end, with its error flag, before any close or next request.
    if (respondsTo(VideoPlayerDelegateMethod::PlaybackFinishedWithError))
        delegate()->videoPlayerPlaybackFinishedWithError(reason == MPMovieFinishReasonPlaybackError);
    changePlayerState(kStatePaused);
    // Without a next video the player closes at every end, whether or not there was an error.
    if (!_canPlayNextVideo) {
        closePlayer();
        return;
    }
    if (reason == MPMovieFinishReasonPlaybackError) {
        std::weak_ptr<VideoPlayerViewController> weak = self();
        // After an error the user chooses: "No" (index 0) closes, "Yes" stops this player and asks
        // the delegate for the next video.
        UIAlertView::showWithTitle(std::string(kAppTitle), std::string(kFailureMessage), std::string("No"), {"Yes"},
                                   [weak](UIAlertView&, long index) {
                                       auto s = weak.lock();
                                       if (!s) return;
                                       if (index == 0) {
                                           s->closePlayer();
                                       } else if (s->respondsTo(VideoPlayerDelegateMethod::RequestNextVideo)) {
                                           s->changePlayerState(kStateStopped);
                                           s->delegate()->videoPlayerRequestNextVideo();
                                       }
                                   });
        return;
    }
    // A normal end moves to the next video by itself; the stopped state keeps a late load
    // notification from restarting the finished player.
    if (respondsTo(VideoPlayerDelegateMethod::RequestNextVideo)) {
        changePlayerState(kStateStopped);
        delegate()->videoPlayerRequestNextVideo();
    }
}

// ---- second screen ----

void VideoPlayerViewController::setupAppearance() {
    auto airPlay = airPlayView();
    if (!airPlay) return;
    airPlay->setShowsVolumeSlider(false);
    airPlay->setShowsRouteButton(true);
    // The custom route icons are set only when the system version reads as 6 or above.
    if (lenient::doubleValue(UIDevice::currentDevice()->systemVersion()) >= 6) {
        auto image = UIImage::imageNamed(isIPad() ? "PlayerAirPlay_iPad" : "PlayerAirPlay_iPhone");
        airPlay->setRouteButtonImage(image, UIControlStateNormal);
        airPlay->setRouteButtonImage(image, UIControlStateHighlighted);
    }
}

// Moves the movie view into a new window on the second screen, set to that screen's widest mode;
// any earlier TV window is replaced.
void VideoPlayerViewController::connectTVOut() {
    if (!_mediaPlayer) return;
    const auto screens = UIScreen::screens();
    if (screens.size() < 2) return;
    auto movieView = _mediaPlayer->view();
    _tvOutWindow.reset();
    movieView->removeFromSuperview();
    _tvOutWindow = std::make_shared<UIWindow>();
    const auto& second = screens[1];
    std::optional<UIScreenMode> chosen;
    CGFloat widest = 0;
    // The widest mode wins; with no modes, the screen keeps its mode and the view gets a zero
    // frame.
    for (const auto& mode : second->availableModes()) {
        if (mode.size().width > widest) {
            widest = mode.size().width;
            chosen = mode;
        }
    }
    if (chosen) second->setCurrentMode(*chosen);
    _tvOutWindow->setScreen(second);
    const CGSize size = chosen ? chosen->size() : CGSizeZero;
    movieView->setFrame(CGRectMake(0, 0, size.width, size.height));
    _mediaPlayer->setControlStyle(MPMovieControlStyleNone);
    _mediaPlayer->prepareToPlay();
    _tvOutWindow->addSubview(movieView);
    _tvOutWindow->makeKeyAndVisible();
}

void VideoPlayerViewController::disconnectTVOut() {
    // Detaches the movie view only when it sits inside the TV window.
    if (_mediaPlayer && _tvOutWindow && _mediaPlayer->view()->superview() == _tvOutWindow)
        _mediaPlayer->view()->removeFromSuperview();
    _tvOutWindow.reset();
    if (!_mediaPlayer || !isViewLoaded()) return;
    auto movieView = _mediaPlayer->view();
    _mediaPlayer->setControlStyle(MPMovieControlStyleNone);
    const CGRect b = view()->bounds();
    movieView->setFrame(CGRectMake(0, 0, b.size.width, b.size.height));
    const auto& subs = view()->subviews();
    // If the movie view is already the first subview it is brought to the front; otherwise it is
    // added on top. The recognizer and toolbars then move above it, so taps and controls still
    // work.
    if (!subs.empty() && subs.front() == movieView)
        view()->bringSubviewToFront(movieView);
    else
        view()->addSubview(movieView);
    for (const auto& v : {recognizerView(), topToolbar(), bottomToolbar()})
        if (v) view()->bringSubviewToFront(v);
    movieView->becomeFirstResponder();
}

void VideoPlayerViewController::screenDidConnect(const NSNotification& note) {
    // Logs the screen's description, then moves the video onto the second screen.
    PLog(kPlayerLogName, "A new screen got connected: {}", screenDescription(note.object));
    connectTVOut();
}

void VideoPlayerViewController::screenDidDisconnect(const NSNotification& note) {
    // Logs the screen's description, then brings the video back into this controller's view.
    PLog(kPlayerLogName, "A screen got disconnected: {}", screenDescription(note.object));
    disconnectTVOut();
}
