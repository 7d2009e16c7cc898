// Running animations drawn at the clock's current time: fades, slides,
// turns, colours and spinners, each picture taken on the virtual clock.
#include <cmath>
#include <numbers>

#include "../UIKitTest.h"
#include "Pixels.h"
#include "UIKit/CAAnimation.h"
#include "UIKit/Render/ViewRenderer.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImageView.h"

using namespace pixels;

// Fixture shared by every test here: each test starts with a fresh white 100 by 100 root to add
// views to and render.
class AnimationDrawingTest : public UIKitTest {
protected:
    std::shared_ptr<UIView> root = box(CGRectMake(0, 0, 100, 100), UIColor::whiteColor());
    // Renders at scale 1, so each pixel coordinate passed to px is the same as a point in the
    // root.
    CGImageRef draw() { return ViewRenderer::renderView(*root, 1); }
    // Delay 0, linear curve and no completion, so the share of the change shown equals the share
    // of the duration elapsed.
    static void linear(double duration, const UIView::Animations& change) {
        UIView::animateWithDuration(duration, 0, UIViewAnimationOptionCurveLinear, change, nullptr);
    }
};

TEST_F(AnimationDrawingTest, AFadeShowsTheAlphaOfTheMomentThenTheModelValue) {
    auto v = box(CGRectMake(0, 0, 100, 100), UIColor::redColor());
    root->addSubview(v);
    // The model takes the new alpha at once, but the drawing follows the presentation value, which
    // still starts at 1.
    linear(1, [&] { v->setAlpha(0); });
    EXPECT_EQ(v->alpha(), 0);  // the model changed at once
    EXPECT_TRUE(near(px(draw(), 50, 50), kRed));
    EXPECT_TRUE(ViewRenderer::lastRenderAnimated());
    advance(0.5);
    // Halfway, red at alpha 0.5 over white: green and blue are 0.5 × 255 ≈ 128.
    EXPECT_TRUE(near(px(draw(), 50, 50), {255, 128, 128, 255}));
    advance(0.25);
    // Three quarters through, alpha is 0.25, so green and blue are 0.75 × 255 ≈ 191.
    EXPECT_TRUE(near(px(draw(), 50, 50), {255, 191, 191, 255}));
    advance(0.25);
    EXPECT_TRUE(near(px(draw(), 50, 50), kWhite));
    // Once the full duration has passed, nothing is running, so the render no longer counts as
    // animated.
    EXPECT_FALSE(ViewRenderer::lastRenderAnimated());

    // Fading in from hidden-by-alpha shows the view before its model says 1.
    linear(1, [&] { v->setAlpha(1); });
    // The new animation runs from 0 back to 1, so halfway gives the same 0.5 blend as the fade
    // out.
    advance(0.5);
    EXPECT_TRUE(near(px(draw(), 50, 50), {255, 128, 128, 255}));
}

TEST_F(AnimationDrawingTest, TimingCurvesShapeTheFade) {
    struct Case {
        const char* name;
        UIViewAnimationOptions curve;
        double quarter;  // the share of the way done at a quarter of the time
    };
    const Case cases[] = {
        {"linear", UIViewAnimationOptionCurveLinear, 0.25},
        {"ease in", UIViewAnimationOptionCurveEaseIn, 0.0935},
        {"ease out", UIViewAnimationOptionCurveEaseOut, 0.378},
        {"ease in and out", UIViewAnimationOptionCurveEaseInOut, 0.129},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh root each round drops the previous case's view from the drawing.
        root = box(CGRectMake(0, 0, 100, 100), UIColor::whiteColor());
        auto v = box(CGRectMake(0, 0, 100, 100), UIColor::blackColor());
        root->addSubview(v);
        UIView::animateWithDuration(
            1, 0, c.curve, [&] { v->setAlpha(0); }, nullptr);
        advance(0.25);
        // At a quarter of the time, the presentation opacity has fallen by the curve's quarter
        // share, e.g. ease out gives 1 - 0.378 = 0.622.
        EXPECT_NEAR(v->layer()->presentationLayer()->opacity(), 1 - c.quarter, 0.002);
        // Black at the opacity left over white.
        int grey = static_cast<int>(std::lround(255 * c.quarter));
        EXPECT_TRUE(near(px(draw(), 50, 50), {std::uint8_t(grey), std::uint8_t(grey), std::uint8_t(grey), 255}, 2));
        // Runs out the rest of the second so this case's fade ends before the next case starts.
        advance(0.75);
    }
}

TEST_F(AnimationDrawingTest, MovesResizesAndColourChangesShowTheirMidway) {
    auto slider = box(CGRectMake(0, 0, 20, 20), UIColor::redColor());
    auto grower = box(CGRectMake(0, 60, 20, 20), UIColor::blueColor());
    auto shifter = box(CGRectMake(60, 0, 20, 20), UIColor::redColor());
    root->addSubview(slider);
    root->addSubview(grower);
    root->addSubview(shifter);
    linear(1, [&] {
        // The centre moves from (10, 10) to (90, 10), so halfway it is at 50 and the 20-point box
        // spans 40..60.
        slider->setCenter({90, 10});
        // The width grows from 20 to 100, so halfway it is 60 and x = 55 is inside while 65 is
        // outside.
        grower->setFrame(CGRectMake(0, 60, 100, 20));
        shifter->setBackgroundColor(UIColor::blueColor());
    });
    advance(0.5);
    auto image = draw();
    // The slide is halfway: the box spans 40..60.
    EXPECT_TRUE(near(px(image, 45, 10), kRed));
    EXPECT_TRUE(near(px(image, 35, 10), kWhite));
    EXPECT_TRUE(near(px(image, 5, 10), kWhite));
    // The frame is halfway: 60 points wide.
    EXPECT_TRUE(near(px(image, 55, 70), kBlue));
    EXPECT_TRUE(near(px(image, 65, 70), kWhite));
    // Red to blue halfway mixes to about 128 red and 127 blue, with a tolerance of 4.
    EXPECT_TRUE(near(px(image, 70, 10), {128, 0, 127, 255}, 4));
}

TEST_F(AnimationDrawingTest, AnEndlessTurnTurnsTheDrawing) {
    // A bar across the middle, turned by a keyframe animation as the sync icon is.
    auto bar = box(CGRectMake(10, 45, 80, 10), UIColor::greenColor());
    root->addSubview(bar);
    // The key path targets only the rotation, animated from 0 to a full turn in one second.
    auto spin = CAKeyframeAnimation::animationWithKeyPath("transform.rotation");
    spin->values = {0.0, 2 * std::numbers::pi};
    spin->duration = 1;
    // An infinite repeat count keeps the turn going however far the clock advances.
    spin->repeatCount = HUGE_VALF;
    bar->layer()->addAnimation(spin, "spin");
    // At rest the bar spans x 10..90 and y 45..55, so (20, 50) is on it and (50, 20) is not.
    EXPECT_TRUE(near(px(draw(), 20, 50), kGreen));
    EXPECT_TRUE(near(px(draw(), 50, 20), kWhite));
    advance(0.25);  // a quarter turn: standing up
    EXPECT_TRUE(near(px(draw(), 20, 50), kWhite));
    EXPECT_TRUE(near(px(draw(), 50, 20), kGreen));
    EXPECT_TRUE(ViewRenderer::lastRenderAnimated());
    // The clock is now at 10.5 seconds, half a turn on, which leaves the bar lying flat again.
    advance(10.25);  // any number of turns later, lying again
    EXPECT_TRUE(near(px(draw(), 20, 50), kGreen));
}

TEST_F(AnimationDrawingTest, OwnDrawingIsStretchedToTheBoundsShownWhileTheyAnimate) {
    class Corner : public UIView {
    public:
        using UIView::UIView;
        void drawRect(CGRect) override {
            auto ctx = UIGraphicsGetCurrentContext();
            CGContextSetFillColorWithColor(ctx, UIColor::redColor());
            // Fills the top-left quarter of the bounds, so the red square's size follows the width
            // and height being drawn.
            CGContextFillRect(ctx, CGRectMake(0, 0, bounds().size.width / 2, bounds().size.height / 2));
        }
    };
    auto v = std::make_shared<Corner>(CGRectMake(0, 0, 20, 20));
    root->addSubview(v);
    linear(1, [&] { v->setFrame(CGRectMake(0, 0, 60, 60)); });
    advance(0.5);
    auto image = draw();
    // Halfway the frame is 40 points, so the red quarter covers 0..20 and (18, 18) is red while
    // (22, 22) is white.
    EXPECT_TRUE(near(px(image, 18, 18), kRed));  // half of 40 points
    EXPECT_TRUE(near(px(image, 22, 22), kWhite));
}

TEST_F(AnimationDrawingTest, ASpinnerTurnsWhileAnimatingAndStandsStillOtherwise) {
    auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
    spinner->setFrame(CGRectMake(30, 30, 40, 40));
    // Keeps the stopped spinner visible, so it can be compared with its running pictures.
    spinner->setHidesWhenStopped(false);
    root->addSubview(spinner);
    auto still = draw();
    advance(0.2);
    EXPECT_TRUE(draw()->data() == still->data());
    EXPECT_FALSE(ViewRenderer::lastRenderAnimated());

    spinner->startAnimating();
    auto first = draw();
    EXPECT_TRUE(first->data() == still->data());  // it starts where it stood
    EXPECT_TRUE(ViewRenderer::lastRenderAnimated());
    // A spoke on every twelfth of a second, looked at halfway through each.
    std::vector<int> leads;
    // Starting half a step in keeps each sample in the middle of a spoke's twelfth of a second,
    // away from the moments when the lead changes.
    advance(1.0 / 24);
    for (int i = 0; i < 12; ++i) {
        leads.push_back(spinner->leadingSpoke());
        advance(1.0 / 12);
    }
    EXPECT_EQ(leads, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    // After one second plus half a step, the spinner is back in its first step.
    EXPECT_TRUE(draw()->data() == first->data());  // a full turn later
    // A quarter second is three spokes on, a quarter turn clockwise.
    advance(0.25);
    auto quarter = draw();
    EXPECT_FALSE(quarter->data() == first->data());
    // The strongest (darkest grey on white) spoke stands at three o'clock
    // now, as the top one did before.
    EXPECT_TRUE(near(px(quarter, 50 + 14, 50), px(first, 50, 50 - 14)));
    // The spot at three o'clock must be at least 20 darker in red than it was before the turn.
    EXPECT_LT(px(quarter, 50 + 14, 50).r + 20, px(first, 50 + 14, 50).r);

    spinner->stopAnimating();
    EXPECT_TRUE(draw()->data() == still->data());
    EXPECT_FALSE(ViewRenderer::lastRenderAnimated());
    // Stopping removes every animation from the layer, not just the drawing's motion.
    EXPECT_TRUE(spinner->layer()->animationKeys().empty());
}

TEST_F(AnimationDrawingTest, AnimatedImagesStepThroughTheirFrames) {
    auto frame = [](UIColor c) {
        // Opaque 4 by 4 image at scale 1 filled with one colour, used as one frame.
        UIGraphicsBeginImageContextWithOptions({4, 4}, true, 1);
        CGContextSetFillColorWithColor(UIGraphicsGetCurrentContext(), c);
        CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, 4, 4));
        auto image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        return image;
    };
    auto v = std::make_shared<UIImageView>(CGRectMake(0, 0, 100, 100));
    v->setAnimationImages({frame(UIColor::redColor()), frame(UIColor::greenColor()), frame(UIColor::blueColor())});
    // Three frames in 0.3 seconds gives each frame 0.1 seconds.
    v->setAnimationDuration(0.3);
    root->addSubview(v);
    EXPECT_TRUE(near(px(draw(), 50, 50), kWhite));  // no image while stopped
    v->startAnimating();
    EXPECT_TRUE(near(px(draw(), 50, 50), kRed));
    advance(0.15);
    // At 0.15 seconds the index is 1, green.
    EXPECT_TRUE(near(px(draw(), 50, 50), kGreen));
    EXPECT_TRUE(ViewRenderer::lastRenderAnimated());
    advance(0.1);
    EXPECT_TRUE(near(px(draw(), 50, 50), kBlue));
    advance(0.1);
    // At 0.35 seconds the index wraps to 3 mod 3 = 0, so red shows again.
    EXPECT_TRUE(near(px(draw(), 50, 50), kRed));
    v->stopAnimating();
    EXPECT_TRUE(near(px(draw(), 50, 50), kWhite));
}
