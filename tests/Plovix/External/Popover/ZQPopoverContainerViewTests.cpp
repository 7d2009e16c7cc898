/*
 * Checks the geometry and drawing of ZQPopoverContainerView with the default container properties
 * and the simple image set. place builds a view for an anchor, a direction mask, an area (1024 x
 * 748 unless given) and a content size (320 x 400 unless given). The tests follow how a direction
 * is chosen, how the bubble slides or is cut to stay within the area while the arrow stays on the
 * anchor, which rectangle takes touches, how a content view is placed and kept through
 * repositioning, and how the rendered view looks. The expected numbers rest on the bundled image
 * sizes that the first test checks.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "External/Popover/ZQPopoverContainerView.h"
#include "External/Popover/ZQPopoverController.h"
#include "Support/PlovixTest.h"
#include "UIKit/Render/ViewRenderer.h"
#include "UIKit/UIImage.h"

namespace {
// The simple set's images are 20 x 10 (up, down) and 10 x 20 (left, right);
// every margin is 0 and the arrow margin 1.
class ZQPopoverContainerViewTest : public PlovixTest {
protected:
    std::shared_ptr<ZQPopoverContainerView> place(CGRect anchor, UIPopoverArrowDirection mask,
                                                  CGRect area = CGRectMake(0, 0, 1024, 748),
                                                  CGSize size = CGSizeMake(320, 400)) {
        return std::make_shared<ZQPopoverContainerView>(size, anchor, area, mask,
                                                        ZQPopoverController::defaultContainerViewProperties());
    }
};

void expectRect(CGRect actual, CGRect expected) {
    EXPECT_TRUE(CGRectEqualToRect(actual, expected))
        << NSStringFromCGRect(actual) << " != " << NSStringFromCGRect(expected);
}
}  // namespace

TEST_F(ZQPopoverContainerViewTest, BundledImagesHaveTheSizesTheGeometryIsBuiltFor) {
    const std::vector<std::pair<std::string, CGSize>> images = {
        {"popoverBgSimple.png", {30, 30}},         {"popoverArrowUpSimple.png", {20, 10}},
        {"popoverArrowDownSimple.png", {20, 10}},  {"popoverArrowLeftSimple.png", {10, 20}},
        {"popoverArrowRightSimple.png", {10, 20}}, {"Popover_Arrow_Up", {26, 13}},
        {"Popover_Arrow_Down", {26, 13}}};
    for (const auto& [name, size] : images) {
        auto image = UIImage::imageNamed(name);
        ASSERT_TRUE(image) << name;
        EXPECT_TRUE(CGSizeEqualToSize(image->size(), size)) << name;
    }
}

TEST_F(ZQPopoverContainerViewTest, ArrowUpBelowTheAnchorIsShiftedIntoPositiveCoordinates) {
    // Pointing up, the 400-point bubble plus the 10-point arrow hangs from the anchor's bottom at
    // y 63, so the frame is 410 tall and offset.y is 63 + 10 = 73.
    auto v = place(CGRectMake(600, 33, 320, 30), UIPopoverArrowDirectionUp);
    EXPECT_EQ(v->arrowDirection(), UIPopoverArrowDirectionUp);
    EXPECT_EQ(v->offset().x, 600);
    EXPECT_EQ(v->offset().y, 73);
    expectRect(v->frame(), CGRectMake(600, 63, 320, 410));
    expectRect(v->bgRect(), CGRectMake(0, 10, 320, 400));
    // The arrow is centred on the anchor: x (320 - 20) / 2 = 150, which is 760 in the area, the
    // anchor's middle.
    expectRect(v->arrowRect(), CGRectMake(150, 0, 20, 10));
    expectRect(v->contentRect(), CGRectMake(0, 10, 320, 400));
    EXPECT_EQ(v->arrowImage(), UIImage::imageNamed("popoverArrowUpSimple.png"));
    ASSERT_TRUE(v->bgImage());
    // Both caps are 15, half of the 30 x 30 background image.
    EXPECT_EQ(v->bgImage()->leftCapWidth(), 15);
    EXPECT_EQ(v->bgImage()->topCapHeight(), 15);
    EXPECT_TRUE(v->clipsToBounds());
}

TEST_F(ZQPopoverContainerViewTest, BubbleSlidesLeftAndTheArrowStaysOnTheAnchor) {
    // The anchor's middle is 950; a 320-wide bubble centred there would end at 1110, past 1024, so
    // it slides to 1024 - 320 = 704.
    auto v = place(CGRectMake(900, 33, 100, 30), UIPopoverArrowDirectionUp);
    EXPECT_EQ(v->frame().origin.x, 704);
    // Arrow x 236 puts its middle at 246, and 704 + 246 = 950, still the anchor's middle.
    EXPECT_EQ(v->arrowRect().origin.x, 236);
    EXPECT_EQ(v->frame().origin.x + CGRectGetMidX(v->arrowRect()), 950);
}

TEST_F(ZQPopoverContainerViewTest, ChoosesTheDirectionWithTheMostVisibleAreaAndMargin) {
    struct Case {
        CGRect anchor;
        UIPopoverArrowDirection expected;
        CGRect frame;
    };
    // The first frame's right edge, 900, touches the anchor, its width is 320 + 10 and its y
    // slides from 48 - 200 up to 0; the second starts at the anchor's right edge, 50, and centres
    // on its middle, 320 - 200 = 120.
    const Case cases[] = {
        // Up and right both show the whole bubble with margin 0: the later one wins.
        {CGRectMake(900, 33, 100, 30), UIPopoverArrowDirectionRight, CGRectMake(570, 0, 330, 400)},
        // Left keeps a margin of 60 all round.
        {CGRectMake(10, 300, 40, 40), UIPopoverArrowDirectionLeft, CGRectMake(50, 120, 330, 400)},
    };
    for (const auto& c : cases) {
        auto v = place(c.anchor, UIPopoverArrowDirectionAny);
        EXPECT_EQ(v->arrowDirection(), c.expected) << NSStringFromCGRect(c.anchor);
        expectRect(v->frame(), c.frame);
    }
}

TEST_F(ZQPopoverContainerViewTest, AnEmptyMaskChoosesNothing) {
    // With no direction allowed the view answers an unknown direction, a zero frame and no arrow
    // image.
    auto v = place(CGRectMake(600, 33, 320, 30), 0);
    EXPECT_EQ(v->arrowDirection(), UIPopoverArrowDirectionUnknown);
    expectRect(v->frame(), CGRectZero);
    EXPECT_FALSE(v->arrowImage());
}

TEST_F(ZQPopoverContainerViewTest, ABubbleThatSticksOutIsCutBackWithItsContent) {
    // Pointing down at an anchor 300 points from the top: the 410-point bubble
    // is cut to the area, and the arrow moves to the cut bubble's bottom edge.
    auto v = place(CGRectMake(400, 300, 40, 40), UIPopoverArrowDirectionDown);
    EXPECT_EQ(v->arrowDirection(), UIPopoverArrowDirectionDown);
    // The bubble ends at the anchor's top, y 300; starting 410 above it would be at -110, so it is
    // cut to 0 to 300, and x is the anchor's middle 420 less 160.
    expectRect(v->frame(), CGRectMake(260, 0, 320, 300));
    expectRect(v->bgRect(), CGRectMake(0, 0, 320, 290));
    expectRect(v->arrowRect(), CGRectMake(150, 290, 20, 10));
    expectRect(v->contentRect(), CGRectMake(0, 0, 320, 290));
}

TEST_F(ZQPopoverContainerViewTest, SlidingKeepsToTheEdgesOfAnAreaThatDoesNotStartAtZero) {
    // An area from x = 100 to 600 and y = 50 to 550.
    const CGRect area = CGRectMake(100, 50, 500, 500);
    // The anchor's middle is 120; a centred 200-wide bubble would start at 20, left of the area,
    // so it starts at 100 while the arrow stays at 120.
    auto up = place(CGRectMake(110, 60, 20, 20), UIPopoverArrowDirectionUp, area, CGSizeMake(200, 100));
    EXPECT_EQ(up->frame().origin.x, 100);
    EXPECT_EQ(up->frame().origin.x + CGRectGetMidX(up->arrowRect()), 120);

    // Centred on 570, the bubble would span 470 to 670, past 600, so it ends at 600 and the
    // arrow's middle stays at 570.
    auto nearRight = place(CGRectMake(560, 500, 20, 20), UIPopoverArrowDirectionUp, area, CGSizeMake(200, 30));
    EXPECT_EQ(CGRectGetMaxX(nearRight->frame()), 600);
    EXPECT_EQ(nearRight->frame().origin.x + CGRectGetMidX(nearRight->arrowRect()), 570);

    // Centred on 70, a 200-tall bubble would start at -30, so it moves down to the area's top, 50.
    auto left = place(CGRectMake(300, 60, 20, 20), UIPopoverArrowDirectionLeft, area, CGSizeMake(100, 200));
    EXPECT_EQ(left->offset().y, 50);
    EXPECT_EQ(left->frame().origin.y + CGRectGetMidY(left->arrowRect()), 70);

    // Centred on 530 it would reach 630, so it ends at 550 with the arrow's middle still at 530.
    auto low = place(CGRectMake(300, 520, 20, 20), UIPopoverArrowDirectionLeft, area, CGSizeMake(100, 200));
    EXPECT_EQ(CGRectGetMaxY(low->frame()), 550);
    EXPECT_EQ(low->frame().origin.y + CGRectGetMidY(low->arrowRect()), 530);
}

TEST_F(ZQPopoverContainerViewTest, OnlyTheContentRectangleTakesTouches) {
    auto v = place(CGRectMake(600, 33, 320, 30), UIPopoverArrowDirectionUp);
    // In the view's own coordinates the arrow is y 0 to 10, the content y 10 to 410, and y 411
    // lies past it.
    EXPECT_FALSE(v->pointInside(CGPointMake(160, 5), nullptr));  // the arrow
    EXPECT_TRUE(v->pointInside(CGPointMake(160, 200), nullptr));
    EXPECT_FALSE(v->pointInside(CGPointMake(160, 411), nullptr));
}

TEST_F(ZQPopoverContainerViewTest, ContentViewTakesTheContentRectangleAndRepositioningLeavesIt) {
    auto v = place(CGRectMake(600, 33, 320, 30), UIPopoverArrowDirectionUp);
    auto content = std::make_shared<UIView>();
    // Setting the content view gives it the content rectangle and adds it as the only subview.
    v->setContentView(content);
    expectRect(content->frame(), CGRectMake(0, 10, 320, 400));
    ASSERT_EQ(v->subviews().size(), 1u);

    // The move to a left arrow changes frame and arrow image, but the content view keeps the frame
    // it already had.
    v->updatePositionWithAnchorRect(CGRectMake(10, 300, 40, 40), CGRectMake(0, 0, 1024, 748),
                                    UIPopoverArrowDirectionAny);
    EXPECT_EQ(v->arrowDirection(), UIPopoverArrowDirectionLeft);
    expectRect(v->frame(), CGRectMake(50, 120, 330, 400));
    EXPECT_EQ(v->arrowImage(), UIImage::imageNamed("popoverArrowLeftSimple.png"));
    expectRect(content->frame(), CGRectMake(0, 10, 320, 400));
    // Setting the same view again does not add a second subview.
    v->setContentView(content);
    EXPECT_EQ(v->subviews().size(), 1u);
}

TEST_F(ZQPopoverContainerViewTest, DrawsItsBubbleAndArrowThroughItsOwnDrawing) {
    auto v = place(CGRectMake(600, 33, 320, 30), UIPopoverArrowDirectionUp);
    // Rendered at scale 1, so pixel coordinates equal point coordinates.
    auto image = ViewRenderer::renderView(*v, 1);
    ASSERT_TRUE(image);
    auto at = [&](double x, double y) {
        return image->pixelAt(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
    };
    // The stretched bubble fills its rectangle, its middle as opaque as the
    // image's; the arrow's tip stands above it; beside the arrow is empty.
    auto bubble = UIImage::imageNamed("popoverBgSimple.png")->CGImage()->pixelAt(15, 15);
    auto middle = at(CGRectGetMidX(v->bgRect()), CGRectGetMidY(v->bgRect()));
    EXPECT_GT(bubble.a, 0);
    EXPECT_NEAR(middle.a, bubble.a, 2);
    EXPECT_NEAR(middle.r, bubble.r, 2);
    EXPECT_GT(at(CGRectGetMidX(v->arrowRect()), CGRectGetMaxY(v->arrowRect()) - 2).a, 0);
    // (10, 2) is above the bubble and left of the arrow, which spans x 150 to 170, so nothing is
    // drawn there.
    EXPECT_EQ(at(10, 2).a, 0);
    // On the screens' dark "1D1D1D" the bubble stands out, its edge and the
    // arrow's sides outlined lighter still.
    EXPECT_GT(middle.r, 0x1D + 8);
    EXPECT_GT(at(CGRectGetMidX(v->bgRect()), CGRectGetMaxY(v->bgRect()) - 1).r, middle.r + 40);
    EXPECT_GT(at(CGRectGetMinX(v->bgRect()), CGRectGetMidY(v->bgRect())).r, middle.r + 40);
    // Only fully opaque arrow pixels are looked at, so half-covered edge pixels cannot count as
    // the outline.
    int lightest = 0;
    for (double y = CGRectGetMinY(v->arrowRect()); y < CGRectGetMaxY(v->arrowRect()); ++y)
        for (double x = CGRectGetMinX(v->arrowRect()); x < CGRectGetMaxX(v->arrowRect()); ++x)
            if (at(x, y).a == 255) lightest = std::max<int>(lightest, at(x, y).r);
    EXPECT_GT(lightest, middle.r + 40);
}
