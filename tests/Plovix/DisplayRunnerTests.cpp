// The program's desktop frames on a virtual X server: the tree is drawn only
// after work that may have changed it, and on every frame while something
// animates. Skipped where Xvfb is missing.
#include "DisplayRunner.h"
#include "Foundation/NSRunLoop.h"
#include "Support/PlovixTest.h"
#include "Support/VirtualDisplay.h"
#include "UIKit/Render/DesktopWindow.h"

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

        // A fade is drawn on every frame until it ends.
        NSRunLoop::mainRunLoop().post(
            [window] { UIView::animateWithDuration(0.1, [window] { window->subviews().front()->setAlpha(0); }); });
        for (int i = 0; i < 3; ++i) frame();
        EXPECT_EQ(desktop.drawnFrames(), 5u);
        for (int i = 0; i < 10; ++i) frame();
        auto settled = desktop.drawnFrames();
        frame();
        EXPECT_EQ(desktop.drawnFrames(), settled);
    }
    // The runner took its pending frame with it.
    EXPECT_EQ(NSRunLoop::mainRunLoop().pendingTimerCount(), 0u);
}
