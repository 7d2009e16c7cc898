/*
 * Exercises the controller's loading overlay. showActivityIndicatorAnimated puts a LoadingView
 * over a given container or the window, pbActivityIndicator returns the controller's current
 * overlay, and hideActivityIndicatorAnimated fades it out and removes it. The overlay holds an
 * IndicatorView whose tinted template image turns by a repeating rotation animation. advance moves
 * time forward, so fades finish only when a test advances far enough.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Categories/UIViewController+ActivityIndicator.h"
#include "Plovix/Views/KitTest.h"
#include "UIKit/CAAnimation.h"
#include "UIKit/UITextField.h"

namespace {

class ActivityIndicatorTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        makeWindow();
        screen = std::make_shared<UIViewController>();
        container = std::make_shared<UIView>(CGRectMake(0, 0, 320, 400));
        root->view()->addSubview(container);
    }

    // Counts only direct subviews of the overlay class, so overlays from several shows or
    // controllers can be counted.
    long overlaysIn(const UIView& view) const {
        long n = 0;
        for (auto& v : view.subviews())
            if (std::dynamic_pointer_cast<LoadingView>(v)) ++n;
        return n;
    }

    std::shared_ptr<UIViewController> screen;
    std::shared_ptr<UIView> container;
};

TEST_F(ActivityIndicatorTest, ShowDimsTheContainerWithACentredTurningSpinner) {
    showActivityIndicatorAnimated(*screen, true, container);
    auto overlay = pbActivityIndicator(*screen);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(container->subviews().back(), overlay);
    EXPECT_EQ(overlay->frame(), container->bounds());
    // The expected alpha goes through float to match a value kept in single precision.
    EXPECT_EQ(overlay->backgroundColor(), UIColor::colorWithWhite(0, static_cast<double>(0.7f)));
    EXPECT_EQ(overlay->autoresizingMask(), 18u);
    // An animated show starts fully transparent and is fully shown by the 0.2 advanced below.
    EXPECT_NEAR(shownAlpha(*overlay), 0, 1e-6);
    advance(0.2);
    EXPECT_NEAR(shownAlpha(*overlay), 1, 1e-6);

    auto spinner = overlay->activityIndicator();
    // The spinner is centred in the 320 × 400 container: (320 − 30) / 2 = 145 and (400 − 30) / 2 =
    // 185.
    EXPECT_EQ(spinner->frame(), CGRectMake(145, 185, 30, 30));
    EXPECT_EQ(spinner->autoresizingMask(), 45u);
    EXPECT_DOUBLE_EQ(spinner->alpha(), 1);
    auto image = spinner->imageView();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->tag(), 1);
    EXPECT_EQ(image->frame(), CGRectMake(0, 0, 30, 30));
    ASSERT_TRUE(image->image());
    EXPECT_EQ(image->image()->name(), "whiteWaitingIndicator");
    EXPECT_EQ(image->image()->renderingMode(), UIImageRenderingModeAlwaysTemplate);
    EXPECT_EQ(image->image()->size(), CGSizeMake(30, 30));
    EXPECT_EQ(image->tintColor(), UIColor::colorWithHexString("efc000"));

    auto spin = std::dynamic_pointer_cast<CAKeyframeAnimation>(image->layer()->animationForKey("transform.rotation"));
    ASSERT_TRUE(spin);
    EXPECT_EQ(spin->keyPath, "transform.rotation");
    ASSERT_EQ(spin->values.size(), 2u);
    EXPECT_DOUBLE_EQ(std::get<double>(spin->values[0]), 0);
    // The full turn is 2π narrowed to float, for the same reason as the overlay's alpha.
    EXPECT_DOUBLE_EQ(std::get<double>(spin->values[1]), static_cast<double>(static_cast<float>(2 * M_PI)));
    EXPECT_DOUBLE_EQ(spin->duration, 1.2);
    EXPECT_TRUE(std::isinf(spin->repeatCount));
    EXPECT_EQ(spin->fillMode, kCAFillModeForwards);
    EXPECT_FALSE(spin->removedOnCompletion);
}

TEST_F(ActivityIndicatorTest, SecondShowAddsNothing) {
    showActivityIndicatorAnimated(*screen, true, container);
    auto first = pbActivityIndicator(*screen);
    advance(0.1);
    // A second show while one is up adds no second overlay, and the red colour is not applied to
    // the first.
    showActivityIndicatorAnimated(*screen, true, UIColor::redColor(), container);
    EXPECT_EQ(overlaysIn(*container), 1);
    EXPECT_EQ(pbActivityIndicator(*screen), first);
    EXPECT_NE(first->backgroundColor(), UIColor::redColor());
}

TEST_F(ActivityIndicatorTest, ShowHideShowWithinTheFadeLeavesTheSecondOverlay) {
    showActivityIndicatorAnimated(*screen, true, container);
    auto first = pbActivityIndicator(*screen);
    advance(0.05);
    // Hiding clears the controller's link at once while the first overlay keeps fading. A show
    // during that fade therefore adds a second overlay, and both stay in the container until the
    // fade ends.
    hideActivityIndicatorAnimated(*screen, true);
    EXPECT_FALSE(pbActivityIndicator(*screen));
    advance(0.05);
    showActivityIndicatorAnimated(*screen, true, container);
    auto second = pbActivityIndicator(*screen);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(overlaysIn(*container), 2);
    advance(0.2);
    EXPECT_EQ(overlaysIn(*container), 1);
    // Once faded out, the old overlay is removed, its spinner is transparent and its rotation
    // animation is gone.
    EXPECT_FALSE(first->superview());
    EXPECT_DOUBLE_EQ(first->activityIndicator()->alpha(), 0);
    EXPECT_FALSE(first->activityIndicator()->imageView()->layer()->animationForKey("transform.rotation"));
    EXPECT_EQ(pbActivityIndicator(*screen), second);
}

TEST_F(ActivityIndicatorTest, HideWithoutOverlayDoesNothingAndUnanimatedHideIsImmediate) {
    // Hiding when nothing is shown does nothing.
    hideActivityIndicatorAnimated(*screen, true);
    showActivityIndicatorAnimated(*screen, false, container);
    auto overlay = pbActivityIndicator(*screen);
    // An unanimated show is at full alpha at once, and an unanimated hide removes the overlay
    // without advancing time.
    EXPECT_DOUBLE_EQ(shownAlpha(*overlay), 1);
    hideActivityIndicatorAnimated(*screen, false);
    EXPECT_FALSE(overlay->superview());
    EXPECT_EQ(overlaysIn(*container), 0);
}

TEST_F(ActivityIndicatorTest, OverlayFollowsItsContainerAndTheSpinnerStaysCentred) {
    showActivityIndicatorAnimated(*screen, false, container);
    container->setFrame(CGRectMake(0, 0, 480, 300));
    auto overlay = pbActivityIndicator(*screen);
    // The overlay tracks the new 480 × 300 size, and the spinner's centre moves to (240, 150),
    // half of each side.
    EXPECT_EQ(overlay->frame(), CGRectMake(0, 0, 480, 300));
    EXPECT_EQ(overlay->activityIndicator()->center(), CGPointMake(240, 150));
}

TEST_F(ActivityIndicatorTest, WindowFormDismissesTheKeyboardAndCoversTheWindow) {
    auto field = std::make_shared<UITextField>(CGRectMake(10, 10, 100, 30));
    root->view()->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    // With no container the overlay covers the window, and showing it takes first responder from
    // the field.
    showActivityIndicatorAnimated(*screen, true);
    EXPECT_FALSE(field->isFirstResponder());
    auto overlay = pbActivityIndicator(*screen);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->superview(), window);
    EXPECT_EQ(overlay->frame(), window->bounds());
}

TEST_F(ActivityIndicatorTest, StartingATurningSpinnerChangesNothing) {
    auto spinner = std::make_shared<IndicatorView>(CGRectMake(7, 9, 100, 100));
    // The initializer keeps the origin but forces the 30 × 30 size, and the spinner starts
    // transparent.
    EXPECT_EQ(spinner->frame(), CGRectMake(7, 9, 30, 30));
    EXPECT_DOUBLE_EQ(spinner->alpha(), 0);
    spinner->startAnimating();
    auto spin = spinner->imageView()->layer()->animationForKey("transform.rotation");
    spinner->setAlpha(0.5);
    // A second start on a turning spinner keeps the alpha set in between and keeps the same
    // animation object.
    spinner->startAnimating();
    EXPECT_DOUBLE_EQ(spinner->alpha(), 0.5);
    EXPECT_EQ(spinner->imageView()->layer()->animationForKey("transform.rotation"), spin);
}

TEST_F(ActivityIndicatorTest, NibSpinnerTakesItsOwnTint) {
    auto spinner = std::make_shared<IndicatorView>(CGRectZero);
    spinner->setTintColor(UIColor::greenColor());
    // awakeFromNib gives the image view the spinner's own tint and adds only that one subview.
    spinner->awakeFromNib();
    EXPECT_EQ(spinner->imageView()->tintColor(), UIColor::greenColor());
    EXPECT_EQ(spinner->subviews().size(), 1u);
}

TEST_F(ActivityIndicatorTest, TouchesInsideTheContainerAreTakenWhileShown) {
    showActivityIndicatorAnimated(*screen, false, container);
    auto hit = window->hitTest(CGPointMake(50, 50), nullptr);
    // The overlay covers the container, so a hit test inside it stops at the overlay rather than
    // the views beneath.
    EXPECT_EQ(hit, pbActivityIndicator(*screen));
}

// The link is weak: a container freed with its overlay leaves the
// controller free to show a new one.
TEST_F(ActivityIndicatorTest, FreedContainerLeavesNoDanglingOverlay) {
    showActivityIndicatorAnimated(*screen, false, container);
    std::weak_ptr<LoadingView> overlay = pbActivityIndicator(*screen);
    container->removeFromSuperview();
    container.reset();
    // Removing the container from its superview and dropping the test's reference frees the
    // overlay with it.
    EXPECT_TRUE(overlay.expired());
    EXPECT_FALSE(pbActivityIndicator(*screen));
    hideActivityIndicatorAnimated(*screen, true);  // nothing to hide

    auto other = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    showActivityIndicatorAnimated(*screen, false, other);
    // A later show into another container works as if none had been shown.
    EXPECT_EQ(overlaysIn(*other), 1);
}

TEST_F(ActivityIndicatorTest, EachControllerHasItsOwnOverlay) {
    auto other = std::make_shared<UIViewController>();
    showActivityIndicatorAnimated(*screen, false, container);
    showActivityIndicatorAnimated(*other, false, container);
    // Overlays belong to each controller, so two controllers on one container give two overlays.
    EXPECT_EQ(overlaysIn(*container), 2);
    EXPECT_NE(pbActivityIndicator(*screen), pbActivityIndicator(*other));
}

}  // namespace
