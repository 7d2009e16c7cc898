// The program's desktop frames on a virtual X server: the tree is drawn only
// after work that may have changed it, and on every frame while something
// animates. Skipped where Xvfb is missing.
#include "DisplayRunner.h"
#include "Foundation/NSRunLoop.h"
#include "Support/PlovixTest.h"
#include "Support/ShownPixels.h"
#include "Support/VirtualDisplay.h"
#include "UIKit/Render/DesktopWindow.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

class DisplayRunnerTest : public PlovixTest {};

TEST_F(DisplayRunnerTest, FramesDrawOnlyAfterWorkOrWhileSomethingMoves) {
    VirtualDisplay xvfb;
    if (xvfb.display().empty()) GTEST_SKIP() << "no Xvfb here";
    useDisplay(xvfb);
    DesktopLeaksIgnored leaks;
    {
        DisplayRunner runner(ProgramOptions{});
        runner.configureDevice();
        auto window = runner.windowToShow();
        runner.start();
        ASSERT_TRUE(runner.desktopWindow());
        NSRunLoop::mainRunLoop().advance(0);
        const auto& desktop = *runner.desktopWindow();
        EXPECT_EQ(desktop.drawnFrames(), 1u);
        auto frame = [&] { NSRunLoop::mainRunLoop().advance(1.0 / 60 + 1e-6); };

        // Frames with nothing else to do leave the tree alone.
        for (int i = 0; i < 10; ++i) frame();
        EXPECT_EQ(desktop.drawnFrames(), 1u);

        // Work of the application between two frames: one drawing.
        NSRunLoop::mainRunLoop().post([window] { window->setBackgroundColor(UIColor::redColor()); });
        frame();
        EXPECT_EQ(desktop.drawnFrames(), 2u);
        frame();
        EXPECT_EQ(desktop.drawnFrames(), 2u);

        // A display update (a movie's new picture) that marks a view: one
        // drawing; one that marks nothing, none.
        NSRunLoop::mainRunLoop().postDisplayUpdate([window] { window->subviews().front()->setNeedsDisplay(); });
        frame();
        EXPECT_EQ(desktop.drawnFrames(), 3u);
        NSRunLoop::mainRunLoop().postDisplayUpdate([] {});
        frame();
        EXPECT_EQ(desktop.drawnFrames(), 3u);

        // A fade is drawn on every frame until it ends.
        NSRunLoop::mainRunLoop().post(
            [window] { UIView::animateWithDuration(0.1, [window] { window->subviews().front()->setAlpha(0); }); });
        for (int i = 0; i < 3; ++i) frame();
        EXPECT_EQ(desktop.drawnFrames(), 6u);
        for (int i = 0; i < 10; ++i) frame();
        auto settled = desktop.drawnFrames();
        frame();
        EXPECT_EQ(desktop.drawnFrames(), settled);
    }
    // The runner took its pending frame with it.
    EXPECT_EQ(NSRunLoop::mainRunLoop().pendingTimerCount(), 0u);
}

// Idle, the runner draws at a slow pace, yet an event from the desktop wakes
// it at once; at the frame rate the X server's answers to the pictures sent
// wake nothing.
TEST_F(DisplayRunnerTest, AnIdleRunnerWakesForTheDesktopAndABusyOneDoesNot) {
    VirtualDisplay xvfb;
    if (xvfb.display().empty()) GTEST_SKIP() << "no Xvfb here";
    useDisplay(xvfb);
    DesktopLeaksIgnored leaks;
    auto& loop = NSRunLoop::mainRunLoop();
    {
        DisplayRunner runner(ProgramOptions{});
        runner.configureDevice();
        auto window = runner.windowToShow();
        runner.start();
        ASSERT_TRUE(runner.desktopWindow());
        const auto& desktop = *runner.desktopWindow();
        loop.advance(0);
        loop.advance(2);  // idle: the next frame is a quarter of a second away
        const auto drawn = desktop.drawnFrames();
        // The virtual clock stands still: only a wake can bring the next frame.
        const auto woken = loop.displayUpdateCount();
        ASSERT_TRUE(exposeShownWindow());
        ASSERT_TRUE(loop.runUntil([&] { return loop.displayUpdateCount() > woken; }, 5));
        loop.advance(0);
        EXPECT_GT(desktop.drawnFrames(), drawn);

        // Busy: each frame draws and sends a picture.
        const auto updates = loop.displayUpdateCount();
        for (int i = 0; i < 10; ++i) {
            loop.post([window, i] { window->setBackgroundColor(i % 2 ? UIColor::redColor() : UIColor::blueColor()); });
            loop.advance(1.0 / 60 + 1e-6);
        }
        EXPECT_GE(desktop.drawnFrames(), drawn + 10);
        EXPECT_EQ(loop.displayUpdateCount(), updates);
    }
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
}

namespace {

// A screen that turns only as far as its mask allows.
class TurningScreen : public UIViewController {
public:
    explicit TurningScreen(unsigned mask) : _mask(mask) {}
    unsigned supportedInterfaceOrientations() const override { return _mask; }

private:
    unsigned _mask;
};

}  // namespace

struct TurnCase {
    const char* device;
    unsigned shellMask;
    CGSize portrait;
};
void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.device; }

class DisplayRunnerTurnTest : public DisplayRunnerTest, public ::testing::WithParamInterface<TurnCase> {};

// Ctrl+Left / Ctrl+Right turn the device; the window takes the shape of the
// interface, which turns only where the screen shown allows it.
TEST_P(DisplayRunnerTurnTest, TheRotateKeysTurnTheDeviceAndTheWindowFollowsTheScreenShown) {
    VirtualDisplay xvfb;
    if (xvfb.display().empty()) GTEST_SKIP() << "no Xvfb here";
    useDisplay(xvfb);
    DesktopLeaksIgnored leaks;
    const TurnCase& c = GetParam();
    const CGSize landscape{c.portrait.height, c.portrait.width};
    ProgramOptions options;
    options.device = c.device;
    DisplayRunner runner(options);
    runner.configureDevice();
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    auto shell = std::make_shared<TurningScreen>(c.shellMask);
    window->setRootViewController(shell);
    window->makeKeyAndVisible();
    runner.start();
    ASSERT_TRUE(runner.desktopWindow());
    const auto& desktop = *runner.desktopWindow();
    auto frame = [] { NSRunLoop::mainRunLoop().advance(1.0 / 60 + 1e-6); };
    auto press = [&](bool right) {
        pushCtrlArrow(right);
        frame();
        frame();
    };
    frame();
    EXPECT_EQ(desktop.size(), c.portrait);

    // Turned left: the home button on the right.
    press(false);
    EXPECT_EQ(UIDevice::currentDevice()->orientation(), UIDeviceOrientationLandscapeLeft);
    const bool shellTurns = c.shellMask & UIInterfaceOrientationMaskLandscape;
    EXPECT_EQ(desktop.size(), shellTurns ? landscape : c.portrait);

    // A player that turns every way takes the device's orientation when it comes.
    auto player = std::make_shared<TurningScreen>(UIInterfaceOrientationMaskAll);
    shell->presentViewController(player, false);
    frame();
    EXPECT_EQ(UIApplication::sharedApplication()->statusBarOrientation(), UIInterfaceOrientationLandscapeRight);
    EXPECT_EQ(desktop.size(), landscape);
    EXPECT_EQ(window->bounds().size, landscape);

    // Two turns right: portrait, then landscape the other way.
    press(true);
    EXPECT_EQ(desktop.size(), c.portrait);
    press(true);
    EXPECT_EQ(UIDevice::currentDevice()->orientation(), UIDeviceOrientationLandscapeRight);
    EXPECT_EQ(desktop.size(), landscape);

    // The player goes: a portrait-only shell turns back.
    player->dismissViewControllerAnimated(false, nullptr);
    frame();
    EXPECT_EQ(desktop.size(), shellTurns ? landscape : c.portrait);
    EXPECT_EQ(window->bounds().size, shellTurns ? landscape : c.portrait);
    NSRunLoop::mainRunLoop().advance(1);
}

INSTANTIATE_TEST_SUITE_P(Devices, DisplayRunnerTurnTest,
                         ::testing::Values(TurnCase{"iphone", UIInterfaceOrientationMaskPortrait, {320, 568}},
                                           TurnCase{"ipad", UIInterfaceOrientationMaskAll, {768, 1024}}),
                         [](const auto& info) { return std::string(info.param.device); });
