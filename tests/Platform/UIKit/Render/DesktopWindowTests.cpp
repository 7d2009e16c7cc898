// The desktop window on a virtual X server. Skipped where Xvfb is missing:
// nothing here may depend on a real display.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <cairo.h>
#include <signal.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "../UIKitTest.h"
#include "Support/ScopedEnv.h"
#include "Support/ShownPixels.h"
#include "Support/VirtualDisplay.h"
#include "UIKit/CGContext.h"
#include "UIKit/Render/DesktopWindow.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIGraphics.h"

class DesktopWindowTest : public UIKitTest {};

TEST_F(DesktopWindowTest, ClickInTheDesktopWindowPressesTheButtonAndRedrawsOnChange) {
    VirtualDisplay xvfb;
    if (xvfb.display().empty()) GTEST_SKIP() << "no Xvfb here";
    useDisplay(xvfb);
    EXPECT_TRUE(DesktopWindow::displayAvailable());

    auto window = makeWindow();
    window->setBackgroundColor(UIColor::blackColor());
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(20, 100, 120, 44));
    button->setBackgroundColor(UIColor::yellowColor());
    int target = 0, pressed = 0;
    button->addTarget(
        &target, [&pressed](UIControl&) { ++pressed; }, UIControlEventTouchUpInside);
    window->addSubview(button);

    std::string why;
    DesktopLeaksIgnored leaks;
    auto desktop = DesktopWindow::open(UIScreen::mainScreen()->bounds().size, "Plovix", why);
    ASSERT_TRUE(desktop) << why;
    ASSERT_TRUE(desktop->pump(window.get()));
    auto first = desktop->presentedFrames();
    EXPECT_GE(first, 1u);
    // Nothing changed: nothing presented (beyond what the desktop asked to repaint).
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    ASSERT_TRUE(desktop->pump(window.get()));
    auto settled = desktop->presentedFrames();
    button->setBackgroundColor(UIColor::greenColor());
    ASSERT_TRUE(desktop->pump(window.get()));
    EXPECT_EQ(desktop->presentedFrames(), settled + 1);

    pushMouseButton(true, 80, 120);
    pushMouseButton(false, 80, 120);
    ASSERT_TRUE(desktop->pump(window.get()));
    EXPECT_EQ(pressed, 1);

    pushQuit();
    EXPECT_FALSE(desktop->pump(window.get()));
    desktop.reset();
}

TEST_F(DesktopWindowTest, RedrawsWhileSomethingAnimatesAndIdlesOtherwise) {
    VirtualDisplay xvfb;
    if (xvfb.display().empty()) GTEST_SKIP() << "no Xvfb here";
    useDisplay(xvfb);
    auto window = makeWindow();
    window->setBackgroundColor(UIColor::blackColor());
    auto box = std::make_shared<UIView>(CGRectMake(20, 100, 100, 100));
    box->setBackgroundColor(UIColor::yellowColor());
    window->addSubview(box);

    std::string why;
    DesktopLeaksIgnored leaks;
    auto desktop = DesktopWindow::open(UIScreen::mainScreen()->bounds().size, "Plovix", why);
    ASSERT_TRUE(desktop) << why;
    ASSERT_TRUE(desktop->pump(window.get()));
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    ASSERT_TRUE(desktop->pump(window.get(), false));
    // Nothing changed and nothing moves: the tree is not even drawn.
    auto drawn = desktop->drawnFrames();
    for (int i = 0; i < 5; ++i) {
        advance(0.1);
        ASSERT_TRUE(desktop->pump(window.get(), false));
    }
    EXPECT_EQ(desktop->drawnFrames(), drawn);

    // A fade: every frame of it is drawn and shown, then the window idles again.
    UIView::animateWithDuration(0.5, [&] { box->setAlpha(0); });
    ASSERT_TRUE(desktop->pump(window.get(), true));
    EXPECT_TRUE(desktop->isAnimating());
    auto presented = desktop->presentedFrames();
    for (int i = 0; i < 4; ++i) {
        advance(0.1);
        ASSERT_TRUE(desktop->pump(window.get(), false));
    }
    EXPECT_EQ(desktop->presentedFrames(), presented + 4);
    advance(0.2);
    ASSERT_TRUE(desktop->pump(window.get(), false));  // the last frame of the fade
    EXPECT_FALSE(desktop->isAnimating());
    drawn = desktop->drawnFrames();
    advance(0.1);
    ASSERT_TRUE(desktop->pump(window.get(), false));
    EXPECT_EQ(desktop->drawnFrames(), drawn);

    // A turning spinner keeps it drawing; stopping it lets it rest.
    auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge);
    window->addSubview(spinner);
    spinner->startAnimating();
    ASSERT_TRUE(desktop->pump(window.get(), true));
    presented = desktop->presentedFrames();
    advance(0.1);
    ASSERT_TRUE(desktop->pump(window.get(), false));
    EXPECT_EQ(desktop->presentedFrames(), presented + 1);
    spinner->stopAnimating();
    ASSERT_TRUE(desktop->pump(window.get(), true));
    EXPECT_FALSE(desktop->isAnimating());
    desktop.reset();
}

namespace {

std::atomic<int> childrenEnded{0};

}  // namespace

// A desktop without a session bus: the window opens and shows without
// forking anything to start one (D-Bus's autolaunch runs dbus-launch, whose
// end the process would see).
TEST_F(DesktopWindowTest, OpensWithoutStartingAMessageBus) {
    VirtualDisplay xvfb;
    if (xvfb.display().empty()) GTEST_SKIP() << "no Xvfb here";
    useDisplay(xvfb);
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    ScopedEnv runtime("XDG_RUNTIME_DIR", sandbox());
    auto window = makeWindow();
    window->setBackgroundColor(UIColor::blueColor());

    struct sigaction counting = {};
    struct sigaction previous = {};
    counting.sa_handler = [](int) { childrenEnded.fetch_add(1); };
    counting.sa_flags = SA_RESTART;
    sigemptyset(&counting.sa_mask);
    childrenEnded = 0;
    ASSERT_EQ(sigaction(SIGCHLD, &counting, &previous), 0);
    std::string why;
    std::optional<std::uint32_t> shown;
    {
        DesktopLeaksIgnored leaks;
        auto desktop = DesktopWindow::open(UIScreen::mainScreen()->bounds().size, "Plovix", why);
        if (desktop && desktop->pump(window.get())) shown = shownPixel(10, 10);
    }
    sigaction(SIGCHLD, &previous, nullptr);
    ASSERT_TRUE(shown) << why;
    EXPECT_EQ(*shown & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(childrenEnded.load(), 0);
}

namespace {

// A view that counts its drawings and paints a shade that changes with each.
class CountingView : public UIView {
public:
    using UIView::UIView;
    void drawRect(CGRect rect) override {
        ++drawn;
        auto context = UIGraphicsGetCurrentContext();
        if (context)
            context->drawWithCairo([&](cairo_t* cr) {
                cairo_set_source_rgb(cr, (drawn % 8) / 8.0, 0.5, 0.2);
                cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
                cairo_fill(cr);
            });
    }
    int drawn = 0;
};

}  // namespace

// After display updates only the views they marked are drawn again (a movie's
// new picture), and only the rows that changed reach the desktop.
TEST_F(DesktopWindowTest, DisplayUpdatesRedrawOnlyTheMarkedViews) {
    VirtualDisplay xvfb;
    if (xvfb.display().empty()) GTEST_SKIP() << "no Xvfb here";
    useDisplay(xvfb);
    auto window = makeWindow();
    window->setBackgroundColor(UIColor::blackColor());
    auto video = std::make_shared<CountingView>(CGRectMake(0, 200, 320, 180));
    auto label = std::make_shared<CountingView>(CGRectMake(0, 20, 320, 44));
    auto between = std::make_shared<CountingView>(CGRectMake(0, 100, 320, 44));
    window->addSubview(video);
    window->addSubview(label);
    window->addSubview(between);

    std::string why;
    DesktopLeaksIgnored leaks;
    auto desktop = DesktopWindow::open(UIScreen::mainScreen()->bounds().size, "Plovix", why);
    ASSERT_TRUE(desktop) << why;
    ASSERT_TRUE(desktop->pump(window.get()));
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    ASSERT_TRUE(desktop->pump(window.get(), false));
    const int videoDrawn = video->drawn, labelDrawn = label->drawn, betweenDrawn = between->drawn;
    const auto presented = desktop->presentedFrames();

    video->setNeedsDisplay();
    ASSERT_TRUE(desktop->pump(window.get(), false, true));
    EXPECT_EQ(video->drawn, videoDrawn + 1);
    EXPECT_EQ(label->drawn, labelDrawn);
    EXPECT_EQ(desktop->presentedFrames(), presented + 1);

    // Two marked views far apart are drawn, not what lies between them; one
    // picture reaches the desktop, and the X server shows the new shades.
    video->setNeedsDisplay();
    label->setNeedsDisplay();
    ASSERT_TRUE(desktop->pump(window.get(), false, true));
    EXPECT_EQ(video->drawn, videoDrawn + 2);
    EXPECT_EQ(label->drawn, labelDrawn + 1);
    EXPECT_EQ(between->drawn, betweenDrawn);
    EXPECT_EQ(desktop->presentedFrames(), presented + 2);
    // The red of a CountingView's shade, as shown.
    auto red = [](int x, int y) { return static_cast<int>((shownPixel(x, y).value_or(0xFFFFFFFF) >> 16) & 0xFF); };
    auto redOf = [](const CountingView& v) { return (v.drawn % 8) * 255 / 8; };
    EXPECT_NEAR(red(160, 290), redOf(*video), 2);
    EXPECT_NEAR(red(160, 42), redOf(*label), 2);
    EXPECT_NEAR(red(160, 122), redOf(*between), 2);

    // Display updates that marked nothing, or a mark without a display update: nothing drawn.
    ASSERT_TRUE(desktop->pump(window.get(), false, true));
    video->setNeedsDisplay();
    ASSERT_TRUE(desktop->pump(window.get(), false, false));
    EXPECT_EQ(video->drawn, videoDrawn + 2);
    // A marked view that does not show (hidden) is not drawn either.
    video->setHidden(true);
    ASSERT_TRUE(desktop->pump(window.get(), false, true));
    EXPECT_EQ(video->drawn, videoDrawn + 2);
    EXPECT_EQ(desktop->presentedFrames(), presented + 2);

    // Work of the application draws the whole tree again.
    video->setHidden(false);
    ASSERT_TRUE(desktop->pump(window.get(), true));
    EXPECT_EQ(video->drawn, videoDrawn + 3);
    EXPECT_EQ(label->drawn, labelDrawn + 2);
    EXPECT_EQ(between->drawn, betweenDrawn + 1);
    desktop.reset();
}

// A turn reshapes the window about its centre and keeps it on the screen:
// an iPad opened sideways on a 1024-pixel-high screen and turned upright
// shows its whole height, and so does a window the user had moved aside.
TEST_F(DesktopWindowTest, ATurnedWindowStaysOnTheScreen) {
    VirtualDisplay xvfb("1280x1024");
    if (xvfb.display().empty()) GTEST_SKIP() << "no Xvfb here";
    useDisplay(xvfb);
    DesktopLeaksIgnored leaks;
    std::string why;
    auto desktop = DesktopWindow::open(CGSizeMake(1024, 768), "Plovix", why);
    ASSERT_TRUE(desktop) << why;
    const CGRect screen = CGRectMake(0, 0, 1280, 1024);
    auto expectOnScreen = [&](CGRect expected) {
        const CGRect frame = desktop->frameOnDisplay();
        EXPECT_EQ(frame, expected);
        EXPECT_TRUE(CGRectContainsRect(screen, frame)) << frame.origin.x << "," << frame.origin.y;
    };
    expectOnScreen(CGRectMake(128, 128, 1024, 768));
    ASSERT_TRUE(desktop->setSize(CGSizeMake(768, 1024)));
    expectOnScreen(CGRectMake(256, 0, 768, 1024));
    ASSERT_TRUE(desktop->setSize(CGSizeMake(1024, 768)));
    expectOnScreen(CGRectMake(128, 128, 1024, 768));
    // Moved towards the bottom right, then turned twice.
    desktop->moveOnDisplay(CGPointMake(500, 300));
    ASSERT_TRUE(desktop->setSize(CGSizeMake(768, 1024)));
    expectOnScreen(CGRectMake(512, 0, 768, 1024));
    desktop->moveOnDisplay(CGPointMake(512, 0));
    ASSERT_TRUE(desktop->setSize(CGSizeMake(1024, 768)));
    expectOnScreen(CGRectMake(256, 128, 1024, 768));
    desktop.reset();
}
