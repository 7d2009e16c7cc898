/*
 * Checks the splash controller against the test clock. showOnView adds nothing to the view. A
 * loaded splash fades its container in, tips its logo about the lower left corner twice, then
 * fades itself out, removes itself and calls the hand-over once, near 3.8 seconds. It also ends
 * when no hand-over is set. SetUp records the clock time of each hand-over call, so tests can
 * check both when and how often it fires.
 */
#include <gtest/gtest.h>

#include "Controllers/Common/SplashViewController.h"
#include "Plovix/Views/KitTest.h"

namespace {

class SplashViewControllerTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        makeWindow();
        // The hand-over is set on the class, not on one splash, so it is set again for each test.
        // Each call appends the current time: the size of handOvers counts the calls.
        SplashViewController::setHandOver([this] { handOvers.push_back(clock().now()); });
    }
    std::vector<double> handOvers;
};

TEST_F(SplashViewControllerTest, ShowOnViewShowsNothing) {
    auto before = root->view()->subviews().size();
    SplashViewController::showOnView(root->view());
    advance(5);
    EXPECT_EQ(root->view()->subviews().size(), before);
    EXPECT_TRUE(handOvers.empty());
}

TEST_F(SplashViewControllerTest, LoadedSplashRunsItsSequenceThenRemovesItselfAndHandsOver) {
    double start = clock().now();
    std::weak_ptr<SplashViewController> weak;
    std::shared_ptr<UIView> splashView;
    std::shared_ptr<UIImageView> logo;
    std::shared_ptr<UIView> container;
    {
        // The only strong reference ends with this block, so the weak pointer afterwards shows
        // whether the controller keeps itself alive.
        auto splash = std::make_shared<SplashViewController>();
        weak = splash;
        splashView = splash->view();  // loads the nib and starts
        container = splash->containerView();
        logo = splash->topLogoImageView();
        root->view()->addSubview(splashView);
    }
    ASSERT_TRUE(container && logo);
    CGRect logoFrame = logo->frame();
    EXPECT_FALSE(weak.expired());  // it keeps itself alive through its animations
    EXPECT_DOUBLE_EQ(container->alpha(), 1);
    // alpha() already holds the target 1, while shownAlpha reads what is drawn, still 0 at the
    // start of the fade-in.
    EXPECT_NEAR(shownAlpha(*container), 0, 1e-6);

    advance(1.0);
    EXPECT_NEAR(shownAlpha(*container), 1, 1e-6);
    EXPECT_EQ(logo->layer()->anchorPoint(), CGPointMake(0.5, 0.5));
    advance(0.5);  // t = 1.5: the logo tips about its lower left corner
    EXPECT_EQ(logo->layer()->anchorPoint(), CGPointMake(0, 1));
    EXPECT_EQ(logo->transform(), CGAffineTransformMakeRotation(-3.14 / 6));
    // It has not moved: its lower left corner is where it was.
    EXPECT_EQ(logo->layer()->position(), CGPointMake(logoFrame.origin.x, CGRectGetMaxY(logoFrame)));
    EXPECT_EQ(logo->bounds().size, logoFrame.size);
    advance(0.2);
    EXPECT_EQ(logo->transform(), CGAffineTransformIdentity);
    advance(0.2);
    EXPECT_EQ(logo->transform(), CGAffineTransformMakeRotation(-3.14 / 6));
    advance(0.2);
    EXPECT_EQ(logo->transform(), CGAffineTransformIdentity);
    advance(0.2);  // t = 2.3: tipping done
    EXPECT_EQ(splashView->superview(), root->view());
    advance(0.5);  // t = 2.8: fading out
    EXPECT_DOUBLE_EQ(splashView->alpha(), 0);
    EXPECT_TRUE(handOvers.empty());
    // The steps add up to 3.79 seconds with no call here and 3.81 after the next step with one, so
    // the hand-over falls between them.
    advance(0.99);
    EXPECT_TRUE(handOvers.empty());
    advance(0.02);
    ASSERT_EQ(handOvers.size(), 1u);
    EXPECT_NEAR(handOvers[0] - start, 3.8, 0.02);
    EXPECT_FALSE(splashView->superview());
    advance(1);
    // Only after the sequence has ended does the controller let itself go.
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(handOvers.size(), 1u);
}

TEST_F(SplashViewControllerTest, WithoutAHandOverTheSplashStillEnds) {
    SplashViewController::setHandOver(nullptr);
    auto splash = std::make_shared<SplashViewController>();
    root->view()->addSubview(splash->view());
    // Four seconds passes the 3.8-second sequence, so the splash removes itself even with a null
    // hand-over.
    advance(4);
    EXPECT_FALSE(splash->view()->superview());
}

}  // namespace
