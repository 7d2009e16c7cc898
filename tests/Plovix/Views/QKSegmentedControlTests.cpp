/*
 * Checks QKSegmentedControl's layout and behaviour. Each setSegments call rebuilds every button
 * and separator, sizes the control, and selects segment 0 with a value-changed event. A target
 * added in the fixture counts those events, so tests reset the counter after building to isolate
 * later changes. Layout numbers follow from the default 140x60 segments, 1x34 separators and
 * 6-point selector, and text widths come from KitTest's fixed font metrics.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Plovix/Views/KitTest.h"
#include "Views/QKSegmentedControl.h"

namespace {

// An omitted argument leaves its key out entirely, so the control sees a missing field rather than
// an empty string.
nlohmann::json segment(std::optional<std::string> title, std::optional<std::string> details = std::nullopt) {
    nlohmann::json d = nlohmann::json::object();
    if (title) d[std::string(kQKSegmentTitleKey)] = *title;
    if (details) d[std::string(kQKSegmentDetailsKey)] = *details;
    return d;
}

class QKSegmentedControlTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        control = std::make_shared<QKSegmentedControl>();
        control->addTarget(
            this, [this](UIControl&) { ++events; }, UIControlEventValueChanged);
    }
    std::vector<std::shared_ptr<UIView>> separators() const {
        std::vector<std::shared_ptr<UIView>> out;
        for (auto& v : control->subviews())
            if (!std::dynamic_pointer_cast<QKSegmentButton>(v)) out.push_back(v);
        return out;
    }
    std::shared_ptr<QKSegmentedControl> control;
    int events = 0;
};

TEST_F(QKSegmentedControlTest, DefaultsAndViewSettings) {
    EXPECT_EQ(control->selectedIndex(), 0);
    EXPECT_EQ(control->segmentSize(), CGSizeMake(140, 60));
    EXPECT_EQ(control->separatorSize(), CGSizeMake(1, 34));
    EXPECT_FLOAT_EQ(control->selectorHeight(), 6);
    EXPECT_EQ(control->titleLabelFont(), UIFont::fontWithName("HelveticaNeue-Light", 21));
    EXPECT_EQ(control->detailsLabelFont(), UIFont::fontWithName("HelveticaNeue-Light", 12));
    EXPECT_EQ(control->bagesFont(), UIFont::fontWithName("HelveticaNeue", 10));
    EXPECT_EQ(control->selectorColor(), UIColor::whiteColor());
    EXPECT_TRUE(control->clipsToBounds());
    EXPECT_FALSE(control->autoresizesSubviews());
    EXPECT_TRUE(control->segmentButtons().empty());
}

TEST_F(QKSegmentedControlTest, ThreeSegmentsAre422By60WithButtonsAndSeparatorsInPlace) {
    control->setSegments({segment("MOVIES"), segment("TV SHOWS"), segment("MUSIC")});
    // The width is 3 x 140 plus 2 separators of 1, which gives 422; the height is the segment
    // height, 60.
    EXPECT_EQ(control->frame(), CGRectMake(0, 0, 422, 60));
    ASSERT_EQ(control->segmentButtons().size(), 3u);
    const CGFloat xs[] = {0, 141, 282};
    for (std::size_t i = 0; i < 3; ++i) {
        auto b = control->segmentButtons()[i];
        // Button i starts at i x (140 + 1), giving 0, 141 and 282.
        EXPECT_EQ(b->frame(), CGRectMake(xs[i], 0, 140, 60));
        EXPECT_EQ(b->tag(), static_cast<long>(i));
        EXPECT_EQ(b->control(), control);
        // The selector bar lies along each button's bottom: y = 60 - 6 = 54.
        EXPECT_EQ(b->selectorView()->frame(), CGRectMake(0, 54, 140, 6));
    }
    auto seps = separators();
    ASSERT_EQ(seps.size(), 2u);
    // Each separator starts at the right edge of the button before it and is centred vertically:
    // (60 - 34) / 2 = 13.
    EXPECT_EQ(seps[0]->frame(), CGRectMake(140, 13, 1, 34));
    EXPECT_EQ(seps[1]->frame(), CGRectMake(281, 13, 1, 34));
    // Separator first, then its button.
    EXPECT_EQ(control->subviews()[1], seps[0]);
    EXPECT_EQ(control->selectedIndex(), 0);
    // The rebuild itself selects segment 0 and sends one event.
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(control->segmentButtons()[0]->isSelected());
    EXPECT_FALSE(control->segmentButtons()[0]->selectorView()->isHidden());
    // Only the selected button shows its selector.
    EXPECT_TRUE(control->segmentButtons()[1]->selectorView()->isHidden());
}

TEST_F(QKSegmentedControlTest, EmptyListSendsNothingAndLeavesMinusOne) {
    control->setSegments({});
    // With no segments nothing is selected, so the index is -1 and no event is sent.
    EXPECT_EQ(control->selectedIndex(), -1);
    EXPECT_EQ(control->frame(), CGRectZero);
    EXPECT_TRUE(control->subviews().empty());
    EXPECT_EQ(events, 0);
}

TEST_F(QKSegmentedControlTest, EveryRebuildSendsTheEventAgainAndDiscardsTheOldViews) {
    control->setSegments({segment("A"), segment("B")});
    auto old = control->segmentButtons()[0];
    control->setSegments({segment("A"), segment("B")});
    EXPECT_EQ(events, 2);
    EXPECT_NE(control->segmentButtons()[0], old);
    // After the second rebuild there are 2 buttons and 1 separator, so the first set's views were
    // removed rather than kept alongside.
    EXPECT_EQ(control->subviews().size(), 3u);
}

TEST_F(QKSegmentedControlTest, TouchDownOnAnotherSegmentSendsOneEventAndOnTheSelectedNone) {
    makeWindow();
    root->view()->addSubview(control);
    control->setSegments({segment("A"), segment("B"), segment("C")});
    events = 0;
    window->touchDown(CGPointMake(70, 30));
    // x 70 lies in segment 0, which is already selected, so touching it sends nothing.
    EXPECT_EQ(events, 0);
    // x 211 falls in the second button, which spans 141 to 281.
    auto touch = window->touchDown(CGPointMake(211, 30));
    EXPECT_EQ(events, 1);  // at touch-down
    window->touchUp(touch);
    // Lifting the touch sends no second event.
    EXPECT_EQ(events, 1);
    EXPECT_EQ(control->selectedIndex(), 1);
    EXPECT_TRUE(control->segmentButtons()[1]->isSelected());
    EXPECT_FALSE(control->segmentButtons()[0]->isSelected());
}

TEST_F(QKSegmentedControlTest, UpdateSelectedIndexIsSilentAndRemarks) {
    control->setSegments({segment("A"), segment("B")});
    events = 0;
    control->segmentButtons()[1]->setSelected(true);
    control->updateSelectedIndex(0);
    EXPECT_EQ(events, 0);
    // updateSelectedIndex also clears the selected flag that was set by hand on the other button.
    EXPECT_FALSE(control->segmentButtons()[1]->isSelected());
    control->updateSelectedIndex(1);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(control->selectedIndex(), 1);
    control->setSelectedIndex(1);
    // Setting the index that is already selected sends nothing; only a change to another index
    // does.
    EXPECT_EQ(events, 0);
    control->setSelectedIndex(0);
    EXPECT_EQ(events, 1);
}

TEST_F(QKSegmentedControlTest, TitleAloneIsCentredAndBadgeSitsAboveItsEnd) {
    metrics->setTextWidth("MOVIES", 60);
    control->setSegments({segment("MOVIES"), segment("MUSIC")});
    auto b = control->segmentButtons()[0];
    // 21-point font: 21 points high; centred on y 30.
    EXPECT_EQ(b->titlelabel()->frame(), CGRectMake(2, 19.5, 136, 21));
    EXPECT_EQ(b->titlelabel()->font(), UIFont::fontWithName("HelveticaNeue-Light", 21));
    EXPECT_EQ(b->titlelabel()->textAlignment(), NSTextAlignmentCenter);
    EXPECT_EQ(b->badgeLabel()->font(), UIFont::fontWithName("HelveticaNeue", 10));

    control->updateBageCounter(12, 0);
    EXPECT_EQ(b->badgeLabel()->text(), "12");
    // "12" is 2 x 0.5 x 10 wide, 10 high; left = floor((136 - 60) / 2 + 60).
    EXPECT_EQ(b->badgeLabel()->frame(), CGRectMake(98, 9.5, 10, 10));

    control->updateBageCounter(0, 0);
    // A zero count clears the text but keeps the last frame.
    EXPECT_EQ(b->badgeLabel()->text(), "");
    EXPECT_EQ(b->badgeLabel()->frame(), CGRectMake(98, 9.5, 10, 10));
    control->updateBageCounter(-3, 0);
    // Negative counts are shown as empty too.
    EXPECT_EQ(b->badgeLabel()->text(), "");
}

TEST_F(QKSegmentedControlTest, BadgeForOtherSegmentsAndMissingOnes) {
    control->setSegments({segment("A"), segment("B")});
    control->updateBageCounter(5, 1);
    EXPECT_EQ(control->segmentButtons()[1]->badgeLabel()->text(), "5");
    EXPECT_EQ(control->segmentButtons()[0]->badgeLabel()->textOrEmpty(), "");
    // An index with no button is ignored without failing.
    control->updateBageCounter(7, 9);  // no such segment
}

TEST_F(QKSegmentedControlTest, TitleAndDetailsFormOneCentredBlock) {
    control->setLabelsDistance(4);
    control->setDetailsLabelFont(UIFont::fontWithName("HelveticaNeue-Light", 10));
    control->setSegments({segment("HD", "1.2 GB")});
    auto b = control->segmentButtons()[0];
    auto block = b->titlelabel()->superview();
    ASSERT_TRUE(block);
    EXPECT_EQ(b->detailslabel()->superview(), block);
    // The block ignores touches, so they reach the button underneath.
    EXPECT_FALSE(block->isUserInteractionEnabled());
    // 21 + 10 + 4 = 35 high, centred on (70, 30), width 136.
    EXPECT_EQ(block->frame(), CGRectMake(2, 12.5, 136, 35));
    EXPECT_EQ(b->titlelabel()->frame(), CGRectMake(0, 0, 136, 21));
    // The details label starts below the title plus the distance: 21 + 4 = 25.
    EXPECT_EQ(b->detailslabel()->frame(), CGRectMake(0, 25, 136, 10));
    EXPECT_EQ(b->detailslabel()->font(), UIFont::fontWithName("HelveticaNeue-Light", 10));
    // The badge's bottom lies at the block's top line: clipped by the control.
    control->updateBageCounter(3, 0);
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(b->badgeLabel()->frame()), 0);
}

TEST_F(QKSegmentedControlTest, DetailsAloneAndEmptySegments) {
    control->setSegments({segment(std::nullopt, "720p"), segment(std::nullopt)});
    auto b = control->segmentButtons()[0];
    // Details alone are centred on the button's middle, y 30, as a lone title is.
    EXPECT_DOUBLE_EQ(b->detailslabel()->center().y, 30);
    EXPECT_FALSE(b->titlelabel()->text());
    auto empty = control->segmentButtons()[1];
    EXPECT_FALSE(empty->titlelabel()->text());
    EXPECT_FALSE(empty->detailslabel()->text());
    control->setSelectedIndex(1);
    // A segment with neither key still gets a button that can be selected.
    EXPECT_TRUE(empty->isSelected());
}

// Buttons stand at i x (width + separator width); a zero width makes no separators.
TEST_F(QKSegmentedControlTest, ZeroWidthSegmentsHaveNoSeparators) {
    control->setSegmentSize(CGSizeMake(0, 60));
    control->setSegments({segment("A"), segment("B"), segment("C")});
    EXPECT_TRUE(separators().empty());
    // 2 = 2 x (0 + 1): the separator width still spaces the buttons.
    EXPECT_DOUBLE_EQ(control->segmentButtons()[2]->frame().origin.x, 2);
    control->setSeparatorSize(CGSizeMake(0, 34));
    control->setSegments({segment("A"), segment("B"), segment("C")});
    EXPECT_TRUE(separators().empty());
    // With both widths zero, every button sits at x 0, stacked on the others.
    for (auto& b : control->segmentButtons()) EXPECT_DOUBLE_EQ(b->frame().origin.x, 0);
}

TEST_F(QKSegmentedControlTest, StylesApplyAtTheNextRebuild) {
    control->setSegments({segment("A"), segment("B")});
    control->setSelectorColor(UIColor::redColor());
    // The new colour leaves the selectors that were already built white.
    EXPECT_EQ(control->segmentButtons()[0]->selectorView()->backgroundColor(), UIColor::whiteColor());
    control->setSeparatorColor(UIColor::blueColor());
    control->setSegments({segment("A"), segment("B")});
    EXPECT_EQ(control->segmentButtons()[0]->selectorView()->backgroundColor(), UIColor::redColor());
    // After the rebuild, both the selector colour and the separator colour take effect.
    EXPECT_EQ(separators()[0]->backgroundColor(), UIColor::blueColor());
}

}  // namespace
