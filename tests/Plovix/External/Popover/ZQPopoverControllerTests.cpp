/*
 * Exercises ZQPopoverController presentation and dismissal on a simulated iPad window. Each test
 * presents a RecordingContent controller anchored to a fixed rect inside a root view that fills
 * the window. It then drives taps and the test clock with advance(), and checks the background and
 * container views, the content's appearance calls and the delegate's counters. The fixture owns
 * the window, root, content, popover and delegate. SetUp attaches the delegate before any
 * presentation, and TearDown frees the popover before the window.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "External/Popover/ZQPopoverController.h"
#include "Support/PlovixTest.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

namespace {
// Content controller that appends each appearance callback, with its animated flag, and the
// didPresented hook to calls, so tests can compare exact call sequences.
class RecordingContent : public UIViewController, public ZQPopoverContentPresenting {
public:
    std::vector<std::string> calls;
    void viewWillAppear(bool a) override { calls.push_back(a ? "willAppear YES" : "willAppear NO"); }
    void viewDidAppear(bool a) override { calls.push_back(a ? "didAppear YES" : "didAppear NO"); }
    void viewWillDisappear(bool a) override { calls.push_back(a ? "willDisappear YES" : "willDisappear NO"); }
    void viewDidDisappear(bool a) override { calls.push_back(a ? "didDisappear YES" : "didDisappear NO"); }
    void didPresented() override { calls.push_back("didPresented"); }
};

// Content controller with no preferred size set, used to show that swapping content reports a zero
// size until the new content gives one.
class PlainContent : public UIViewController {};

// Delegate whose dismissal answer a test can script: answer holds an explicit yes, no or empty
// optional, and while it is unset the call falls through to the base class's default. asked and
// dismissed count the two callbacks.
class RecordingDelegate : public ZQPopoverControllerDelegate {
public:
    std::optional<std::optional<bool>> answer;  // unset: the base's "no answer"
    int asked = 0, dismissed = 0;
    std::optional<bool> popoverControllerShouldDismissPopover(ZQPopoverController& c) override {
        ++asked;
        return answer ? *answer : ZQPopoverControllerDelegate::popoverControllerShouldDismissPopover(c);
    }
    void popoverControllerDidDismissPopover(ZQPopoverController&) override { ++dismissed; }
};

// View that counts touchesBegan calls, to see whether a tap reached a passthrough view or its
// subview.
class TouchRecorder : public UIView {
public:
    using UIView::UIView;
    int touches = 0;
    void touchesBegan(const UITouchSet&, UIEvent*) override { ++touches; }
};

class ZQPopoverControllerTest : public PlovixTest {
protected:
    void SetUp() override {
        PlovixTest::SetUp();
        // The iPad configuration is applied before the window is built, so the window takes its
        // size from the configured main screen.
        UIDevice::configure(UIDeviceSettings::iPad());
        window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        root = std::make_shared<UIView>(window->bounds());
        window->addSubview(root);
        window->makeKeyAndVisible();
        content = std::make_shared<RecordingContent>();
        // 320 by 400 is the size the first test reads back through popoverContentSize.
        content->setPreferredContentSize(CGSizeMake(320, 400));
        popover = std::make_shared<ZQPopoverController>(content);
        delegate = std::make_shared<RecordingDelegate>();
        popover->setDelegate(delegate);
    }
    void TearDown() override {
        popover.reset();
        window.reset();
        PlovixTest::TearDown();
    }
    // Every test anchors at x 200 to 240 and y 100 to 130 in root and asks for an up arrow; the
    // expected container positions below are derived from this rect.
    void present(bool animated) {
        popover->presentPopoverFromRect(CGRectMake(200, 100, 40, 30), root, UIPopoverArrowDirectionUp, animated);
    }
    // Counts touchable background views among root's subviews: a presentation should leave exactly
    // one, and a finished dismissal none.
    std::size_t backgroundViewsOnScreen() const {
        std::size_t n = 0;
        for (auto& v : root->subviews()) n += std::dynamic_pointer_cast<ZQTouchableView>(v) != nullptr;
        return n;
    }
    // Window point at the middle of the container's content rect, converted from container
    // coordinates so taps hit the content wherever the container was placed.
    CGPoint insideContent() const {
        auto c = popover->view();
        return c->convertPointToView(CGPointMake(CGRectGetMidX(c->contentRect()), CGRectGetMidY(c->contentRect())),
                                     window.get());
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIView> root;
    std::shared_ptr<RecordingContent> content;
    std::shared_ptr<ZQPopoverController> popover;
    std::shared_ptr<RecordingDelegate> delegate;
};
}  // namespace

// Without animation the content gets willAppear and didAppear with NO at once and no didPresented,
// and the container sits inside a background that covers root.
TEST_F(ZQPopoverControllerTest, PresentingWithoutAnimationShowsAtOnce) {
    EXPECT_EQ(popover->touchAutoresizingMask(), 63u);
    EXPECT_EQ(std::make_shared<ZQPopoverController>()->touchAutoresizingMask(), 0u);
    present(false);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(content->calls, (std::vector<std::string>{"willAppear NO", "didAppear NO"}));
    EXPECT_TRUE(CGSizeEqualToSize(popover->popoverContentSize(), CGSizeMake(320, 400)));
    EXPECT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionUp);

    auto background = popover->backgroundView();
    ASSERT_TRUE(background);
    EXPECT_EQ(background->superview(), root);
    EXPECT_TRUE(CGRectEqualToRect(background->frame(), root->bounds()));
    EXPECT_EQ(background->autoresizingMask(), 63u);
    auto container = popover->view();
    ASSERT_TRUE(container);
    EXPECT_EQ(container->superview(), background);
    EXPECT_EQ(container->contentView(), content->view());
    EXPECT_EQ(container->autoresizingMask(), 5u);
    // The arrow's tip sits on the anchor's bottom edge, its middle on the anchor's middle.
    EXPECT_EQ(container->frame().origin.y, 130);
    EXPECT_EQ(container->frame().origin.x + CGRectGetMidX(container->arrowRect()), 220);

    // Another content asks for its size anew.
    auto other = std::make_shared<PlainContent>();
    // New content drops the reported size to zero. Setting the same content again, and only then
    // giving it a preferred size, shows the size is read at the next presentation rather than when
    // content is set.
    popover->setContentViewController(other);
    EXPECT_TRUE(CGSizeEqualToSize(popover->popoverContentSize(), CGSizeZero));
    popover->setContentViewController(other);
    other->setPreferredContentSize(CGSizeMake(200, 100));
    popover->presentPopoverFromRect(CGRectMake(200, 100, 40, 30), root, UIPopoverArrowDirectionUp, false);
    EXPECT_TRUE(CGSizeEqualToSize(popover->view()->contentRect().size, CGSizeMake(200, 100)));
}

TEST_F(ZQPopoverControllerTest, AnimatedPresentationEndsAfterTheFadeIn) {
    present(true);
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(popover->view()->alpha(), 1);
    EXPECT_EQ(content->calls, (std::vector<std::string>{"willAppear YES"}));
    // 0.29 leaves the fade unfinished; the further 0.01 reaches exactly 0.3.
    advance(0.29);
    EXPECT_FALSE(popover->isPopoverVisible());
    advance(0.01);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(content->calls, (std::vector<std::string>{"willAppear YES", "didAppear YES", "didPresented"}));
}

// Presenting again, animated or not, replaces the earlier container and background instead of
// stacking them.
TEST_F(ZQPopoverControllerTest, PresentingTwiceLeavesOnePopoverOnScreen) {
    present(true);
    present(false);
    present(false);
    EXPECT_EQ(backgroundViewsOnScreen(), 1u);
    EXPECT_EQ(popover->backgroundView()->subviews().size(), 1u);
    // The first fade's end finds a newer popover and leaves it alone.
    advance(1);
    EXPECT_TRUE(popover->isPopoverVisible());
    // The non-animated presentations log didAppear NO, and the superseded animated one logs no
    // didAppear YES.
    EXPECT_EQ(std::count(content->calls.begin(), content->calls.end(), "didAppear YES"), 0);
}

// A tap far outside the container starts a fade-out. The popover stops counting as visible at once
// and keeps its container with touches off while fading. Only after 0.3 does it remove the views
// and tell the delegate, once.
TEST_F(ZQPopoverControllerTest, TouchOutsideFadesOutAndTellsTheDelegate) {
    present(false);
    window->tap(CGPointMake(700, 900));
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_TRUE(popover->view());
    EXPECT_FALSE(popover->view()->isUserInteractionEnabled());
    EXPECT_EQ(delegate->dismissed, 0);
    advance(0.3);
    EXPECT_FALSE(popover->view());
    EXPECT_EQ(backgroundViewsOnScreen(), 0u);
    EXPECT_EQ(delegate->dismissed, 1);
    EXPECT_EQ(content->calls.back(), "didDisappear YES");
}

// Each round presents anew on the same controller, so the loop also checks that a dismissed
// controller can present again.
TEST_F(ZQPopoverControllerTest, ADismissalAskedForByAScreenTellsTheDelegateNothing) {
    for (bool animated : {true, false}) {
        present(false);
        popover->dismissPopoverAnimated(animated);
        advance(0.3);
        EXPECT_FALSE(popover->view());
        EXPECT_EQ(backgroundViewsOnScreen(), 0u);
    }
    EXPECT_EQ(delegate->dismissed, 0);
    popover->dismissPopoverAnimated(true);  // nothing shown: nothing happens
    advance(1);
    EXPECT_EQ(delegate->dismissed, 0);
}

// Touches on the arrow count as outside the content: a tap on the content's middle keeps the
// popover, and a tap on the arrow rect's middle dismisses it.
TEST_F(ZQPopoverControllerTest, TouchesOnTheArrowDismissButTouchesOnTheContentDoNot) {
    present(false);
    auto c = popover->view();
    window->tap(insideContent());
    EXPECT_TRUE(popover->isPopoverVisible());
    CGPoint arrow =
        c->convertPointToView(CGPointMake(CGRectGetMidX(c->arrowRect()), CGRectGetMidY(c->arrowRect())), window.get());
    window->tap(arrow);
    EXPECT_FALSE(popover->isPopoverVisible());
}

// The passthrough view covers window x 600 to 700, y 800 to 900, and its inner subview x 610 to
// 640, y 810 to 840. So (690, 890) hits only the outer view and (620, 820) hits the inner one.
TEST_F(ZQPopoverControllerTest, PassthroughViewsKeepWorkingUnlessForwardingIsDisabled) {
    auto passthrough = std::make_shared<TouchRecorder>(CGRectMake(600, 800, 100, 100));
    auto inner = std::make_shared<TouchRecorder>(CGRectMake(10, 10, 30, 30));
    passthrough->addSubview(inner);
    root->addSubview(passthrough);
    popover->setPassthroughViews({passthrough});
    present(false);

    window->tap(CGPointMake(690, 890));
    EXPECT_EQ(passthrough->touches, 1);
    window->tap(CGPointMake(620, 820));
    EXPECT_EQ(inner->touches, 1);
    EXPECT_TRUE(popover->isPopoverVisible());

    // With forwarding off the same tap is handled as an outside touch: the passthrough view gets
    // nothing and the popover dismisses.
    popover->backgroundView()->setTouchForwardingDisabled(true);
    window->tap(CGPointMake(690, 890));
    EXPECT_EQ(passthrough->touches, 1);
    EXPECT_FALSE(popover->isPopoverVisible());
}

// A scripted no keeps the popover after a tap. Clearing the answer makes the delegate defer to the
// base default, which dismisses, and the delegate is asked once per tap.
TEST_F(ZQPopoverControllerTest, TheDelegateMayRefuseAndSilenceCountsAsYes) {
    present(false);
    delegate->answer = std::optional<bool>(false);
    window->tap(CGPointMake(700, 900));
    EXPECT_TRUE(popover->isPopoverVisible());
    delegate->answer.reset();
    window->tap(CGPointMake(700, 900));
    EXPECT_EQ(delegate->asked, 2);
    EXPECT_FALSE(popover->isPopoverVisible());
    advance(0.3);
    EXPECT_EQ(delegate->dismissed, 1);
}

// Taps made during a fade-in or a fade-out never reach the delegate, and a programmatic animated
// dismissal reports nothing when it ends.
TEST_F(ZQPopoverControllerTest, TouchesDuringEitherFadeDoNothing) {
    present(true);
    window->tap(CGPointMake(700, 900));
    EXPECT_EQ(delegate->asked, 0);
    advance(0.3);
    popover->dismissPopoverAnimated(true);
    window->tap(CGPointMake(700, 900));
    EXPECT_EQ(delegate->asked, 0);
    advance(0.3);
    EXPECT_EQ(delegate->dismissed, 0);
}

// The first fade-out is still 0.2 short of its end when a new presentation replaces it; its later
// completion must not remove the new container or background or notify the delegate.
TEST_F(ZQPopoverControllerTest, AStaleFadeOutLeavesANewerPopoverIntact) {
    present(false);
    popover->dismissPopoverAnimated(true);
    advance(0.1);
    present(false);
    auto container = popover->view();
    advance(1);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(popover->view(), container);
    EXPECT_EQ(container->superview(), popover->backgroundView());
    EXPECT_EQ(backgroundViewsOnScreen(), 1u);
    EXPECT_EQ(delegate->dismissed, 0);
}

// Two races: a non-animated dismissal right after an animated presentation, then an animated
// dismissal 0.1 into the fade-in. In both, the earlier fade-in's completion leaves the popover
// hidden and its views gone.
TEST_F(ZQPopoverControllerTest, AStaleFadeInDoesNotMakeADismissedPopoverVisible) {
    present(true);
    popover->dismissPopoverAnimated(false);
    advance(1);
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_FALSE(popover->view());

    // A fade-out started during the fade-in wins.
    present(true);
    advance(0.1);
    popover->dismissPopoverAnimated(true);
    advance(1);
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_FALSE(popover->view());
    EXPECT_EQ(backgroundViewsOnScreen(), 0u);
}

// With any direction allowed and the anchor near root's left edge (x 10 to 50), the layout picks a
// left arrow and puts the container's left edge on the anchor's right edge, 10 + 40 = 50.
TEST_F(ZQPopoverControllerTest, RepositioningMovesTheShownContainer) {
    present(false);
    popover->repositionPopoverFromRect(CGRectMake(10, 300, 40, 40), root, UIPopoverArrowDirectionAny);
    EXPECT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionLeft);
    EXPECT_EQ(popover->view()->frame().origin.x, 50);
}

// Class-wide defaults name the built-in image set; setPopoverBgImage then derives a per-controller
// property set from the image name, its size and the arrow offset argument.
TEST_F(ZQPopoverControllerTest, AppearanceSets) {
    auto d = ZQPopoverController::defaultContainerViewProperties();
    EXPECT_EQ(d->bgImageName(), "popoverBgSimple.png");
    EXPECT_EQ(d->rightArrowImageName(), "popoverArrowRightSimple.png");
    EXPECT_EQ(d->leftBgCapSize(), 15);
    EXPECT_EQ(d->arrowMargin(), 1);

    popover->setPopoverBgImage("bubble", CGSizeMake(51, 41), 7);
    auto p = popover->containerViewProperties();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->bgImageName(), "bubble");
    // Cap sizes come out at half the image size rounded down: 51 gives 25 and 41 gives 20.
    EXPECT_EQ(p->leftBgCapSize(), 25);
    EXPECT_EQ(p->topBgCapSize(), 20);
    EXPECT_EQ(p->upArrowImageName(), "Popover_Arrow_Up");
    EXPECT_EQ(p->downArrowImageName(), "Popover_Arrow_Down");
    EXPECT_EQ(p->leftArrowImageName(), "");
    EXPECT_EQ(p->arrowTopOffset(), 35);
    EXPECT_EQ(p->arrowBottomOffset(), 37);
    EXPECT_EQ(p->arrowXOffset(), 7);
}

// A direction mask of 0 allows no arrow, so the direction reads unknown and the container's frame
// is empty, yet the background still dismisses on a tap.
TEST_F(ZQPopoverControllerTest, AnEmptyMaskStillCatchesTouches) {
    popover->presentPopoverFromRect(CGRectMake(200, 100, 40, 30), root, 0, false);
    EXPECT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionUnknown);
    EXPECT_TRUE(CGRectIsEmpty(popover->view()->frame()));
    window->tap(CGPointMake(300, 300));
    EXPECT_FALSE(popover->isPopoverVisible());
}

// Releasing the last reference to a shown controller removes its background from root and sends
// the content a non-animated didDisappear.
TEST_F(ZQPopoverControllerTest, FreeingTheControllerRemovesItsPopover) {
    present(false);
    popover.reset();
    EXPECT_EQ(backgroundViewsOnScreen(), 0u);
    EXPECT_EQ(content->calls.back(), "didDisappear NO");
}
