// Pixel checks of small view trees drawn by the renderer.
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "../UIKitTest.h"
#include "Pixels.h"
#include "UIKit/CAFilter.h"
#include "UIKit/CATransform3D.h"
#include "UIKit/CGAffineTransform.h"
#include "UIKit/FixedFontMetrics.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/Render/TextPainter.h"
#include "UIKit/Render/UIViewSnapshotting.h"
#include "UIKit/Render/ViewRenderer.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIToolbar.h"

namespace {

using namespace pixels;

// A bitmap of solid columns, one colour per pixel column, `height` rows.
std::shared_ptr<UIImage> columns(const std::vector<Pixel>& colours, std::size_t height = 1, CGFloat scale = 1) {
    std::vector<std::uint8_t> data;
    for (std::size_t y = 0; y < height; ++y)
        for (auto c : colours) data.insert(data.end(), {c.r, c.g, c.b, c.a});
    // Rows are packed with no padding, 4 bytes a pixel in r, g, b, a order, so the stride is
    // colours.size() * 4; two colours and a height of 2 give 16 bytes. The format is
    // premultiplied, so a translucent colour must be passed already multiplied.
    auto cg = std::make_shared<CGImage>(colours.size(), height, 32, colours.size() * 4, kCGImageAlphaPremultipliedLast,
                                        std::move(data));
    return UIImage::imageWithCGImage(cg, scale);
}

// Dark pixels (text on white) in a column range of one image.
int darkPixels(const CGImageRef& image, int x0, int x1, int y0, int y1) {
    int n = 0;
    // Counts pixels whose red is below 128 in the half-open box x0..x1, y0..y1; on a white ground
    // only dark drawn text brings red that low.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (px(image, x, y).r < 128) ++n;
    return n;
}

}  // namespace

// Tests that loop over cases assign a fresh box to root each time, so no view from an earlier case
// stays in the tree.
class ViewRendererTest : public UIKitTest {
protected:
    // A 100 x 100 white root, drawn at scale 1 unless a test asks otherwise.
    std::shared_ptr<UIView> root = box(CGRectMake(0, 0, 100, 100), UIColor::whiteColor());
    // Renders the whole root tree to an image; scale is pixels per point.
    CGImageRef draw(CGFloat scale = 1) { return ViewRenderer::renderView(*root, scale); }
};

TEST_F(ViewRendererTest, BitmapHasTheViewsSizeAtTheScale) {
    // At scale 2 each point becomes two pixels a side, so the 100-point root gives 200 x 200.
    auto image = draw(2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 200u);
    EXPECT_EQ(image->height(), 200u);
    EXPECT_EQ(image->alphaInfo(), kCGImageAlphaPremultipliedLast);
    // The main screen's scale when none is given.
    EXPECT_EQ(ViewRenderer::renderView(*root)->width(), 200u);
    // A view of zero size gives no bitmap: renderView returns an empty image reference, not a 0 x
    // 0 image.
    auto empty = std::make_shared<UIView>(CGRectZero);
    EXPECT_FALSE(ViewRenderer::renderView(*empty, 1));
}

TEST_F(ViewRendererTest, BackgroundsOfNestedViewsInTheirPlaces) {
    auto outer = box(CGRectMake(10, 10, 50, 50), UIColor::redColor());
    auto inner = box(CGRectMake(20, 20, 10, 10), UIColor::blueColor());
    outer->addSubview(inner);
    root->addSubview(outer);
    auto image = draw(2);
    // At scale 2 a pixel is half a point: pixel 10 is point 5, before outer starts at 10; pixel 30
    // is point 15, inside outer; pixel 85 is point 42.5, past inner's 30..40 but still inside
    // outer's 10..60.
    EXPECT_TRUE(near(px(image, 10, 10), kWhite));
    EXPECT_TRUE(near(px(image, 30, 30), kRed));
    EXPECT_TRUE(near(px(image, 65, 65), kBlue));  // (30..40) points of the root at scale 2
    EXPECT_TRUE(near(px(image, 85, 85), kRed));
    // A view without a background shows what lies under it; a view's own
    // placement does not move its picture.
    auto clear = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    clear->setBackgroundColor(UIColor::clearColor());
    // A clear background over nothing leaves all four channels at 0, since nothing else is painted
    // into the bitmap.
    EXPECT_TRUE(near(px(ViewRenderer::renderView(*clear, 1), 5, 5), kClear));
    // Rendered on its own, outer is drawn from its bounds origin, so its frame offset of (10, 10)
    // is dropped and inner's 20..30 covers pixel (25, 25).
    EXPECT_TRUE(near(px(ViewRenderer::renderView(*outer, 1), 25, 25), kBlue));
}

TEST_F(ViewRendererTest, HiddenAndTransparentViewsAreSkipped) {
    auto hidden = box(CGRectMake(0, 0, 50, 50), UIColor::redColor());
    hidden->setHidden(true);
    auto invisible = box(CGRectMake(50, 0, 50, 50), UIColor::redColor());
    invisible->setAlpha(0);
    root->addSubview(hidden);
    root->addSubview(invisible);
    // A hidden view hides its subviews too.
    hidden->addSubview(box(CGRectMake(0, 0, 10, 10), UIColor::blueColor()));
    auto image = draw();
    // The hidden view and its blue subview are both left out, and alpha 0 drops the other view, so
    // the root's white shows at both sample points.
    EXPECT_TRUE(near(px(image, 5, 5), kWhite));
    EXPECT_TRUE(near(px(image, 75, 25), kWhite));
}

TEST_F(ViewRendererTest, AlphaMultipliesDownTheTree) {
    // The parent has no background, so only its alpha reaches the children; white keeps 1 - 0.25 =
    // 0.75 of itself, giving 255 x 0.75 ≈ 191 in green and blue.
    auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    parent->setAlpha(0.5);
    auto child = box(CGRectMake(0, 0, 50, 100), UIColor::redColor());
    child->setAlpha(0.5);
    parent->addSubview(child);
    parent->addSubview(box(CGRectMake(50, 0, 50, 100), UIColor::colorWithRed(1, 0, 0, 0.5)));
    root->addSubview(parent);
    auto image = draw();
    // 0.5 x 0.5 of red over white, whether the alpha is the view's or the colour's.
    EXPECT_TRUE(near(px(image, 25, 50), {255, 191, 191, 255}));
    EXPECT_TRUE(near(px(image, 75, 50), {255, 191, 191, 255}));
}

// A translucent view is drawn apart and laid over what is below: all it
// paints arrives, however far its subviews, shadow or turned children reach.
TEST_F(ViewRendererTest, ATranslucentViewKeepsEverythingItPaints) {
    for (CGFloat scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        root = box(CGRectMake(0, 0, 100, 100), UIColor::whiteColor());
        // The half-point origin puts the edges between pixels at scale 1 and on pixel edges at
        // scale 2, so both placements are checked.
        auto parent = box(CGRectMake(10.5, 10.5, 20, 20), UIColor::redColor());
        parent->setAlpha(0.5);
        parent->layer()->setShadowColor(UIColor::blackColor());
        parent->layer()->setShadowOpacity(1);
        parent->layer()->setShadowRadius(0);
        // With no blur and a 30-point offset the shadow covers 40.5..60.5 across and 10.5..30.5
        // down, which holds (50, 20).
        parent->layer()->setShadowOffset(CGSizeMake(30, 0));
        // At (50, 50) in the parent this subview lies at 60.5..80.5 in the root, well outside the
        // parent's 20-point bounds.
        auto far = box(CGRectMake(50, 50, 20, 20), UIColor::blueColor());
        // In the root its frame is 10.5..20.5 across and 60.5..70.5 down; tripled about its centre
        // (15.5, 65.5) it spans 0.5..30.5 across and 50.5..80.5 down, which holds (2, 62).
        auto turned = box(CGRectMake(0, 50, 10, 10), UIColor::blueColor());
        turned->setTransform(CGAffineTransformMakeScale(3, 3));  // about its centre: 20 to 35 across
        parent->addSubview(far);
        parent->addSubview(turned);
        root->addSubview(parent);
        auto image = draw(scale);
        auto at = [&](double x, double y) { return px(image, int(x * scale), int(y * scale)); };
        // Each is its colour at alpha 0.5 over white: a channel of 0 becomes 127.5, shown as 127
        // or 128, and the tolerance of 4 allows either rounding.
        const Pixel halfRed{255, 128, 128, 255}, halfBlue{128, 128, 255, 255}, halfBlack{128, 128, 128, 255};
        EXPECT_TRUE(near(at(20, 20), halfRed, 4));
        EXPECT_TRUE(near(at(50, 20), halfBlack, 4));  // the shadow, right of the view
        EXPECT_TRUE(near(at(75, 75), halfBlue, 4));   // a subview far from its bounds
        EXPECT_TRUE(near(at(2, 62), halfBlue, 4));    // a grown subview, past its frame
        EXPECT_TRUE(near(at(95, 95), kWhite));
    }
}

// A part redrawn over an old picture: an opaque view paints over every pixel
// of it, a transparent one is cleared first.
TEST_F(ViewRendererTest, APartDrawnOverAnOldPictureShowsOnlyTheViews) {
    for (bool opaque : {true, false}) {
        SCOPED_TRACE(opaque);
        root = box(CGRectMake(0, 0, 40, 40), opaque ? UIColor::whiteColor() : UIColor::clearColor());
        root->addSubview(box(CGRectMake(0, 0, 10, 40), UIColor::redColor()));
        // Every byte starts at 0x7f, so a pixel the call leaves untouched can be told from one it
        // drew or cleared.
        std::vector<unsigned char> bitmap(40 * 40 * 4, 0x7f);
        // The last rect limits the work to points 5..25 each way; bytes outside it must keep their
        // old value.
        ASSERT_TRUE(ViewRenderer::renderViewInto(*root, root->bounds(), 1, bitmap.data(), 40, 40, 40 * 4, true,
                                                 CGRectMake(5, 5, 20, 20)));
        auto pixel = [&](int x, int y) {
            // The row stride is 40 x 4 = 160 bytes, so pixel (x, y) starts at byte (y x 40 + x) x
            // 4.
            const unsigned char* p = &bitmap[static_cast<std::size_t>((y * 40 + x) * 4)];
            return std::vector<int>{p[0], p[1], p[2], p[3]};  // B, G, R, A
        };
        // (7, 7) is inside the part and on the red strip; red in this byte order reads 0, 0, 255,
        // 255.
        EXPECT_EQ(pixel(7, 7), (std::vector<int>{0, 0, 255, 255}));
        // (20, 20) is inside the part but off the strip: the white root paints it, while under the
        // clear root it reads zero rather than 0x7f, so the part was cleared before drawing.
        EXPECT_EQ(pixel(20, 20), opaque ? (std::vector<int>{255, 255, 255, 255}) : (std::vector<int>{0, 0, 0, 0}));
        EXPECT_EQ(pixel(30, 30), (std::vector<int>{0x7f, 0x7f, 0x7f, 0x7f}));  // outside the part
    }
}

TEST_F(ViewRendererTest, ClippingKeepsSubviewsInsideTheirClippingAncestor) {
    for (bool clips : {false, true}) {
        SCOPED_TRACE(clips);
        root = box(CGRectMake(0, 0, 100, 100), UIColor::whiteColor());
        auto frame = box(CGRectMake(10, 10, 30, 30), UIColor::redColor());
        frame->setClipsToBounds(clips);
        frame->addSubview(box(CGRectMake(20, 20, 50, 50), UIColor::blueColor()));
        root->addSubview(frame);
        auto image = draw();
        // The child spans 30..80 in the root and the parent 10..40: (35, 35) is inside both, (60,
        // 60) only in the child, so it shows blue unless the parent clips.
        EXPECT_TRUE(near(px(image, 35, 35), kBlue));  // inside the parent
        EXPECT_TRUE(near(px(image, 60, 60), clips ? kWhite : kBlue));
    }
}

TEST_F(ViewRendererTest, TransformsMoveScaleAndRotateTheDrawing) {
    struct Case {
        const char* name;
        CGAffineTransform transform;
        CGPoint inside, outside;
    };
    // The square covers 40..60 about a centre of 50. Moved 30 right it covers 70..90; doubled
    // about the centre it covers 30..70, holding (68, 68) but not (75, 75); turned 45 degrees its
    // corners lie 14.1 points out along the axes, holding (50, 61) at 11, while its edges lie 10
    // points out along the diagonals, and (58, 58) is 8 x 1.41 ≈ 11.3 out, so white.
    const Case cases[] = {
        {"identity", CGAffineTransformIdentity, {50, 50}, {65, 50}},
        {"translation", CGAffineTransformMakeTranslation(30, 0), {80, 50}, {50, 50}},
        {"scale", CGAffineTransformMakeScale(2, 2), {68, 68}, {75, 75}},
        // A 20-point square turned 45 degrees reaches 14 points along the axes, not into its corners.
        {"rotation", CGAffineTransformMakeRotation(M_PI / 4), {50, 61}, {58, 58}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root = box(CGRectMake(0, 0, 100, 100), UIColor::whiteColor());
        auto v = box(CGRectMake(40, 40, 20, 20), UIColor::greenColor());
        v->setTransform(c.transform);
        root->addSubview(v);
        auto image = draw();
        EXPECT_TRUE(near(px(image, int(c.inside.x), int(c.inside.y)), kGreen));
        EXPECT_TRUE(near(px(image, int(c.outside.x), int(c.outside.y)), kWhite));
    }
}

TEST_F(ViewRendererTest, ThreeDimensionalTransformIsDrawnByItsAffinePart) {
    auto v = box(CGRectMake(20, 40, 60, 20), UIColor::greenColor());
    CATransform3D t = CATransform3DIdentity;
    t.m34 = -1.0 / 500;
    t = CATransform3DRotate(t, M_PI / 3, 0, 1, 0);  // cos 60 = 0.5: half as wide
    v->layer()->setTransform(t);
    root->addSubview(v);
    auto image = draw();
    // Turned 60 degrees about y, the affine part scales the width by cos 60, so 60 points become
    // 30 about the centre x of 50: 35..65, holding 38 and 50 but not 25 or 75.
    EXPECT_TRUE(near(px(image, 50, 50), kGreen));
    EXPECT_TRUE(near(px(image, 38, 50), kGreen));
    EXPECT_TRUE(near(px(image, 25, 50), kWhite));
    EXPECT_TRUE(near(px(image, 75, 50), kWhite));
    // Turned edge-on it collapses to nothing rather than failing the drawing.
    v->layer()->setTransform(CATransform3DMakeRotation(M_PI / 2, 0, 1, 0));
    EXPECT_TRUE(near(px(draw(), 50, 50), kWhite));
}

TEST_F(ViewRendererTest, CornerRadiusBorderAndShadow) {
    auto v = box(CGRectMake(20, 20, 40, 40), UIColor::redColor());
    v->layer()->setCornerRadius(20);
    v->layer()->setBorderWidth(4);
    v->layer()->setBorderColor(UIColor::blueColor());
    root->addSubview(v);
    auto shadowed = box(CGRectMake(70, 10, 20, 20), UIColor::greenColor());
    shadowed->layer()->setShadowOpacity(1);
    shadowed->layer()->setShadowRadius(0);
    shadowed->layer()->setShadowOffset({0, 10});
    root->addSubview(shadowed);
    auto image = draw();
    // A radius of 20 on a 40-point square rounds it to a circle, so (21, 21) near its corner is
    // outside; the 4-point border covers 2 in from the left edge and 3 up from the bottom edge at
    // 60, but not 8 up at 52.
    EXPECT_TRUE(near(px(image, 21, 21), kWhite));  // the rounded corner is cut away
    EXPECT_TRUE(near(px(image, 40, 40), kRed));
    EXPECT_TRUE(near(px(image, 22, 40), kBlue));  // the border runs along the edge
    EXPECT_TRUE(near(px(image, 40, 57), kBlue));
    EXPECT_TRUE(near(px(image, 40, 52), kRed));
    // No shadow colour is set and the shadow comes out black, offset 10 down with no blur: 70..90
    // across, 20..40 down; (80, 35) is under it and below the square's 10..30, and (80, 45) is
    // past it.
    EXPECT_TRUE(near(px(image, 80, 35), {0, 0, 0, 255}));  // the shadow below the green square
    EXPECT_TRUE(near(px(image, 80, 20), kGreen));
    EXPECT_TRUE(near(px(image, 80, 45), kWhite));
    // A shadow path casts the shadow from its own shape, without the corners.
    shadowed->layer()->setCornerRadius(10);
    shadowed->layer()->setShadowPath(CGPathCreateWithRect(CGRectMake(0, 0, 10, 20), nullptr));
    image = draw();
    // The path is 10 x 20 in the layer, moved 10 down: 70..80 across and 20..40 down in the root.
    // (71, 39) lies in its square corner, outside the rounded layer, and (85, 35) lies past its
    // width.
    EXPECT_TRUE(near(px(image, 71, 39), {0, 0, 0, 255}));  // a square corner where the layer is rounded
    EXPECT_TRUE(near(px(image, 85, 35), kWhite));          // nothing beyond the path's width
}

TEST_F(ViewRendererTest, ScrollViewShowsItsContentAtTheOffsetAndClipsIt) {
    auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 100, 50));
    scroll->setContentSize({100, 300});
    scroll->addSubview(box(CGRectMake(0, 0, 100, 150), UIColor::redColor()));
    scroll->addSubview(box(CGRectMake(0, 150, 100, 150), UIColor::greenColor()));
    root->addSubview(scroll);
    auto image = draw();
    EXPECT_TRUE(near(px(image, 50, 25), kRed));
    EXPECT_TRUE(near(px(image, 50, 75), kWhite));  // content below the scroll view is clipped
    // An offset of 140 shows content 140..190: the red view's last 10 points at the top, then
    // green from 150 on; the root's rows from 50 down stay white however far the content reaches.
    scroll->setContentOffset({0, 140});
    image = draw();
    EXPECT_TRUE(near(px(image, 50, 5), kRed));
    EXPECT_TRUE(near(px(image, 50, 15), kGreen));
    EXPECT_TRUE(near(px(image, 50, 75), kWhite));
}

TEST_F(ViewRendererTest, ImagesFollowTheContentMode) {
    auto red = columns({kRed, kRed}, 2);
    struct Case {
        UIViewContentMode mode;
        Pixel left, middle;
    };
    const Case cases[] = {
        {UIViewContentModeScaleToFill, kRed, kRed},
        {UIViewContentModeScaleAspectFit, kWhite, kRed},  // 20 x 20 in the middle of 60 x 20
        {UIViewContentModeCenter, kWhite, kRed},          // 2 x 2 in the middle
        {UIViewContentModeLeft, kRed, kWhite},
    };
    // The 2 x 2 red image in a 60 x 20 view: aspect fit scales it to 20 x 20 at 20..40 across;
    // center leaves it 2 x 2 at 29..31 across and 9..11 down; left puts it at 0..2 across and
    // 9..11 down, so (0, 10) is red only for fill and left.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        root = box(CGRectMake(0, 0, 100, 100), UIColor::whiteColor());
        auto iv = std::make_shared<UIImageView>(CGRectMake(0, 0, 60, 20));
        iv->setImage(red);
        iv->setContentMode(c.mode);
        root->addSubview(iv);
        auto image = draw();
        EXPECT_TRUE(near(px(image, 0, 10), c.left));
        EXPECT_TRUE(near(px(image, 30, 10), c.middle));
    }
}

TEST_F(ViewRendererTest, TemplateImagesTakeTheTintColour) {
    auto iv = std::make_shared<UIImageView>(CGRectMake(0, 0, 20, 20));
    // Template mode keeps only the image's alpha: the opaque red column takes the tint and the
    // clear column stays clear, each stretched to 10 points of the 20-point view.
    iv->setImage(columns({kRed, kClear}, 2)->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate));
    iv->setTintColor(UIColor::blueColor());
    root->addSubview(iv);
    auto image = draw();
    EXPECT_TRUE(near(px(image, 3, 10), kBlue));    // the opaque half, in the tint
    EXPECT_TRUE(near(px(image, 17, 10), kWhite));  // the transparent half stays see-through
}

TEST_F(ViewRendererTest, CapInsetsKeepTheCapsAndStretchTheMiddle) {
    auto strip = columns({kRed, kGreen, kBlue});
    // Each of the three keeps a 1-pixel cap at each side; for stretchableImageWithLeftCapWidth the
    // right cap is the width minus the left cap minus 1, here 1. The single green middle pixel,
    // stretched or tiled, fills 1..39, so 20 is green in every mode, and 50 lies past the 40-point
    // view.
    for (auto image : {strip->stretchableImageWithLeftCapWidth(1, 0),
                       strip->resizableImageWithCapInsets(UIEdgeInsetsMake(0, 1, 0, 1), UIImageResizingModeStretch),
                       strip->resizableImageWithCapInsets(UIEdgeInsetsMake(0, 1, 0, 1), UIImageResizingModeTile)}) {
        root = box(CGRectMake(0, 0, 100, 100), UIColor::whiteColor());
        auto iv = std::make_shared<UIImageView>(CGRectMake(0, 0, 40, 10));
        iv->setImage(image);
        iv->setContentMode(UIViewContentModeCenter);  // a stretchable image fills its view anyway
        root->addSubview(iv);
        auto drawn = draw();
        EXPECT_TRUE(near(px(drawn, 0, 5), kRed));
        EXPECT_TRUE(near(px(drawn, 20, 5), kGreen));
        EXPECT_TRUE(near(px(drawn, 39, 5), kBlue));
        EXPECT_TRUE(near(px(drawn, 50, 5), kWhite));
    }
}

TEST_F(ViewRendererTest, LabelTextIsDrawnWhereItsAlignmentPutsIt) {
    struct Case {
        NSTextAlignment alignment;
        bool left, right;
    };
    for (auto c : {Case{NSTextAlignmentLeft, true, false}, Case{NSTextAlignmentRight, false, true},
                   Case{NSTextAlignmentCenter, false, false}}) {
        SCOPED_TRACE(c.alignment);
        root = box(CGRectMake(0, 0, 200, 40), UIColor::whiteColor());
        auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 200, 40));
        label->setText("WWW");
        label->setFont(UIFont::systemFontOfSize(20));
        label->setTextAlignment(c.alignment);
        root->addSubview(label);
        auto image = draw();
        // Left-aligned text leaves the right 50 columns empty and right-aligned text the left
        // ones, while centred text reaches neither band; more than 20 dark pixels in a band counts
        // as text there.
        EXPECT_EQ(darkPixels(image, 0, 50, 0, 40) > 20, c.left);
        EXPECT_EQ(darkPixels(image, 150, 200, 0, 40) > 20, c.right);
        EXPECT_GT(darkPixels(image, 0, 200, 0, 40), 40);
        // The text sits in the middle of the label's height.
        EXPECT_EQ(darkPixels(image, 0, 200, 0, 8), 0);
        EXPECT_EQ(darkPixels(image, 0, 200, 32, 40), 0);
    }
}

// A label draws its glyphs whole, as UIKit's labels do: an accent above a
// capital shows over a frame as tall as the capital, unless the label or an
// ancestor clips to its bounds.
TEST_F(ViewRendererTest, LabelGlyphsReachingPastTheFrameAreDrawnWhole) {
    struct Case {
        const char* name;
        bool labelClips, parentClips;
        bool accentShows;
    };
    for (const auto& c : {Case{"no clipping", false, false, true}, Case{"the label clips", true, false, false},
                          Case{"the parent clips", false, true, false}}) {
        SCOPED_TRACE(c.name);
        root = box(CGRectMake(0, 0, 100, 100), UIColor::whiteColor());
        auto parent = std::make_shared<UIView>(CGRectMake(0, 40, 100, 20));
        parent->setClipsToBounds(c.parentClips);
        root->addSubview(parent);
        const UIFont font = UIFont::systemFontOfSize(30);
        // As tall as the capital: the accent rises above the frame.
        auto label = std::make_shared<UILabel>(CGRectMake(10, 0, 80, 20));
        label->setFont(font);
        label->setText("\xC3\x89\xC3\x89");
        label->setClipsToBounds(c.labelClips);
        parent->addSubview(label);
        auto image = draw();
        // The label lies at 40..60 down in the root, its parent's 40 plus its own 0, and its
        // letters must put more than 30 dark pixels there.
        EXPECT_GT(darkPixels(image, 10, 90, 40, 60), 30);  // the letters themselves
        // Rows 20..40 lie just above the label's frame; more than 3 dark pixels there means the
        // tops of the glyphs were drawn, and a clip at the label or at its parent cuts them off.
        EXPECT_EQ(darkPixels(image, 10, 90, 20, 40) > 3, c.accentShows);
        // Nothing is drawn beside the text's lines.
        EXPECT_EQ(darkPixels(image, 0, 100, 0, 15), 0);
    }
}

// Bar style and tint apply to toolbars as to navigation bars: a black bar
// draws dark, its buttons take the bar's tint or their item's own, and a
// Done item's title is bold.
TEST_F(ViewRendererTest, ToolbarsTakeTheirBarStyleAndTint) {
    struct Case {
        const char* name;
        UIBarStyle style;
        std::optional<UIColor> barTint, itemTint;
        UIBarButtonItemStyle itemStyle;
        bool dark;
        Pixel title;
    };
    // colorWithRed(0.9, 0.7, 0) gives 229.5 and 178.5, shown as 230 and 179, and green's 0.8 gives
    // 204; the tolerance of 12 in the check covers rounding and smoothing.
    const UIColor yellow = UIColor::colorWithRed(0.9, 0.7, 0, 1);
    const UIColor green = UIColor::colorWithRed(0, 0.8, 0, 1);
    // The title colour expected when neither the bar nor the item sets a tint.
    const Pixel blue{0, 122, 255, 255};
    for (const auto& c :
         {Case{"default", UIBarStyleDefault, std::nullopt, std::nullopt, UIBarButtonItemStylePlain, false, blue},
          Case{"black with an item tint",
               UIBarStyleBlack,
               std::nullopt,
               yellow,
               UIBarButtonItemStyleDone,
               true,
               {230, 179, 0, 255}},
          Case{"black with a bar tint",
               UIBarStyleBlack,
               green,
               std::nullopt,
               UIBarButtonItemStylePlain,
               true,
               {0, 204, 0, 255}}}) {
        SCOPED_TRACE(c.name);
        root = box(CGRectMake(0, 0, 200, 44), UIColor::whiteColor());
        auto bar = std::make_shared<UIToolbar>(CGRectMake(0, 0, 200, 44));
        bar->setBarStyle(c.style);
        if (c.barTint) bar->setTintColor(*c.barTint);
        auto done = std::make_shared<UIBarButtonItem>(std::string("Done"), c.itemStyle, nullptr, nullptr);
        if (c.itemTint) done->setTintColor(c.itemTint);
        bar->setItems({std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemFlexibleSpace, nullptr, nullptr), done});
        root->addSubview(bar);
        // The bar builds a view for each item; for the titled item it must be a UIButton, whose
        // title font shows the item's style.
        auto button = std::dynamic_pointer_cast<UIButton>(done->barView());
        ASSERT_TRUE(button);
        EXPECT_EQ(button->titleLabel()->font().fontName(), c.itemStyle == UIBarButtonItemStyleDone
                                                               ? UIFont::boldSystemFontOfSize(17).fontName()
                                                               : UIFont::systemFontOfSize(17).fontName());
        auto image = draw();
        // (5, 22) lies left of the items in the bar's middle row, so it shows the bar's own
        // ground: red below 60 for a black bar, above 200 for the default one.
        const Pixel ground = px(image, 5, 22);
        EXPECT_EQ(ground.r < 60, c.dark);
        EXPECT_EQ(ground.r > 200, !c.dark);
        // The title's strongest pixel has the tint's colour.
        Pixel strongest = ground;
        int best = -1;
        // The flexible space pushes Done into the right half, so only x 100..199 is searched; the
        // pixel with the largest sum of channel differences from the ground is taken as the
        // title's full colour.
        for (int y = 0; y < 44; ++y)
            for (int x = 100; x < 200; ++x) {
                const auto p = px(image, x, y);
                const int distance = std::abs(p.r - ground.r) + std::abs(p.g - ground.g) + std::abs(p.b - ground.b);
                if (distance > best) best = distance, strongest = p;
            }
        EXPECT_TRUE(near(strongest, c.title, 12));
    }
}

TEST_F(ViewRendererTest, LabelShadowAndColourAreDrawn) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 100, 40));
    label->setText("IIII");
    label->setFont(UIFont::boldSystemFontOfSize(30));
    label->setTextColor(UIColor::redColor());
    label->setShadowColor(UIColor::blueColor());
    label->setShadowOffset({0, 3});
    root->addSubview(label);
    auto image = draw();
    // Only strongly red and strongly blue pixels are counted; the blue shadow sits 3 points lower,
    // so it shows where the red strokes do not cover it.
    int red = 0, blue = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) {
            auto p = px(image, x, y);
            if (p.r > 200 && p.g < 60 && p.b < 60) ++red;
            if (p.b > 200 && p.r < 60 && p.g < 60) ++blue;
        }
    EXPECT_GT(red, 30);
    EXPECT_GT(blue, 5);  // the shadow shows below the text
}

TEST_F(ViewRendererTest, ButtonTitleAndBackgroundFollowTheState) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(0, 0, 100, 40));
    button->setBackgroundImage(columns({kGreen}), UIControlStateNormal);
    button->setBackgroundImage(columns({kBlue}), UIControlStateHighlighted);
    button->setTitle("OK", UIControlStateNormal);
    button->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
    root->addSubview(button);
    auto image = draw();
    EXPECT_TRUE(near(px(image, 2, 2), kGreen));
    // The green background has green 255 and the black title 0, so green below 100 picks out title
    // pixels; more than 20 of them show the title was drawn.
    int dark = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            if (px(image, x, y).g < 100) ++dark;
    EXPECT_GT(dark, 20);
    button->setHighlighted(true);
    // Highlighting switches to the background image set for that state, its one blue pixel
    // stretched over the button.
    EXPECT_TRUE(near(px(draw(), 2, 2), kBlue));
}

TEST_F(ViewRendererTest, PressedAndDisabledButtonsLookIt) {
    auto system = UIButton::buttonWithType(UIButtonTypeSystem);
    system->setFrame(CGRectMake(0, 0, 40, 40));
    system->setBackgroundColor(UIColor::greenColor());
    auto custom = UIButton::buttonWithType(UIButtonTypeCustom);
    custom->setFrame(CGRectMake(50, 0, 40, 40));
    custom->setImage(columns(std::vector<Pixel>(10, kRed), 10), UIControlStateNormal);  // laid out in the middle
    root->addSubview(system);
    root->addSubview(custom);
    auto image = draw();
    EXPECT_TRUE(near(px(image, 20, 20), kGreen));
    // The 10 x 10 image is centred in the 40-point button at 50..90: 65..75 across and 15..25
    // down, which holds (70, 20).
    EXPECT_TRUE(near(px(image, 70, 20), kRed));
    system->setHighlighted(true);
    custom->setHighlighted(true);
    image = draw();
    // Over white, green at 0.2 opacity gives 255 x 0.8 = 204 in red and blue; red darkened to two
    // thirds gives 255 x 2 / 3 = 170, within the tolerance of 171.
    EXPECT_TRUE(near(px(image, 20, 20), {204, 255, 204, 255}));  // faded to a fifth
    EXPECT_TRUE(near(px(image, 70, 20), {171, 0, 0, 255}));      // darkened by a third
    custom->setHighlighted(false);
    custom->setEnabled(false);
    // Disabled, the image shows as red at 0.6 opacity over white: 255 x 0.4 = 102 in green and
    // blue. Clearing the highlight first keeps the two looks from mixing.
    EXPECT_TRUE(near(px(draw(), 70, 20), {255, 102, 102, 255}));  // paled
}

TEST_F(ViewRendererTest, BackgroundFiltersAreDrawnAsTheirTint) {
    auto under = box(CGRectMake(0, 0, 100, 100), UIColor::redColor());
    root->addSubview(under);
    auto bar = std::make_shared<UIView>(CGRectMake(0, 0, 100, 44));
    auto matrix = std::make_shared<CAFilter>("colorMatrix");
    // The 20 values form 4 rows of 5: each colour channel becomes c times itself plus t, and alpha
    // stays. For red, 0.08 x 255 + 0.8924 x 255 ≈ 248 in red and 0.8924 x 255 ≈ 228 in green and
    // blue.
    const float c = 0.08f, t = 0.8924f;
    matrix->setValue(std::vector<float>{c, 0, 0, 0, t, 0, c, 0, 0, t, 0, 0, c, 0, t, 0, 0, 0, 1, 0},
                     "inputColorMatrix");
    bar->layer()->setBackgroundFilters({std::make_shared<CAFilter>("gaussianBlur"), matrix});
    root->addSubview(bar);
    auto image = draw();
    EXPECT_TRUE(near(px(image, 50, 20), {248, 228, 228, 255}));  // c x red + t
    // Below the 44-point bar the red view shows unchanged.
    EXPECT_TRUE(near(px(image, 50, 70), kRed));
    // The identity matrix lays no veil.
    matrix->setValue(std::vector<float>{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0},
                     "inputColorMatrix");
    EXPECT_TRUE(near(px(draw(), 50, 20), kRed));
}

TEST_F(ViewRendererTest, SnapshotViewsShowThePictureOfTheView) {
    root->addSubview(box(CGRectMake(50, 50, 50, 50), UIColor::redColor()));
    auto snap = snapshotViewAfterScreenUpdates(*root, true);
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->bounds(), CGRectMake(0, 0, 100, 100));
    ASSERT_TRUE(snap->layer()->contents());
    EXPECT_EQ(snap->layer()->contents()->size(), CGSizeMake(100, 100));
    // The contents are 100 x 100 points but 200 pixels wide, the main screen's scale being 2, as
    // the default renderView in the first test also shows.
    EXPECT_EQ(snap->layer()->contents()->CGImage()->width(), 200u);  // at the screen's scale
    // Changing the original afterwards leaves the snapshot as it was.
    root->setBackgroundColor(UIColor::blueColor());
    auto again = ViewRenderer::renderView(*snap, 1);
    // The snapshot keeps the white it was taken with, though the root has turned blue since.
    EXPECT_TRUE(near(px(again, 10, 10), kWhite));
    EXPECT_TRUE(near(px(again, 90, 90), kRed));

    // Taken after the change, the part from (40, 40) shows the blue root at its (5, 5), which is
    // root (45, 45), and the red box at its (15, 15), which is root (55, 55).
    auto part = resizableSnapshotViewFromRect(*root, CGRectMake(40, 40, 20, 20), true, UIEdgeInsetsZero);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->bounds().size, CGSizeMake(20, 20));
    auto drawn = ViewRenderer::renderView(*part, 1);
    EXPECT_TRUE(near(px(drawn, 5, 5), kBlue));
    EXPECT_TRUE(near(px(drawn, 15, 15), kRed));
    // A zero rect gives no snapshot view at all.
    EXPECT_FALSE(resizableSnapshotViewFromRect(*root, CGRectZero, true, UIEdgeInsetsZero));
}

class TextPainterTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        fixedMetrics(0.5);  // 10-point font: 5 points a character, the ellipsis too
    }
    UIFont font = UIFont::systemFontOfSize(10);
};

TEST_F(TextPainterTest, ABoxMeasuredForSomeLinesHoldsThemWhateverTheLeading) {
    FontMetrics::setShared(std::make_shared<FixedFontMetrics>(0.5, 0.8, -0.2, 0.3));
    const std::string text = "aaaa bbbb cccc";
    NSAttributes a;
    a.font = font;
    for (CGFloat width : {50.0, 25.0}) {
        SCOPED_TRACE(width);
        // The height boundingRectWithSize reports at each width is handed back as the box: at 50
        // points ten characters fit, so "aaaa bbbb" at 45 points and then "cccc" make 2 lines; at
        // 25 points each word alone fits, making 3.
        CGSize box = boundingRectWithSize(text, {width, 9999}, NSStringDrawingUsesLineFragmentOrigin, a).size;
        auto lines = detail::linesForBox(text, font, {width, box.height}, 0, NSLineBreakByTruncatingTail);
        EXPECT_EQ(lines.size(), width == 50 ? 2u : 3u);
        // The last line carries no truncation mark, since all of the text fit.
        EXPECT_EQ(lines.back().find("\xE2\x80\xA6"), std::string::npos);
        // A point less loses the last line.
        EXPECT_EQ(detail::linesForBox(text, font, {width, box.height - 1}, 0, NSLineBreakByTruncatingTail).size(),
                  lines.size() - 1);
    }
}

TEST_F(TextPainterTest, TruncationModesCutTheirEnd) {
    const std::string text = "Hello wonderful world";
    struct Case {
        NSLineBreakMode mode;
        std::string expected;
    };
    // At 5 points a character, 50 points hold 10, and the ellipsis takes one of them: tail keeps
    // the first 9 characters, head the last 9, and middle 5 in front and 4 behind; clipping and
    // word wrapping return the text unchanged.
    for (const auto& c : {Case{NSLineBreakByTruncatingTail, "Hello won\xE2\x80\xA6"},
                          Case{NSLineBreakByTruncatingHead,
                               "\xE2\x80\xA6"
                               "ful world"},
                          Case{NSLineBreakByTruncatingMiddle, "Hello\xE2\x80\xA6orld"},
                          Case{NSLineBreakByClipping, text}, Case{NSLineBreakByWordWrapping, text}}) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(detail::truncateLine(text, font, 50, c.mode), c.expected);
        // A one-line box 12 points high cuts the line the same way.
        EXPECT_EQ(detail::linesForBox(text, font, {50, 12}, 1, c.mode), std::vector<std::string>{c.expected});
    }
    // "short" is 25 points, so it fits 50 unchanged.
    EXPECT_EQ(detail::truncateLine("short", font, 50, NSLineBreakByTruncatingTail), "short");
    // A width of 3 cannot hold even the 5-point ellipsis, so nothing is left.
    EXPECT_EQ(detail::truncateLine("short", font, 3, NSLineBreakByTruncatingTail), "");
}

TEST_F(TextPainterTest, LinesWrapUpToTheLimitAndTheLastOneShowsTheRest) {
    const std::string text = "aaaa bbbb cccc dddd eeee";
    // Each line holds 10 characters, so two 4-letter words and a space (45 points) fit and a third
    // word does not.
    EXPECT_EQ(detail::linesForBox(text, font, {50, 100}, 0, NSLineBreakByTruncatingTail),
              (std::vector<std::string>{"aaaa bbbb", "cccc dddd", "eeee"}));
    // With a limit of 2 the last line shows the rest cut short: "cccc dddd" plus the ellipsis is
    // exactly 50 points; word wrapping only drops what does not fit.
    EXPECT_EQ(detail::linesForBox(text, font, {50, 100}, 2, NSLineBreakByTruncatingTail),
              (std::vector<std::string>{"aaaa bbbb", "cccc dddd\xE2\x80\xA6"}));
    EXPECT_EQ(detail::linesForBox(text, font, {50, 100}, 2, NSLineBreakByWordWrapping),
              (std::vector<std::string>{"aaaa bbbb", "cccc dddd"}));
    // Unlimited lines stop at what the height holds (10 points a line here).
    EXPECT_EQ(detail::linesForBox(text, font, {50, 10}, 0, NSLineBreakByTruncatingTail),
              (std::vector<std::string>{"aaaa bbbb\xE2\x80\xA6"}));
    // One line of a text with several: the first, marked as cut.
    EXPECT_EQ(detail::linesForBox("ab\ncd", font, {50, 10}, 1, NSLineBreakByTruncatingTail),
              (std::vector<std::string>{"ab\xE2\x80\xA6"}));
    // Empty text gives no lines at all, not one empty line.
    EXPECT_TRUE(detail::linesForBox("", font, {50, 10}, 0, NSLineBreakByTruncatingTail).empty());
}
