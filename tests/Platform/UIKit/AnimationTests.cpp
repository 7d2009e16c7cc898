/*
 * Checks view animations on a simulated clock: the model value changes at once, the presentation
 * layer follows the curve, and completions run after delay plus duration. A replaced or removed
 * animation completes with false on the next main-queue turn, so tests call drainMainQueue before
 * reading it. The tests also cover the begin/commit form with its delegate and stop callback,
 * keyed layer animations that repeat or stay after ending, and changes made without animation.
 * Time moves only through advance, so each expectation is checked at an exact instant.
 */
#include <any>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "UIKit/CAAnimation.h"
#include "UIKitTest.h"

class UIViewAnimationTest : public UIKitTest {};

TEST_F(UIViewAnimationTest, ModelChangesAtOnceAndCompletionRunsAfterDelayPlusDuration) {
    auto v = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    std::optional<bool> finished;
    // The arguments are duration 0.3, then delay 0.7: the completion is due at 1.0, which 0.5 +
    // 0.45 + 0.05 reaches exactly.
    UIView::animateWithDuration(
        0.3, 0.7, 0, [&] { v->setAlpha(0); }, [&](bool f) { finished = f; });
    EXPECT_EQ(v->alpha(), 0);  // the model value
    ASSERT_TRUE(v->layer()->animationForKey("opacity"));
    // Before the delay ends the presentation still shows the old value.
    advance(0.5);
    EXPECT_NEAR(v->layer()->presentationLayer()->opacity(), 1, 1e-6);
    advance(0.45);
    EXPECT_FALSE(finished);
    advance(0.05);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(*finished);
    EXPECT_FALSE(v->layer()->animationForKey("opacity"));
    EXPECT_NEAR(v->layer()->presentationLayer()->opacity(), 0, 1e-6);
}

TEST_F(UIViewAnimationTest, PresentationFollowsTheCurveBetweenTheEnds) {
    auto v = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    UIView::animateWithDuration(
        1.0, 0, UIViewAnimationOptionCurveLinear,
        [&] {
            v->setCenter({100, 5});
        },
        nullptr);
    // The 10-wide frame starts centred at x = 5; linear over 1 s, at 0.25 s x is 5 + 95 * 0.25 =
    // 28.75.
    advance(0.25);
    EXPECT_NEAR(v->layer()->presentationLayer()->position().x, 5 + 95 * 0.25, 1e-6);
    EXPECT_EQ(v->center().x, 100);
}

TEST_F(UIViewAnimationTest, ReplacedAnimationCompletesUnfinished) {
    auto v = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    std::vector<std::pair<std::string, bool>> done;
    UIView::animateWithDuration(
        1.0, [&] { v->setAlpha(0.5); }, [&](bool f) { done.emplace_back("first", f); });
    advance(0.2);
    // Both animations change opacity, so the second replaces the first.
    UIView::animateWithDuration(
        1.0, [&] { v->setAlpha(0.0); }, [&](bool f) { done.emplace_back("second", f); });
    EXPECT_TRUE(done.empty());  // the replaced completion runs on the next turn
    drainMainQueue();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0], std::make_pair(std::string("first"), false));
    advance(1.0);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[1], std::make_pair(std::string("second"), true));
}

TEST_F(UIViewAnimationTest, AnimationOfAnotherPropertyDoesNotReplace) {
    auto v = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    std::vector<bool> done;
    UIView::animateWithDuration(
        1.0, [&] { v->setAlpha(0.5); }, [&](bool f) { done.push_back(f); });
    // Opacity and frame are different keys, so both run to the end and finish true.
    UIView::animateWithDuration(
        1.0, [&] { v->setFrame(CGRectMake(5, 5, 20, 20)); }, [&](bool f) { done.push_back(f); });
    advance(1.0);
    EXPECT_EQ(done, (std::vector<bool>{true, true}));
}

TEST_F(UIViewAnimationTest, RemovingTheLayerAnimationsCompletesUnfinished) {
    auto v = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    std::optional<bool> finished;
    UIView::animateWithDuration(
        3.0, [&] { v->setAlpha(0.2); }, [&](bool f) { finished = f; });
    // The completion runs only on the next main-queue turn, with false.
    v->layer()->removeAllAnimations();
    drainMainQueue();
    ASSERT_TRUE(finished);
    EXPECT_FALSE(*finished);
    EXPECT_NEAR(v->alpha(), 0.2, 1e-6);  // the model value stays
}

TEST_F(UIViewAnimationTest, BlockThatChangesNothingCompletesAfterTheFullTime) {
    auto v = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    std::optional<bool> finished;
    // Hiding records no animation, yet the completion still waits the full 0.5 s and finishes
    // true.
    UIView::animateWithDuration(
        0.5, [&] { v->setHidden(true); }, [&](bool f) { finished = f; });
    EXPECT_TRUE(v->isHidden());
    advance(0.49);
    EXPECT_FALSE(finished);
    advance(0.01);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(*finished);
    // Setting the same value is no change either.
    std::optional<bool> again;
    UIView::animateWithDuration(
        0.2, [&] { v->setAlpha(v->alpha()); }, [&](bool f) { again = f; });
    EXPECT_TRUE(v->layer()->animationKeys().empty());
    advance(0.2);
    EXPECT_TRUE(again.value_or(false));
}

TEST_F(UIViewAnimationTest, ChainedCompletionsFollowOneAnother) {
    auto v = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    std::vector<double> times;
    double start = clock().now();
    UIView::animateWithDuration(
        0.3,
        [&] {
            // Only the net change from the block counts, here to 0.9.
            v->setAlpha(1);
            v->setAlpha(0.9);
        },
        [&](bool) {
            times.push_back(clock().now() - start);
            // Started from the first completion at 0.3 s, with delay 0.7 and duration 3.0: it ends
            // at 0.3 + 0.7 + 3.0 = 4.0.
            UIView::animateWithDuration(
                3.0, 0.7, 0, [&] { v->setAlpha(0); }, [&](bool) { times.push_back(clock().now() - start); });
        });
    advance(5);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_NEAR(times[0], 0.3, 1e-6);
    EXPECT_NEAR(times[1], 4.0, 1e-6);
}

namespace {
struct StopRecorder {
    std::vector<std::tuple<std::string, bool, std::any>> calls;
};
}  // namespace

TEST_F(UIViewAnimationTest, BeginCommitFormCallsTheDidStopWithNameAndContext) {
    auto v = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    auto recorder = std::make_shared<StopRecorder>();
    // The context any(true) comes back unchanged as the third argument of the stop callback.
    UIView::beginAnimations("FadeOut", std::any(true));
    UIView::setAnimationDuration(0.3);
    UIView::setAnimationDelegate(recorder);
    UIView::setAnimationDidStopSelector(
        [r = recorder.get()](const std::string& name, bool finished, const std::any& ctx) {
            r->calls.emplace_back(name, finished, ctx);
        });
    v->setAlpha(0);
    UIView::commitAnimations();
    advance(0.29);
    EXPECT_TRUE(recorder->calls.empty());
    advance(0.01);
    ASSERT_EQ(recorder->calls.size(), 1u);
    EXPECT_EQ(std::get<0>(recorder->calls[0]), "FadeOut");
    EXPECT_TRUE(std::get<1>(recorder->calls[0]));
    EXPECT_TRUE(std::any_cast<bool>(std::get<2>(recorder->calls[0])));

    // A delegate that is gone hears nothing.
    bool called = false;
    {
        auto gone = std::make_shared<int>(0);
        UIView::beginAnimations("FadeIn");
        // `gone` is destroyed when this block ends, and the stop callback is never called
        // afterwards.
        UIView::setAnimationDelegate(gone);
        UIView::setAnimationDidStopSelector([&](const std::string&, bool, const std::any&) { called = true; });
        v->setAlpha(1);
        UIView::commitAnimations();
    }
    advance(1);
    EXPECT_FALSE(called);
}

TEST_F(UIViewAnimationTest, KeyedLayerAnimationsRepeatUntilRemoved) {
    auto v = std::make_shared<UIView>(CGRectMake(0, 0, 30, 30));
    auto spin = CAKeyframeAnimation::animationWithKeyPath("transform.rotation");
    // One turn over 1.2 s, so at 0.3 s the angle is a quarter turn, pi / 2.
    spin->values = {0.0, 2 * std::numbers::pi};
    spin->duration = 1.2;
    // An endless repeat: even after 100 s didStop has not run and the animation is still listed.
    spin->repeatCount = HUGE_VALF;
    spin->removedOnCompletion = false;
    spin->fillMode = kCAFillModeForwards;
    std::optional<bool> stopped;
    spin->didStop = [&](bool f) { stopped = f; };
    v->layer()->addAnimation(spin, "transform.rotation");
    EXPECT_NE(v->layer()->animationForKey("transform.rotation"), spin);  // the layer keeps a copy
    advance(0.3);
    auto angle = v->layer()->presentationLayer()->valueForKeyPath("transform.rotation");
    ASSERT_TRUE(angle);
    EXPECT_NEAR(std::get<double>(*angle), std::numbers::pi / 2, 1e-6);
    advance(100);
    EXPECT_FALSE(stopped);
    EXPECT_TRUE(v->layer()->animationForKey("transform.rotation"));
    v->layer()->removeAnimationForKey("transform.rotation");
    EXPECT_FALSE(v->layer()->animationForKey("transform.rotation"));
    // Removing it calls didStop with false, but only on the next main-queue turn.
    drainMainQueue();
    EXPECT_EQ(stopped, std::optional<bool>(false));

    // A finite one that is not removed on completion stays listed after it ends.
    auto once = CABasicAnimation::animationWithKeyPath("opacity");
    once->fromValue = 1.0;
    once->toValue = 0.0;
    once->duration = 0.5;
    // Not removed on completion and filled forwards, so after 0.5 s it reports true, stays listed,
    // and the presentation holds the final opacity 0.
    once->removedOnCompletion = false;
    once->fillMode = kCAFillModeForwards;
    std::optional<bool> onceStopped;
    once->didStop = [&](bool f) { onceStopped = f; };
    v->layer()->addAnimation(once, "fade");
    advance(0.5);
    EXPECT_EQ(onceStopped, std::optional<bool>(true));
    EXPECT_TRUE(v->layer()->animationForKey("fade"));
    EXPECT_NEAR(v->layer()->presentationLayer()->opacity(), 0, 1e-6);
    EXPECT_EQ(v->layer()->animationKeys(), (std::vector<std::string>{"fade"}));
}

TEST_F(UIViewAnimationTest, WithoutAnimationNothingIsRecorded) {
    auto v = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    UIView::animateWithDuration(
        1, [&] { UIView::performWithoutAnimation([&] { v->setAlpha(0.5); }); }, nullptr);
    EXPECT_TRUE(v->layer()->animationKeys().empty());
    v->setAlpha(0.1);  // outside any block
    EXPECT_TRUE(v->layer()->animationKeys().empty());
}
