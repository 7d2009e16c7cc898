/*
 * Builds the full-screen movie screen around one MPMoviePlayerController. loadView lays the
 * player's view under two translucent bars and wires the buttons, the slider and the finish
 * notification through weak references. viewDidAppear starts playback when autoplay is set, plus a
 * repeating timer that keeps the controls in step; viewWillDisappear stops both. close runs at
 * most once and either dismisses through the presenter or, with none, only stops the player. The
 * controls exist only after loadView, and refreshControls does nothing before it.
 */
#include "MediaPlayer/MPMoviePlayerViewController.h"

#include <cmath>

#include <fmt/format.h>

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSTimer.h"
#include "MediaPlayer/MPMoviePlayerController.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UISlider.h"

namespace {

// Seconds between control refreshes while the screen is shown.
constexpr double kControlsRefresh = 0.25;
// Height in points of both the top and the bottom bar.
constexpr CGFloat kBarHeight = 44;

// Formats seconds as minutes and two-digit seconds, dropping fractions: 125.7 gives "2:05". Values
// are capped at 1e9 so the cast to long long cannot overflow.
std::string clockText(double seconds) {
    // The negated comparison also catches NaN, which fails every comparison, so NaN and negatives
    // show as 0:00.
    if (!(seconds >= 0)) seconds = 0;
    const auto total = static_cast<long long>(std::min(seconds, 1e9));
    return fmt::format("{}:{:02d}", total / 60, total % 60);
}

// A white, bold-titled custom button; both bar buttons are made this way.
std::shared_ptr<UIButton> barButton(const char* title) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setTitle(std::string(title), UIControlStateNormal);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    button->titleLabel()->setFont(UIFont::fontWithName("HelveticaNeue-Bold", 15));
    return button;
}

}  // namespace

// The player is given the fullscreen control style; nothing is prepared or played until the screen
// appears.
MPMoviePlayerViewController::MPMoviePlayerViewController(std::string contentURL)
    : _moviePlayer(std::make_shared<MPMoviePlayerController>(std::move(contentURL))) {
    _moviePlayer->setControlStyle(MPMovieControlStyleFullscreen);
}

// Drops the finish observer added in loadView and stops the refresh timer, so neither fires for a
// destroyed controller.
MPMoviePlayerViewController::~MPMoviePlayerViewController() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
    if (_refreshTimer) _refreshTimer->invalidate();
}

unsigned MPMoviePlayerViewController::supportedInterfaceOrientations() const {
    return UIInterfaceOrientationMaskAllButUpsideDown;
}

// Every view is sized from the main screen's bounds; the movie view and the root stretch, and the
// bars keep to their edges through flexible margins.
void MPMoviePlayerViewController::loadView() {
    const CGRect b = UIScreen::mainScreen()->bounds();
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, b.size.width, b.size.height));
    root->setBackgroundColor(UIColor::blackColor());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto movie = _moviePlayer->view();
    movie->setFrame(root->bounds());
    movie->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(movie);

    // Both bars share one black at 60% opacity, so the picture shows through them.
    const auto bar = UIColor::colorWithHexString("000000").colorWithAlphaComponent(0.6);
    auto top = std::make_shared<UIView>(CGRectMake(0, 0, b.size.width, kBarHeight));
    top->setBackgroundColor(bar);
    top->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    _doneButton = barButton("Done");
    _doneButton->setFrame(CGRectMake(8, 7, 60, 30));
    top->addSubview(_doneButton);
    // The label ends 8 points from the right edge (118 = 110 wide + 8) and keeps that gap through
    // its flexible left margin.
    _timeLabel = std::make_shared<UILabel>(CGRectMake(b.size.width - 118, 0, 110, kBarHeight));
    _timeLabel->setTextColor(UIColor::whiteColor());
    _timeLabel->setFont(UIFont::fontWithName("HelveticaNeue", 13));
    _timeLabel->setTextAlignment(NSTextAlignmentRight);
    _timeLabel->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    _timeLabel->setText("0:00 / 0:00");
    top->addSubview(_timeLabel);
    root->addSubview(top);

    auto bottom = std::make_shared<UIView>(CGRectMake(0, b.size.height - kBarHeight, b.size.width, kBarHeight));
    bottom->setBackgroundColor(bar);
    bottom->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    _playPauseButton = barButton("Pause");
    _playPauseButton->setFrame(CGRectMake(8, 7, 64, 30));
    bottom->addSubview(_playPauseButton);
    // The slider starts after the play/pause button (8 + 64 + 8 = 80) and leaves 12 points on the
    // right (80 + 12 = 92).
    _positionSlider = std::make_shared<UISlider>(CGRectMake(80, 5, b.size.width - 92, 34));
    _positionSlider->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    _positionSlider->setMinimumTrackTintColor(UIColor::whiteColor());
    bottom->addSubview(_positionSlider);
    root->addSubview(bottom);
    setView(root);

    // shared_from_this needs the controller to be owned by a shared_ptr by the time loadView runs.
    // The handlers hold only a weak reference, so the controls and the notification center never
    // keep the controller alive.
    std::weak_ptr<MPMoviePlayerViewController> weak =
        std::static_pointer_cast<MPMoviePlayerViewController>(shared_from_this());
    // Turns a member function into a control handler that calls it only while the controller still
    // exists.
    auto action = [weak](void (MPMoviePlayerViewController::*method)()) {
        return [weak, method](UIControl&) {
            if (auto self = weak.lock()) ((*self).*method)();
        };
    };
    _doneButton->addTarget(this, action(&MPMoviePlayerViewController::doneButtonClicked), UIControlEventTouchUpInside);
    _playPauseButton->addTarget(this, action(&MPMoviePlayerViewController::playPauseButtonClicked),
                                UIControlEventTouchUpInside);
    _positionSlider->addTarget(this, action(&MPMoviePlayerViewController::positionChanged), UIControlEventValueChanged);
    // The movie closes the screen when it ends or cannot play.
    NSNotificationCenter::defaultCenter().addObserver(
        this, std::string(MPMoviePlayerPlaybackDidFinishNotification), _moviePlayer.get(),
        [weak](const NSNotification& note) {
            auto self = weak.lock();
            if (!self) return;
            // A finish whose userInfo is not an object, or lacks the reason key, counts as reason
            // 0, playback ended.
            const int reason =
                note.userInfo.is_object()
                    ? note.userInfo.value(std::string(MPMoviePlayerPlaybackDidFinishReasonUserInfoKey), 0)
                    : 0;
            // Ended and error finishes close the screen; a user-exited finish comes from stop,
            // which close and viewWillDisappear call while the screen is already going.
            if (reason != MPMovieFinishReasonUserExited) self->close();
        });
}

// Autoplay runs on each appearance, and any earlier timer is invalidated first, so appearing again
// never leaves two timers running.
void MPMoviePlayerViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (_moviePlayer->shouldAutoplay()) _moviePlayer->play();
    std::weak_ptr<MPMoviePlayerViewController> weak =
        std::static_pointer_cast<MPMoviePlayerViewController>(shared_from_this());
    if (_refreshTimer) _refreshTimer->invalidate();
    // A repeating timer; its weak capture makes it do nothing once the controller is gone.
    _refreshTimer = NSTimer::scheduledTimerWithTimeInterval(kControlsRefresh, true, [weak](NSTimer&) {
        if (auto self = weak.lock()) self->refreshControls();
    });
}

// Stops the refresh timer and then the movie whenever the screen goes away.
void MPMoviePlayerViewController::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    if (_refreshTimer) _refreshTimer->invalidate();
    _refreshTimer.reset();
    _moviePlayer->stop();
}

void MPMoviePlayerViewController::doneButtonClicked() { close(); }

// _closing keeps a second call, such as Done tapped as the movie ends, from dismissing twice.
// Without a presenter there is nothing to dismiss, so only the player is stopped.
void MPMoviePlayerViewController::close() {
    if (_closing) return;
    _closing = true;
    auto presenter = presentingViewController();
    if (presenter)
        dismissMoviePlayerViewControllerAnimated(*presenter);
    else
        _moviePlayer->stop();
}

// Every state but playing, paused, stopped or seeking alike, leads to play; the immediate refresh
// updates the title without waiting for the timer.
void MPMoviePlayerViewController::playPauseButtonClicked() {
    if (_moviePlayer->playbackState() == MPMoviePlaybackStatePlaying)
        _moviePlayer->pause();
    else
        _moviePlayer->play();
    refreshControls();
}

// Maps the slider's 0...1 onto the duration: 0.25 of 120 s seeks to 30 s. While the duration is
// NaN or zero the move is ignored.
void MPMoviePlayerViewController::positionChanged() {
    const double duration = _moviePlayer->duration();
    if (std::isfinite(duration) && duration > 0)
        _moviePlayer->setCurrentPlaybackTime(duration * static_cast<double>(_positionSlider->value()));
}

// Returns early until loadView has made the controls.
void MPMoviePlayerViewController::refreshControls() {
    if (!_playPauseButton) return;
    const bool playing = _moviePlayer->playbackState() == MPMoviePlaybackStatePlaying;
    _playPauseButton->setTitle(std::string(playing ? "Pause" : "Play"), UIControlStateNormal);
    const double duration = _moviePlayer->duration();
    const double now = _moviePlayer->currentPlaybackTime();
    const bool known = std::isfinite(duration) && duration > 0;
    // A slider being dragged is left alone so the thumb stays under the finger; the fraction is
    // clamped to 0...1 and is 0 while the duration is unknown.
    if (!_positionSlider->isTracking())
        _positionSlider->setValue(known ? static_cast<float>(std::clamp(now / duration, 0.0, 1.0)) : 0.0f);
    // At 65 s of 3600 s this reads "1:05 / 60:00"; an unknown duration shows as 0:00.
    _timeLabel->setText(clockText(now) + " / " + clockText(known ? duration : 0));
}

// Presents the screen animated, with a cross-dissolve transition.
void presentMoviePlayerViewControllerAnimated(
    UIViewController& presenter, const std::shared_ptr<MPMoviePlayerViewController>& moviePlayerViewController) {
    moviePlayerViewController->setModalTransitionStyle(UIModalTransitionStyleCrossDissolve);
    presenter.presentViewController(moviePlayerViewController, true);
}

// Dismisses whatever the presenter currently presents, animated.
void dismissMoviePlayerViewControllerAnimated(UIViewController& presenter) {
    presenter.dismissViewControllerAnimated(true);
}
