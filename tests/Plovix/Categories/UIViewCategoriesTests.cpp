/*
 * Checks three groups of helpers: label sizing against fixed font metrics shared for the test, nib
 * lookup by class, and a tap helper that binds an owner's member function. Metrics are installed
 * in SetUp and cleared in TearDown. TearDown also drops the "HeaderView" nib, so later tests see
 * no registration.
 */
#include <gtest/gtest.h>

#include "Categories/UILabel+Sizes.h"
#include "Categories/UIView+Gestures.h"
#include "Categories/UIView+Nib.h"
#include "Support/PlovixTest.h"
#include "UIKit/FixedFontMetrics.h"
#include "UIKit/UIWindow.h"

class HeaderView : public UIView {};
class FancyHeaderView : public HeaderView {};
class OtherView : public UIView {};

class UIViewCategoriesTest : public PlovixTest {
protected:
    // Shared by pointer, so setTextWidth on this object changes what later measurements return.
    std::shared_ptr<FixedFontMetrics> metrics = std::make_shared<FixedFontMetrics>(0.5, 2.03, 0, 0);
    void SetUp() override {
        PlovixTest::SetUp();
        FontMetrics::setShared(metrics);
    }
    void TearDown() override {
        FontMetrics::setShared(nullptr);
        UINib::unregisterNib("HeaderView");
        PlovixTest::TearDown();
    }
    std::shared_ptr<UILabel> label(std::optional<std::string> text, CGRect frame = CGRectMake(3, 4, 100, 50)) {
        auto l = std::make_shared<UILabel>(frame);
        l->setFont(UIFont::systemFontOfSize(10));  // lines 20.3 points high
        l->setText(std::move(text));
        return l;
    }
};

TEST_F(UIViewCategoriesTest, AdjustingRoundsUpInSinglePrecision) {
    auto nil = label(std::nullopt);
    adjustHeight(*nil);
    // A label with no text shrinks to zero height, keeping its origin and width.
    EXPECT_EQ(nil->frame(), CGRectMake(3, 4, 100, 0));
    auto one = label("word");
    adjustHeight(*one);
    EXPECT_EQ(one->frame(), CGRectMake(3, 4, 100, 21));  // 20.3 -> 21
    FontMetrics::setShared(std::make_shared<FixedFontMetrics>(0.5, 2.1, 0, 0));
    auto exact = label("word");
    adjustHeight(*exact);
    EXPECT_EQ(exact->frame().size.height, 21);  // exactly 21.0 stays 21
    FontMetrics::setShared(metrics);
    metrics->setTextWidth("Title", 57.2);
    auto title = label("Title");
    // Both 57.2 wide and 20.3 high round up, giving 58 × 21, and adjustWidth then changes only the
    // width.
    EXPECT_EQ(textSize(*title), CGSizeMake(58, 21));
    EXPECT_EQ(textWidthConstrainedToHeight(*title, 21), 58);
    adjustWidth(*title);
    EXPECT_EQ(title->frame(), CGRectMake(3, 4, 58, 50));
    // The label's lines and break mode play no part; the width constraint does.
    auto wrapped = label("aaaa bbbb", CGRectMake(0, 0, 25, 10));  // each word 20 wide
    wrapped->setNumberOfLines(1);
    // The 25-point width forces a break between the two words even though the label allows one
    // line: 2 × 20.3 = 40.6, rounded up to 41.
    EXPECT_EQ(textHeightConstrainedToWidth(*wrapped, 25), 41);  // two lines of 20.3
    adjustHeightWithMax(*wrapped, 9999);
    EXPECT_EQ(wrapped->frame().size.height, 41);
    adjustWidthWithMax(*wrapped, 30);
    // Under the 30-point limit the words still sit on separate lines, so the width shrinks to the
    // widest line, 20.
    EXPECT_EQ(wrapped->frame().size.width, 20);
}

TEST_F(UIViewCategoriesTest, ViewFromNibFindsTheFirstObjectOfTheClass) {
    auto other = std::make_shared<OtherView>();
    auto fancy = std::make_shared<FancyHeaderView>();
    auto plain = std::make_shared<HeaderView>();
    UINib::registerNib("HeaderView", [&](const std::shared_ptr<UIResponder>&) {
        UINib::Contents c;
        c.topLevelObjects = {other, fancy, plain};
        return c;
    });
    // Without a name, the nib named after the class is loaded. The first top-level object of that
    // class or a subclass is returned.
    EXPECT_EQ(viewFromNib<HeaderView>(), fancy);  // a subclass qualifies
    EXPECT_EQ(viewFromNib<OtherView>(std::string("HeaderView")), other);
    EXPECT_EQ(viewFromNib<FancyHeaderView>(std::string("HeaderView")), fancy);
    UINib::registerNib("OnlyOthers", [&](const std::shared_ptr<UIResponder>&) {
        UINib::Contents c;
        c.topLevelObjects = {other};
        return c;
    });
    // A nib with no object of the asked class yields null.
    EXPECT_EQ(viewFromNib<HeaderView>(std::string("OnlyOthers")), nullptr);
    EXPECT_EQ(viewFromNib<OtherView>(), nullptr);  // no nib named "OtherView"
    UINib::unregisterNib("OnlyOthers");
}

TEST_F(UIViewCategoriesTest, TapGestureWithTargetAndAction) {
    struct Owner {
        int taps = 0;
        void tapped(UIGestureRecognizer&) { ++taps; }
    };
    auto owner = std::make_shared<Owner>();
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    window->makeKeyAndVisible();
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    window->addSubview(view);
    // The view sits in a key, visible window so that the simulated tap at (10, 10) lands on it.
    // The helper adds one single-tap recognizer that calls Owner::tapped.
    auto tap = addTapGestureWithTarget(*view, owner, &Owner::tapped);
    EXPECT_EQ(view->gestureRecognizers().size(), 1u);
    EXPECT_EQ(tap->numberOfTapsRequired(), 1u);
    window->tap({10, 10});
    EXPECT_EQ(owner->taps, 1);
}
