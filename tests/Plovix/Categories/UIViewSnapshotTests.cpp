// UIView(Snapshot): pictures of a view taken after its pending layout.
#include "Categories/UIView+Snapshot.h"
#include "Support/PlovixTest.h"
#include "UIKit/CALayer.h"
#include "UIKit/Render/ViewRenderer.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIImage.h"

namespace {
// Moves its child to its right half when laid out.
class SplitView : public UIView {
public:
    using UIView::UIView;
    // Must be set before any layout, since layoutSubviews dereferences it.
    std::shared_ptr<UIView> child;
    void layoutSubviews() override {
        child->setFrame(CGRectMake(bounds().size.width / 2, 0, bounds().size.width / 2, bounds().size.height));
    }
};

// Renders at scale 1, so pixel coordinates equal points.
CGImage::Pixel pixelOf(UIView& view, int x, int y) {
    return ViewRenderer::renderView(view, 1)->pixelAt(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
}
}  // namespace

class UIViewSnapshotTest : public PlovixTest {
protected:
    void SetUp() override {
        PlovixTest::SetUp();
        UIDevice::configure(UIDeviceSettings::iPhone());
        // Before layout the red child sits at the top-left 10 × 10. Once laid out, it fills the
        // right half, x 20 to 40.
        view = std::make_shared<SplitView>(CGRectMake(5, 5, 40, 20));
        view->setBackgroundColor(UIColor::whiteColor());
        view->child = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
        view->child->setBackgroundColor(UIColor::redColor());
        view->addSubview(view->child);
    }
    std::shared_ptr<SplitView> view;
};

TEST_F(UIViewSnapshotTest, SnapshotShowsTheViewAfterItsPendingLayout) {
    view->setNeedsLayout();
    auto shot = snapshot(*view);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->frame(), CGRectMake(0, 0, 40, 20));
    ASSERT_TRUE(shot->layer()->contents());
    EXPECT_EQ(shot->layer()->contents()->CGImage()->width(), 80u);  // the screen's scale
    // Point (5, 15) is in the white left half. Point (30, 15) is red only if the pending layout
    // ran before the picture, because the unlaid child never reaches y 15.
    EXPECT_EQ(pixelOf(*shot, 5, 15), (CGImage::Pixel{255, 255, 255, 255}));
    EXPECT_EQ(pixelOf(*shot, 30, 15), (CGImage::Pixel{255, 0, 0, 255}));
}

TEST_F(UIViewSnapshotTest, SnapshotWithRectShowsThatPartOnly) {
    auto shot = snapshotWithRect(*view, CGRectMake(15, 0, 10, 20));
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->bounds().size, CGSizeMake(10, 20));
    EXPECT_EQ(shot->layer()->contents()->capInsets(), UIEdgeInsetsZero);
    // The rect starts at x 15, so pixel 2 is x 17 (white) and pixel 8 is x 23, inside the child
    // that starts at 20.
    EXPECT_EQ(pixelOf(*shot, 2, 10), (CGImage::Pixel{255, 255, 255, 255}));
    EXPECT_EQ(pixelOf(*shot, 8, 10), (CGImage::Pixel{255, 0, 0, 255}));
    // A rect of zero width gives no snapshot.
    EXPECT_FALSE(snapshotWithRect(*view, CGRectMake(0, 0, 0, 10)));
}
