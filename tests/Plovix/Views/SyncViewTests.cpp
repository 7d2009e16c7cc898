// The update indicator: texts, spin and fades on the virtual clock.
#include "Support/PlovixTest.h"
#include "UIKit/UINib.h"
#include "Views/SyncView.h"

class SyncViewTest : public PlovixTest {
protected:
    // The nib is registered before it is loaded, and the loaded objects are searched for the first
    // SyncView, wherever it sits among them.
    void SetUp() override {
        PlovixTest::SetUp();
        SyncView::registerNib();
        for (auto& o : UINib::loadNibNamed("SyncView", nullptr))
            if ((view = std::dynamic_pointer_cast<SyncView>(o))) break;
        ASSERT_TRUE(view);
    }
    // Counts the animations on the icon's layer; the spin is the only one these tests expect.
    std::size_t spins() const { return view->icon()->layer()->animationKeys().size(); }
    std::string text() const { return view->progressLabel()->textOrEmpty(); }

    std::shared_ptr<SyncView> view;
};

TEST_F(SyncViewTest, StartsHiddenAndStill) {
    EXPECT_EQ(view->alpha(), 0);
    EXPECT_EQ(spins(), 0u);
}

TEST_F(SyncViewTest, PercentagesAreRounded) {
    struct Case {
        CGFloat fraction;
        const char* text;
    } cases[] = {{0, "0 %"}, {0.374, "37 %"}, {0.376, "38 %"}, {0.5, "50 %"}, {1, "100 %"}};
    for (auto& c : cases) {
        view->updatedProgress(c.fraction);
        EXPECT_EQ(text(), c.text) << c.fraction;
    }
}

TEST_F(SyncViewTest, ShowingTwiceSpinsOnce) {
    view->show(true, false);
    // A second show while already shown must not add a second spin.
    view->show(true, false);
    EXPECT_EQ(view->alpha(), 1);
    ASSERT_EQ(spins(), 1u);
    auto spin = std::dynamic_pointer_cast<CAKeyframeAnimation>(
        view->icon()->layer()->animationForKey(std::string(kTransformAnimationKey)));
    ASSERT_TRUE(spin);
    EXPECT_EQ(spin->keyPath, "transform.rotation");
    EXPECT_EQ(spin->duration, 1.2);
    EXPECT_TRUE(std::isinf(spin->repeatCount));
    EXPECT_FALSE(spin->removedOnCompletion);
    EXPECT_EQ(spin->fillMode, kCAFillModeForwards);
    ASSERT_EQ(spin->values.size(), 2u);
    // The stored angle is a full turn rounded to float precision, so it is compared at that
    // precision.
    EXPECT_EQ(std::get<double>(spin->values[1]), static_cast<double>(static_cast<float>(2 * M_PI)));
    advance(100);  // spins for ever
    EXPECT_EQ(spins(), 1u);
}

TEST_F(SyncViewTest, ResetWhileShownStopsTheSpinButStaysVisible) {
    view->show(true, true);
    view->updatedProgress(0.6);
    // reset() clears the spin and the percentage but leaves alpha as it was.
    view->reset();
    EXPECT_EQ(spins(), 0u);
    EXPECT_EQ(text(), "0 %");
    advance(1);
    EXPECT_EQ(view->alpha(), 1);
}

TEST_F(SyncViewTest, HidingFadesOverAThirdOfASecondWhileTheSpinStopsAtOnce) {
    view->show(true, false);
    // The second argument selects the animated fade.
    view->show(false, true);
    EXPECT_EQ(spins(), 0u);
    advance(0.15);
    float midway = view->layer()->presentationLayer()->opacity();
    EXPECT_GT(midway, 0.0f);
    EXPECT_LT(midway, 1.0f);
    // 0.35 s in all, past the third of a second the fade takes.
    advance(0.2);
    EXPECT_EQ(view->layer()->presentationLayer()->opacity(), 0.0f);

    view->show(true, false);
    // Hiding without animation sets the opacity at once.
    view->show(false, false);
    EXPECT_EQ(view->alpha(), 0);
    EXPECT_EQ(view->layer()->presentationLayer()->opacity(), 0.0f);
    view->updatedProgress(0.25);
    EXPECT_EQ(text(), "25 %");  // kept while hidden
}
