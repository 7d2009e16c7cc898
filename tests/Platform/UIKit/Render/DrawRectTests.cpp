// Views that draw their own content through drawRect and the current
// graphics context, and the same Core Graphics calls on a bitmap context.
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "../UIKitTest.h"
#include "Pixels.h"
#include "UIKit/CGContext.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/Render/ViewRenderer.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"

namespace {

using namespace pixels;

constexpr Pixel kYellow{255, 255, 0, 255};

// A view that draws a red square in its top-left quarter and a blue line
// across its middle, and records what it was given.
class TargetView : public UIView {
public:
    using UIView::UIView;
    void drawRect(CGRect rect) override {
        ++calls;
        given = rect;
        auto ctx = UIGraphicsGetCurrentContext();
        hadContext = ctx != nullptr;
        kept = ctx;
        if (!ctx) return;
        CGRect b = bounds();
        CGContextSetFillColorWithColor(ctx, UIColor::redColor());
        CGContextFillRect(ctx, CGRectMake(b.origin.x, b.origin.y, b.size.width / 2, b.size.height / 2));
        CGContextSetStrokeColorWithColor(ctx, UIColor::blueColor());
        CGContextSetLineWidth(ctx, 4);
        CGContextMoveToPoint(ctx, b.origin.x, CGRectGetMidY(b));
        CGContextAddLineToPoint(ctx, CGRectGetMaxX(b), CGRectGetMidY(b));
        CGContextStrokePath(ctx);
        // Left unbalanced on purpose: the renderer must undo it.
        CGContextSaveGState(ctx);
        CGContextTranslateCTM(ctx, 1000, 1000);
    }
    int calls = 0;
    CGRect given = CGRectNull;
    bool hadContext = false;
    CGContextRef kept;
};

}  // namespace

class DrawRectTest : public UIKitTest {
protected:
    std::shared_ptr<UIView> root = box(CGRectMake(0, 0, 100, 100), UIColor::whiteColor());
    CGImageRef draw(CGFloat scale = 1) { return ViewRenderer::renderView(*root, scale); }
};

TEST_F(DrawRectTest, OwnDrawingLiesOverTheBackgroundUnderSubviewsInBoundsCoordinates) {
    auto v = std::make_shared<TargetView>(CGRectMake(20, 20, 40, 40));
    v->setBackgroundColor(UIColor::yellowColor());
    v->addSubview(box(CGRectMake(0, 0, 5, 5), UIColor::greenColor()));
    root->addSubview(v);
    auto sibling = box(CGRectMake(70, 70, 10, 10), UIColor::blueColor());
    root->addSubview(sibling);
    auto image = draw(2);
    EXPECT_EQ(v->calls, 1);
    EXPECT_TRUE(v->hadContext);
    EXPECT_EQ(v->given, CGRectMake(0, 0, 40, 40));
    EXPECT_TRUE(near(px(image, 2 * 22, 2 * 22), {0, 255, 0, 255}));  // the subview on top
    EXPECT_TRUE(near(px(image, 2 * 30, 2 * 30), kRed));
    EXPECT_TRUE(near(px(image, 2 * 50, 2 * 30), kYellow));  // the background where it draws nothing
    EXPECT_TRUE(near(px(image, 2 * 50, 2 * 40), kBlue));    // the 4-point line at y = 20 of its bounds
    EXPECT_TRUE(near(px(image, 2 * 50, 2 * 43), kYellow));
    // Its unbalanced state did not move the sibling drawn after it.
    EXPECT_TRUE(near(px(image, 2 * 75, 2 * 75), kBlue));
    // The context lives only while the view draws; a kept one draws nothing.
    EXPECT_FALSE(UIGraphicsGetCurrentContext());
    ASSERT_TRUE(v->kept);
    EXPECT_FALSE(CGContextGetCairoTarget(v->kept));
    CGContextFillRect(v->kept, CGRectMake(0, 0, 10, 10));
}

TEST_F(DrawRectTest, DrawingIsClippedToBoundsAndTakesTheViewsPlacementAndAlpha) {
    struct Case {
        const char* name;
        std::function<void(UIView&)> set;
        CGPoint red, white;
    };
    const Case cases[] = {
        // Bounds scrolled by (10, 10): the square follows the bounds' origin.
        {"bounds origin", [](UIView& v) { v.setBounds(CGRectMake(10, 10, 40, 40)); }, {25, 25}, {45, 25}},
        {"scaled", [](UIView& v) { v.setTransform(CGAffineTransformMakeScale(2, 2)); }, {5, 5}, {45, 25}},
        {"moved",
         [](UIView& v) {
             v.setCenter({60, 60});
         },
         {45, 45},
         {25, 25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root = box(CGRectMake(0, 0, 100, 100), UIColor::whiteColor());
        auto v = std::make_shared<TargetView>(CGRectMake(20, 20, 40, 40));
        root->addSubview(v);
        c.set(*v);
        auto image = draw();
        EXPECT_TRUE(near(px(image, int(c.red.x), int(c.red.y)), kRed));
        EXPECT_TRUE(near(px(image, int(c.white.x), int(c.white.y)), kWhite));
    }
    // A line drawn past the bounds is cut at them even without clipsToBounds.
    class Overflowing : public UIView {
    public:
        using UIView::UIView;
        void drawRect(CGRect) override {
            auto ctx = UIGraphicsGetCurrentContext();
            CGContextSetFillColorWithColor(ctx, UIColor::redColor());
            CGContextFillRect(ctx, CGRectMake(-50, -50, 200, 200));
        }
    };
    root = box(CGRectMake(0, 0, 100, 100), UIColor::whiteColor());
    auto over = std::make_shared<Overflowing>(CGRectMake(40, 40, 20, 20));
    over->setAlpha(0.5);
    root->addSubview(over);
    auto image = draw();
    EXPECT_TRUE(near(px(image, 50, 50), {255, 127, 127, 255}));
    EXPECT_TRUE(near(px(image, 35, 50), kWhite));
}

TEST_F(DrawRectTest, TextImagesAndPathsThroughTheContext) {
    fixedMetrics();
    class Drawing : public UIView {
    public:
        using UIView::UIView;
        void drawRect(CGRect) override {
            NSAttributes attributes;
            attributes.font = UIFont::systemFontOfSize(20);
            attributes.foregroundColor = UIColor::blackColor();
            drawInRect("WWWW WWWW WWWW", CGRectMake(0, 0, 100, 24), attributes);  // one line fits
            stretchable->drawInRect(CGRectMake(0, 60, 100, 20));
            auto ctx = UIGraphicsGetCurrentContext();
            auto circle = CGPathCreateWithEllipseInRect(CGRectMake(60, 30, 20, 20), nullptr);
            CGContextAddPath(ctx, circle);
            CGContextSetFillColorWithColor(ctx, UIColor::blueColor());
            CGContextFillPath(ctx);
        }
        std::shared_ptr<UIImage> stretchable;
    };
    auto v = std::make_shared<Drawing>(CGRectMake(0, 0, 100, 100));
    // 3 pixel columns: red cap, white middle, red cap; stretched, only the middle grows.
    std::vector<std::uint8_t> data;
    for (int y = 0; y < 2; ++y) data.insert(data.end(), {255, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 255});
    auto cg = std::make_shared<CGImage>(3, 2, 32, 12, kCGImageAlphaPremultipliedLast, std::move(data));
    v->stretchable = UIImage::imageWithCGImage(cg, 1)->resizableImageWithCapInsets({0, 1, 0, 1});
    root->addSubview(v);
    auto image = draw();
    int dark = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 100; ++x) dark += px(image, x, y).r < 128 ? 1 : 0;
    EXPECT_GT(dark, 50);
    for (int y = 25; y < 60; ++y) EXPECT_TRUE(near(px(image, 20, y), kWhite)) << y;  // the second line is not drawn
    EXPECT_TRUE(near(px(image, 0, 70), kRed));
    EXPECT_TRUE(near(px(image, 50, 70), kWhite));
    EXPECT_TRUE(near(px(image, 99, 70), kRed));
    EXPECT_TRUE(near(px(image, 70, 40), kBlue));
    EXPECT_TRUE(near(px(image, 61, 31), kWhite));  // outside the circle, inside its box
}

TEST_F(DrawRectTest, NeedsDisplayMarksUntilDrawnAndRedrawModeMarksOnResize) {
    auto v = std::make_shared<TargetView>(CGRectMake(0, 0, 40, 40));
    root->addSubview(v);
    draw();
    EXPECT_FALSE(v->needsDisplay());
    v->setNeedsDisplay();
    EXPECT_TRUE(v->needsDisplay());
    draw();
    EXPECT_FALSE(v->needsDisplay());
    v->setNeedsDisplayInRect(CGRectMake(0, 0, 5, 5));
    EXPECT_TRUE(v->needsDisplay());
    draw();

    // A resize marks only a view whose content mode redraws; a move never does.
    v->setFrame(CGRectMake(0, 0, 60, 60));
    EXPECT_FALSE(v->needsDisplay());
    v->setContentMode(UIViewContentModeRedraw);
    v->setFrame(CGRectMake(10, 10, 60, 60));
    EXPECT_FALSE(v->needsDisplay());
    v->setFrame(CGRectMake(10, 10, 30, 60));
    EXPECT_TRUE(v->needsDisplay());
    // Every draw redraws the content at the current bounds.
    auto image = draw();
    EXPECT_EQ(v->given, CGRectMake(0, 0, 30, 60));
    EXPECT_TRUE(near(px(image, 20, 35), kRed));
    EXPECT_TRUE(near(px(image, 30, 35), kWhite));
}

// The pixels a redraw must cover: a view marked in part covers that part (a
// pixel wider each way), parts add up, a mark of the whole view takes over, a
// part outside the view marks nothing, and at scale 2 the pixels double.
TEST_F(DrawRectTest, MarkedRectCoversTheMarkedPartsOfTheShownViews) {
    auto v = std::make_shared<TargetView>(CGRectMake(20, 10, 60, 40));
    root->addSubview(v);
    struct Case {
        const char* name;
        std::vector<std::optional<CGRect>> marks;  // nothing: the whole view
        CGFloat scale;
        std::optional<CGRect> covered;
    };
    const Case cases[] = {
        {"one part", {CGRectMake(10, 5, 20, 10)}, 1, CGRectMake(29, 14, 22, 12)},
        {"two parts", {CGRectMake(0, 0, 5, 5), CGRectMake(30, 20, 10, 10)}, 1, CGRectMake(19, 9, 42, 32)},
        {"a part, then the whole", {CGRectMake(10, 5, 20, 10), std::nullopt}, 1, CGRectMake(19, 9, 62, 42)},
        {"the whole, then a part", {std::nullopt, CGRectMake(10, 5, 20, 10)}, 1, CGRectMake(19, 9, 62, 42)},
        {"a part off the view", {CGRectMake(70, 50, 10, 10)}, 1, std::nullopt},
        {"an empty part", {CGRectMake(10, 5, 0, 10)}, 1, std::nullopt},
        {"a part at scale 2", {CGRectMake(10, 5, 20, 10)}, 2, CGRectMake(58, 28, 44, 24)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        draw();
        for (const auto& mark : c.marks) {
            if (mark) {
                v->setNeedsDisplayInRect(*mark);
            } else {
                v->setNeedsDisplay();
            }
        }
        const int side = static_cast<int>(100 * c.scale);
        const auto covered = ViewRenderer::markedRect(*root, root->bounds(), c.scale, side, side);
        ASSERT_EQ(covered.has_value(), c.covered.has_value());
        if (covered) {
            EXPECT_EQ(*covered, *c.covered);
        }
        // Measuring leaves the marks for the redraw, except one that cannot show.
        EXPECT_EQ(v->needsDisplay(), c.covered.has_value());
    }
}

// Marked views far apart are redrawn as separate parts (a player's slider
// and its picture); near ones, or many, as one.
TEST_F(DrawRectTest, MarkedPartsStayApartUnlessNearOrMany) {
    struct Case {
        const char* name;
        std::vector<CGRect> marked;  // frames of the views marked
        std::vector<CGRect> parts;
    };
    const Case cases[] = {
        {"one", {CGRectMake(10, 10, 20, 10)}, {CGRectMake(9, 9, 22, 12)}},
        {"two far apart",
         {CGRectMake(10, 10, 20, 10), CGRectMake(10, 70, 80, 20)},
         {CGRectMake(9, 9, 22, 12), CGRectMake(9, 69, 82, 22)}},
        {"two near", {CGRectMake(10, 10, 20, 10), CGRectMake(10, 30, 20, 10)}, {CGRectMake(9, 9, 22, 32)}},
        {"five far apart",
         {CGRectMake(0, 0, 5, 5), CGRectMake(40, 0, 5, 5), CGRectMake(80, 0, 5, 5), CGRectMake(0, 80, 5, 5),
          CGRectMake(80, 80, 5, 5)},
         {CGRectMake(0, 0, 86, 86)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root = box(CGRectMake(0, 0, 100, 100), UIColor::whiteColor());
        std::vector<std::shared_ptr<UIView>> views;
        for (const auto& frame : c.marked) {
            views.push_back(std::make_shared<TargetView>(frame));
            root->addSubview(views.back());
        }
        draw();
        for (const auto& v : views) v->setNeedsDisplay();
        EXPECT_EQ(ViewRenderer::markedRects(*root, root->bounds(), 1, 100, 100), c.parts);
    }
}

// A screen presented over the others covers the whole bitmap: the marks of
// the views under it are neither looked for nor dropped, but kept for when it
// goes. One that leaves a strip uncovered does not hide them.
TEST_F(DrawRectTest, MarksUnderAScreenCoveringTheBitmapWaitForItToGo) {
    for (bool whole : {true, false}) {
        SCOPED_TRACE(whole);
        root = box(CGRectMake(0, 0, 100, 100), UIColor::whiteColor());
        auto v = std::make_shared<TargetView>(CGRectMake(10, 10, 20, 20));
        root->addSubview(v);
        auto screen = box(CGRectMake(0, 0, whole ? 100 : 90, 100), UIColor::blackColor());
        root->addSubview(screen);
        draw();
        const int calls = v->calls;
        v->setNeedsDisplay();
        const auto parts = ViewRenderer::markedRects(*root, root->bounds(), 1, 100, 100);
        EXPECT_EQ(parts.empty(), whole);
        draw();
        // Under the whole-bitmap screen it is not drawn; the other leaves the
        // bitmap's edge to draw, and the view with it.
        EXPECT_EQ(v->calls, calls + (whole ? 0 : 1));
        EXPECT_EQ(v->needsDisplay(), whole);
        if (!whole) continue;
        screen->removeFromSuperview();
        EXPECT_EQ(ViewRenderer::markedRects(*root, root->bounds(), 1, 100, 100),
                  std::vector<CGRect>{CGRectMake(9, 9, 22, 22)});
    }
}

TEST(CGContextBitmap, PathsTextAndClipsDrawIntoAnImageContext) {
    UIGraphicsBeginImageContextWithOptions({20, 20}, false, 2);
    auto ctx = UIGraphicsGetCurrentContext();
    ASSERT_TRUE(ctx);
    EXPECT_FALSE(CGContextGetCairoTarget(ctx));
    CGContextSetFillColorWithColor(ctx, UIColor::whiteColor());
    CGContextFillRect(ctx, CGRectMake(0, 0, 20, 20));
    CGContextSaveGState(ctx);
    CGContextClipToRect(ctx, CGRectMake(0, 0, 10, 20));
    CGContextSetFillColorWithColor(ctx, UIColor::redColor());
    CGContextFillEllipseInRect(ctx, CGRectMake(0, 0, 20, 20));  // only its left half shows
    CGContextRestoreGState(ctx);
    CGContextSetStrokeColorWithColor(ctx, UIColor::blueColor());
    CGContextSetLineWidth(ctx, 2);
    CGContextStrokeRect(ctx, CGRectMake(1, 1, 18, 18));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(image);
    auto cg = image->CGImage();
    ASSERT_EQ(cg->width(), 40u);
    EXPECT_TRUE(near(px(cg, 16, 20), kRed));    // (8, 10) points: in the circle, left of the clip
    EXPECT_TRUE(near(px(cg, 24, 20), kWhite));  // (12, 10): in the circle, right of the clip
    EXPECT_TRUE(near(px(cg, 2, 20), kBlue));    // the border at x = 1 point
    EXPECT_TRUE(near(px(cg, 20, 37), kBlue));   // its bottom side at y = 19 points
    EXPECT_TRUE(near(px(cg, 20, 33), kWhite));
}
