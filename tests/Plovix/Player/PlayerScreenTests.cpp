// The player screen: time texts, the state table, the toolbars' hide delay,
// the end of a video, the second screen, and a real video in its view.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>

#include "Foundation/NSFileManager.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "MediaPlayer/MPMoviePlayerController.h"
#include "MediaPlayer/MPMovieView.h"
#include "MediaPlayer/MPVolumeView.h"
#include "Player/VideoPlayerViewController.h"
#include "Support/MovieTestSupport.h"
#include "Support/PlovixTest.h"
#include "UIKit/Render/ViewRenderer.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "Views/UIYelloweSlider.h"

namespace {

// Logs each delegate call by name in order; respondsTo gives the same answer for every method, so
// one flag switches the whole delegate between answering and not.
class RecordingDelegate : public VideoPlayerViewControllerDelegate {
public:
    explicit RecordingDelegate(bool implements = true) : implements(implements) {}
    bool respondsTo(VideoPlayerDelegateMethod) const override { return implements; }
    void videoPlayerPlaybackStateDidChanged() override { calls.push_back("state"); }
    void videoPlayerPlaybackFinishedWithError(bool error) override {
        calls.push_back(error ? "finished:error" : "finished:ok");
    }
    void videoPlayerRequestPreviousVideo() override { calls.push_back("previous"); }
    void videoPlayerRequestNextVideo() override { calls.push_back("next"); }
    void videoPlayerClosed() override { calls.push_back("closed"); }
    bool implements;
    std::vector<std::string> calls;
};

// A player whose position and length the test sets.
class TimedPlayer : public VideoPlayerViewController {
public:
    // Position and length come from the fields, so time texts and the slider can be checked
    // without a real video.
    double playerCurrentPlaybackTime() const override { return time; }
    double playerDuration() const override { return duration; }
    double time = 0, duration = 100;
};

// Each test starts with iPhone settings and a fresh player presented without animation on a
// visible window, with the recorder as its delegate.
class PlayerScreenTest : public PlovixTest {
protected:
    void SetUp() override {
        PlovixTest::SetUp();
        UIDevice::configure(UIDeviceSettings::iPhone());
        window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        root = std::make_shared<UIViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        delegate = std::make_shared<RecordingDelegate>();
        player = std::make_shared<VideoPlayerViewController>();
        player->setDelegate(delegate);
        root->presentViewController(player, false);
    }
    void TearDown() override {
        // Extra screens are disconnected and the player outputs reset so a second screen or an
        // output setting does not carry into the next test.
        for (const auto& s : UIScreen::screens())
            if (!s->isMain()) UIScreen::disconnectScreen(s);
        player.reset();
        root.reset();
        window.reset();
        MPMoviePlayerController::setOutputs({});
        PlovixTest::TearDown();
    }

    bool presented() const { return root->presentedViewController() == player; }
    // Builds the finish notification with the reason under the user-info key; the table below uses
    // reasons 0, 1 and 2.
    static NSNotification finishNote(int reason) {
        return NSNotification{std::string(MPMoviePlayerPlaybackDidFinishNotification),
                              nullptr,
                              nullptr,
                              {{std::string(MPMoviePlayerPlaybackDidFinishReasonUserInfoKey), reason}}};
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<RecordingDelegate> delegate;
    std::shared_ptr<VideoPlayerViewController> player;
};

TEST_F(PlayerScreenTest, FormattedTime) {
    // Under an hour the text is two-digit minutes and seconds, and from an hour on the hours are
    // unpadded; fractions are cut off, so 59.99 reads 00:59, negative and NaN read 00:00, and
    // infinity gives a fixed long text.
    const std::pair<double, const char*> cases[] = {
        {0, "00:00"},
        {75, "01:15"},
        {59.99, "00:59"},
        {3599, "59:59"},
        {3600, "1:00:00"},
        {3725, "1:02:05"},
        {36000, "10:00:00"},
        {-5, "00:00"},
        {std::nan(""), "00:00"},
        {INFINITY, "277777777:46:40"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(VideoPlayerViewController::formattedTime(seconds), text) << seconds;
}

TEST_F(PlayerScreenTest, StateTableSetsButtonsLoadingViewAndRefresh) {
    player->setCanPlayPreviousVideo(false);
    player->setCanPlayNextVideo(true);
    // Loading disables all four buttons at half alpha whatever the previous and next flags say,
    // and resets the current time text.
    player->changePlayerState(VideoPlayerViewController::kStateLoading);
    EXPECT_FALSE(player->loadingView()->isHidden());
    EXPECT_TRUE(player->topControlsContainerView()->isHidden());
    EXPECT_TRUE(player->playPlayerButton()->isHidden());
    EXPECT_FALSE(player->pausePlayerButton()->isHidden());
    for (const auto& b : {player->playPlayerButton(), player->pausePlayerButton(), player->previousPlayerButton(),
                          player->nextPlayerButton()}) {
        EXPECT_FALSE(b->isEnabled());
        EXPECT_EQ(b->alpha(), 0.5);
    }
    EXPECT_EQ(player->currentTimeLabel()->text(), "00:00");

    // Playing starts the update timer and lets the flags decide: previous stays disabled, and next
    // is enabled at full alpha.
    player->changePlayerState(VideoPlayerViewController::kStatePlaying);
    EXPECT_TRUE(player->loadingView()->isHidden());
    EXPECT_FALSE(player->playPlayerButton()->isHidden());
    EXPECT_TRUE(player->pausePlayerButton()->isHidden());
    EXPECT_TRUE(player->isUpdateTimerRunning());
    EXPECT_FALSE(player->previousPlayerButton()->isEnabled());
    EXPECT_TRUE(player->nextPlayerButton()->isEnabled());
    EXPECT_EQ(player->nextPlayerButton()->alpha(), 1.0);

    // Paused and stopped both stop the update timer.
    player->changePlayerState(VideoPlayerViewController::kStatePaused);
    EXPECT_FALSE(player->isUpdateTimerRunning());
    EXPECT_FALSE(player->pausePlayerButton()->isHidden());
    player->changePlayerState(VideoPlayerViewController::kStateStopped);
    EXPECT_EQ(player->currentPlayerState(), VideoPlayerViewController::kStateStopped);
    EXPECT_FALSE(player->isUpdateTimerRunning());
}

// The show animation takes 0.25; at 7.15 seconds after the call the bars are still fully shown,
// and by 7.6 the hide and its animation are done.
TEST_F(PlayerScreenTest, ToolbarsHideSevenSecondsAfterTheLastTouchButNotWhileASliderIsHeld) {
    player->changePlayerState(VideoPlayerViewController::kStatePlaying);
    player->showPlayerNavigation();
    advance(0.25);
    EXPECT_TRUE(player->isNavigationPresented());
    advance(6.9);
    EXPECT_EQ(player->topToolbar()->alpha(), 1.0);
    advance(0.2 + 0.25);
    EXPECT_FALSE(player->isNavigationPresented());
    EXPECT_EQ(player->topToolbar()->alpha(), 0.0);
    EXPECT_EQ(player->bottomToolbar()->alpha(), 0.0);

    // A held volume slider keeps them up.
    player->togglePlayerNavigation();
    advance(0.25);
    auto slider = player->volumeSlider();
    // A touch 5 points in and 17 down in the slider's own space, converted to window space, grabs
    // the volume slider.
    auto touch = window->touchDown(slider->convertPointToView(CGPointMake(5, 17), nullptr));
    ASSERT_TRUE(slider->isTracking());
    // Eight seconds held keeps the bars up; after release, 7.3 seconds are enough for the hide and
    // its animation.
    advance(8);
    EXPECT_TRUE(player->isNavigationPresented());
    window->touchUp(touch);
    advance(7.3);
    EXPECT_FALSE(player->isNavigationPresented());

    // While loading a tap only shows them.
    player->changePlayerState(VideoPlayerViewController::kStateLoading);
    player->togglePlayerNavigation();
    advance(0.3);
    EXPECT_TRUE(player->isNavigationPresented());
    player->togglePlayerNavigation();
    advance(8);
    EXPECT_TRUE(player->isNavigationPresented());
}

// Hidden toolbars show no position: the refresh rests, so the screen does no
// work between the video's pictures; shown again they give the position at
// once and follow it.
TEST_F(PlayerScreenTest, TheRefreshRestsWhileTheToolbarsAreHidden) {
    root->dismissViewControllerAnimated(false);
    auto timed = std::make_shared<TimedPlayer>();
    root->presentViewController(timed, false);
    timed->changePlayerState(VideoPlayerViewController::kStatePlaying);
    timed->showPlayerNavigation();
    timed->time = 5;
    advance(0.1);
    EXPECT_EQ(timed->currentTimeLabel()->text(), "00:05");
    EXPECT_EQ(timed->remainingTimeLabel()->text(), "-01:35");

    // After 7.5 seconds the bars are hidden and the timer stopped; the run loop's work count stays
    // the same over 2 seconds while the position moves to 42, and the text keeps 00:05.
    advance(7.5);
    ASSERT_FALSE(timed->isNavigationPresented());
    EXPECT_FALSE(timed->isUpdateTimerRunning());
    auto& loop = NSRunLoop::mainRunLoop();
    const auto work = loop.workCount();
    timed->time = 42;
    advance(2);
    EXPECT_EQ(loop.workCount(), work);
    EXPECT_EQ(timed->currentTimeLabel()->text(), "00:05");

    // A tap on the video.
    timed->togglePlayerNavigation();
    EXPECT_EQ(timed->currentTimeLabel()->text(), "00:42");
    EXPECT_FLOAT_EQ(timed->prosressSlider()->value(), 0.42f);
    EXPECT_TRUE(timed->isUpdateTimerRunning());
    timed->time = 43;
    advance(0.1);
    EXPECT_EQ(timed->currentTimeLabel()->text(), "00:43");

    // Paused, the toolbars shown again do not start it.
    timed->changePlayerState(VideoPlayerViewController::kStatePaused);
    timed->hidePlayerNavigation();
    advance(0.3);
    timed->showPlayerNavigation();
    EXPECT_FALSE(timed->isUpdateTimerRunning());
    advance(0.3);  // the toolbars' animation holds the screen until it ends
    root->dismissViewControllerAnimated(false);
}

// Each row gives the reason, whether next is allowed, whether the delegate answers, the calls
// expected, the expected state, whether an alert shows and whether the player closes. Reason 1
// reports an error, while 0 and 2 end normally. A normal end with next allowed asks for next and
// stays open, and an error with next allowed asks through an alert. A delegate that does not
// answer is never called and never closes the player.
TEST_F(PlayerScreenTest, EndOfAVideoByReasonNextAndDelegate) {
    struct Case {
        int reason;
        bool next, implements;
        std::vector<std::string> calls;
        int state;
        bool alert, closed;
    };
    const Case cases[] = {
        {0, false, true, {"finished:ok", "closed"}, 2, false, true},
        {0, true, true, {"finished:ok", "next"}, 3, false, false},
        {2, true, true, {"finished:ok", "next"}, 3, false, false},
        {0, true, false, {}, 2, false, false},
        {1, false, true, {"finished:error", "closed"}, 2, false, true},
        {1, true, true, {"finished:error"}, 2, true, false},
        {1, true, false, {}, 2, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "reason " << c.reason << " next " << c.next << " implements "
                                        << c.implements);
        // Rows that close the player leave it dismissed, so it is presented again before the next
        // row.
        if (!presented()) root->presentViewController(player, false);
        delegate->calls.clear();
        delegate->implements = c.implements;
        player->setCanPlayNextVideo(c.next);
        player->changePlayerState(VideoPlayerViewController::kStatePlaying);
        player->playerPlaybackDidFinish(finishNote(c.reason));
        // 0.4 covers the dismissal animation before presented() is read.
        advance(0.4);
        EXPECT_EQ(delegate->calls, c.calls);
        EXPECT_EQ(player->currentPlayerState(), c.state);
        EXPECT_EQ(presented(), !c.closed);
        auto alerts = UIApplication::sharedApplication()->visibleAlertViews();
        ASSERT_EQ(alerts.size(), c.alert ? 1u : 0u);
        if (c.alert) {
            EXPECT_EQ(alerts[0]->title(), "Plovix");
            EXPECT_EQ(alerts[0]->message(), "Sorry, this video cannot be played right now!\nPlay next video?");
            EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "No");
            EXPECT_EQ(alerts[0]->buttonTitleAtIndex(1), "Yes");
            // Yes is index 1: it asks the delegate for next and stops the player when the delegate
            // answers.
            alerts[0]->tapButtonAtIndex(1);
            advance(0.4);
            if (c.implements) {
                EXPECT_EQ(delegate->calls.back(), "next");
                EXPECT_EQ(player->currentPlayerState(), VideoPlayerViewController::kStateStopped);
            }
        }
    }
    // "No" closes.
    delegate->implements = true;
    player->setCanPlayNextVideo(true);
    player->playerPlaybackDidFinish(finishNote(1));
    UIApplication::sharedApplication()->visibleAlertViews().at(0)->tapButtonAtIndex(0);
    advance(0.4);
    EXPECT_FALSE(presented());
    EXPECT_EQ(delegate->calls.back(), "closed");
}

TEST_F(PlayerScreenTest, PreviousAndNextAskTheDelegateOnlyWhenItAnswers) {
    player->setCanPlayNextVideo(true);
    player->setCanPlayPreviousVideo(true);
    player->changePlayerState(VideoPlayerViewController::kStatePlaying);
    // Next sets the player to loading and asks the delegate; with the delegate not answering, the
    // button leaves the state at playing and calls nothing.
    player->nextButtonClicked(*player->nextPlayerButton());
    EXPECT_EQ(player->currentPlayerState(), VideoPlayerViewController::kStateLoading);
    player->previousButtonClicked(*player->previousPlayerButton());
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"next", "previous"}));
    delegate->implements = false;
    player->changePlayerState(VideoPlayerViewController::kStatePlaying);
    player->nextButtonClicked(*player->nextPlayerButton());
    EXPECT_EQ(player->currentPlayerState(), VideoPlayerViewController::kStatePlaying);
    EXPECT_EQ(delegate->calls.size(), 2u);
}

TEST_F(PlayerScreenTest, RotatesToEveryOrientationOnBothDevices) {
    EXPECT_EQ(player->supportedInterfaceOrientations(), 30u);
    EXPECT_TRUE(player->shouldAutorotate());
}

// Writes a real movie clip to disk for the tests that play actual video.
class PlayerPlaybackTest : public PlayerScreenTest {
protected:
    void SetUp() override {
        PlayerScreenTest::SetUp();
        clip = writeMovieClip("clip.mp4");
        ASSERT_FALSE(clip.empty());
    }
    std::string clip;
};

TEST_F(PlayerPlaybackTest, AFilePlaysInTheScreenAndTheSliderFollowsIt) {
    player->playVideoWithURL(clip, false, 0.5, false, true);
    EXPECT_EQ(player->currentPlayerState(), VideoPlayerViewController::kStateLoading);
    // The movie view goes in as the player view's first subview, under the controls, and plays as
    // a file source with no controls of its own from 0.5 seconds.
    EXPECT_EQ(player->view()->subviews().front(), player->mediaPlayer()->view());
    EXPECT_EQ(player->mediaPlayer()->movieSourceType(), MPMovieSourceTypeFile);
    EXPECT_EQ(player->mediaPlayer()->initialPlaybackTime(), 0.5);
    EXPECT_EQ(player->mediaPlayer()->controlStyle(), MPMovieControlStyleNone);
    ASSERT_TRUE(runUntil([&] { return player->currentPlayerState() == VideoPlayerViewController::kStatePlaying; }));
    EXPECT_TRUE(player->previousPlayerButton()->isEnabled());
    EXPECT_FALSE(player->nextPlayerButton()->isEnabled());
    // Once the position passes one second and one more refresh has had time to run, the slider
    // stands past 0.4 of the clip.
    ASSERT_TRUE(runUntil([&] { return player->playerCurrentPlaybackTime() > 1.0; }, 10));
    advance(0.05);
    EXPECT_GT(player->prosressSlider()->value(), 0.4f);
    EXPECT_EQ(player->currentTimeLabel()->text(), "00:01");
    EXPECT_EQ(player->remainingTimeLabel()->text(), "00:00");

    // Full screen fills the view and holds for the next video.
    player->fullScreenButtonClicked();
    EXPECT_EQ(player->mediaPlayer()->scalingMode(), MPMovieScalingModeAspectFill);
    ASSERT_TRUE(runUntil(
        [&] { return std::find(delegate->calls.begin(), delegate->calls.end(), "closed") != delegate->calls.end(); },
        10));
    EXPECT_EQ(delegate->calls.front(), "state");
    advance(0.4);
    EXPECT_FALSE(presented());
    // Closing releases the media player.
    EXPECT_FALSE(player->mediaPlayer());
}

TEST_F(PlayerPlaybackTest, SeekingPausesMovesAndResumesOnRelease) {
    player->playVideoWithURL(clip, false, 0, true, false);
    ASSERT_TRUE(runUntil([&] { return player->currentPlayerState() == VideoPlayerViewController::kStatePlaying; }));
    ASSERT_TRUE(runUntil([&] { return std::isfinite(player->playerDuration()); }));
    auto slider = player->prosressSlider();
    // Moving the slider pauses and seeks to that share of the length, 0.75 of it here; releasing
    // resumes and schedules the bars' hide.
    slider->setValue(0.75f);
    slider->sendActionsForControlEvents(UIControlEventValueChanged);
    EXPECT_EQ(player->currentPlayerState(), VideoPlayerViewController::kStatePaused);
    EXPECT_NEAR(player->playerCurrentPlaybackTime(), 0.75 * player->playerDuration(), 0.01);
    slider->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(player->currentPlayerState(), VideoPlayerViewController::kStatePlaying);
    EXPECT_TRUE(player->isHideScheduled());
    // The clip then ends with next allowed, so the delegate is asked for next.
    ASSERT_TRUE(runUntil([&] { return !delegate->calls.empty() && delegate->calls.back() == "next"; }, 10));
}

TEST_F(PlayerPlaybackTest, SecondScreenTakesTheVideoInItsWidestModeAndGivesItBack) {
    player->playVideoWithURL(clip, false, 0, false, false);
    auto movie = player->mediaPlayer()->view();
    // Of the four modes, two are 1920 wide; the expectation shows that the first of them, 1920 by
    // 1080, is chosen and the movie view fills it in the screen's own window.
    auto tv = UIScreen::connectScreen(
        {UIScreenMode({1280, 720}), UIScreenMode({1920, 1080}), UIScreenMode({1920, 1200}), UIScreenMode({720, 480})});
    EXPECT_TRUE(log.contains("[VideoPlayerViewController] A new screen got connected: "));
    ASSERT_TRUE(player->tvOutWindow());
    EXPECT_EQ(player->tvOutWindow()->screen(), tv);
    EXPECT_EQ(tv->currentMode(), UIScreenMode({1920, 1080}));
    EXPECT_EQ(movie->superview(), player->tvOutWindow());
    EXPECT_EQ(movie->frame(), CGRectMake(0, 0, 1920, 1080));
    // The controls stay and still work.
    player->changePlayerState(VideoPlayerViewController::kStatePaused);
    EXPECT_EQ(player->mediaPlayer()->playbackState(), MPMoviePlaybackStatePaused);

    // On disconnect the movie view returns to the player view just below the recognizer view and
    // the two toolbars, sized to the view's bounds.
    UIScreen::disconnectScreen(tv);
    EXPECT_TRUE(log.contains("[VideoPlayerViewController] A screen got disconnected: "));
    EXPECT_FALSE(player->tvOutWindow());
    const auto& subs = player->view()->subviews();
    ASSERT_GE(subs.size(), 4u);
    EXPECT_EQ(subs[subs.size() - 4], movie);
    EXPECT_EQ(subs[subs.size() - 3], player->recognizerView());
    EXPECT_EQ(subs[subs.size() - 2], player->topToolbar());
    EXPECT_EQ(subs[subs.size() - 1], player->bottomToolbar());
    EXPECT_EQ(movie->frame(), player->view()->bounds());

    // A screen already there takes the next video at once.
    UIScreen::connectScreen({UIScreenMode({1024, 768})});
    player->playVideoWithURL(clip, false, 0, false, false);
    ASSERT_TRUE(player->tvOutWindow());
    EXPECT_EQ(player->mediaPlayer()->view()->superview(), player->tvOutWindow());
}

TEST_F(PlayerPlaybackTest, TheScreenShowsADecodedFrame) {
    MPMoviePlayerController::setOutputs({false, true});
    player->playVideoWithURL(clip, false, 0.8, false, false);
    ASSERT_TRUE(runUntil([&] { return player->mediaPlayer()->currentFrame() != nullptr; }, 10));
    player->changePlayerState(VideoPlayerViewController::kStatePaused);
    // Renders the paused player view at scale 1; setting PLOVIX_PLAYER_SNAPSHOT writes the picture
    // as PNG to that path.
    auto image = ViewRenderer::renderView(*player->view(), 1);
    ASSERT_TRUE(image);
    if (const char* out = std::getenv("PLOVIX_PLAYER_SNAPSHOT"))
        std::ofstream(out, std::ios::binary) << *image->pngData();
    // The middle row of the picture, between the toolbars: many colours.
    std::set<std::uint32_t> colours;
    // A flat or empty picture gives few colours along the middle row; more than eight distinct
    // ones show that a decoded frame is drawn.
    const std::size_t y = image->height() / 2;
    for (std::size_t x = 0; x < image->width(); ++x) {
        auto p = image->pixelAt(x, y);
        // Packs red, green and blue into one 24-bit key per pixel.
        colours.insert((std::uint32_t(p.r) << 16) | (std::uint32_t(p.g) << 8) | p.b);
    }
    EXPECT_GT(colours.size(), 8u);
}

}  // namespace
