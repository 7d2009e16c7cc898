/*
 * Checks how StackedHeaderFlowLayout pins section headers in a vertical or horizontal
 * UICollectionView whose sizes make every position a round number. Each test builds a fresh
 * layout, data source and view through build(). answer() then moves the content offset, reruns
 * prepareLayout and reads the attributes for a rect, and header() picks one section's header from
 * them. In the cases with items, a header's top is the offset clamped between its first item's top
 * minus the header height and its last item's bottom minus the header height. Pinned headers get
 * zIndex 1024.
 */
#include <gtest/gtest.h>

#include "External/FlowLayout/StackedHeaderFlowLayout.h"
#include "Plovix/Views/KitTest.h"
#include "UIKit/UICollectionView.h"

namespace {

// Data source that answers section and item counts from the vector it was built with and dequeues
// cells registered under "cell".
class Counts : public UICollectionViewDataSource {
public:
    explicit Counts(std::vector<long> counts) : _counts(std::move(counts)) {}
    long numberOfSectionsInCollectionView(UICollectionView&) override { return static_cast<long>(_counts.size()); }
    long collectionViewNumberOfItemsInSection(UICollectionView&, long s) override {
        return _counts[static_cast<std::size_t>(s)];
    }
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView& cv,
                                                                               const NSIndexPath& ip) override {
        return cv.dequeueReusableCellWithReuseIdentifier("cell", ip);
    }

private:
    std::vector<long> _counts;
};

class StackedHeaderFlowLayoutTest : public KitTest {
protected:
    // One item per line, 100 high; each section: a 40-point header, 60
    // points of inset, then its items (section 0's items span 100 ... 100 + 100 n).
    void build(std::vector<long> counts, CGSize viewSize = CGSizeMake(320, 20), bool horizontal = false) {
        layout = std::make_shared<StackedHeaderFlowLayout>();
        if (horizontal) {
            layout->setScrollDirection(UICollectionViewScrollDirectionHorizontal);
            layout->setItemSize(CGSizeMake(100, 300));
            layout->setHeaderReferenceSize(CGSizeMake(40, 320));
            layout->setSectionInset(UIEdgeInsetsMake(0, 60, 0, 0));
        } else {
            layout->setItemSize(CGSizeMake(300, 100));
            layout->setHeaderReferenceSize(CGSizeMake(320, 40));
            layout->setSectionInset(UIEdgeInsetsMake(60, 0, 0, 0));
        }
        layout->setMinimumLineSpacing(0);
        data = std::make_shared<Counts>(std::move(counts));
        view = std::make_shared<UICollectionView>(CGRectMake(0, 0, viewSize.width, viewSize.height), layout);
        view->registerClass<UICollectionViewCell>("cell");
        view->setDataSource(data);
        view->layoutIfNeeded();
    }

    // The layout's answer with the offset at `offset`.
    std::vector<UICollectionViewLayoutAttributesPtr> answer(CGPoint offset, CGRect rect) {
        view->setContentOffset(offset);
        // prepareLayout is called directly so the answer reflects the new offset without waiting
        // for a layout pass.
        layout->prepareLayout();
        return layout->layoutAttributesForElementsInRect(rect);
    }

    // Returns the first header attribute for the section, or null when the answer holds none.
    static UICollectionViewLayoutAttributesPtr header(const std::vector<UICollectionViewLayoutAttributesPtr>& all,
                                                      long section) {
        for (auto& a : all)
            if (a->representedElementKind() == std::string(UICollectionElementKindSectionHeader) &&
                a->indexPath().section == section)
                return a;
        return nullptr;
    }

    std::shared_ptr<StackedHeaderFlowLayout> layout;
    std::shared_ptr<Counts> data;
    std::shared_ptr<UICollectionView> view;
};

// Five items span 100 to 600. Offset 0 leaves the header resting at 100 - 40 = 60, offset 300 pins
// it to the top edge, and offset 580 is capped at 600 - 40 = 560 as the last item pushes it out.
TEST_F(StackedHeaderFlowLayoutTest, HeaderRestsSticksAndIsPushedOut) {
    build({5});
    struct Case {
        CGFloat offset, top;
    };
    for (auto c : {Case{0, 60}, Case{300, 300}, Case{580, 560}}) {
        auto all = answer(CGPointMake(0, c.offset), CGRectMake(0, 0, 320, 600));
        auto h = header(all, 0);
        ASSERT_TRUE(h) << c.offset;
        EXPECT_DOUBLE_EQ(h->frame().origin.y, c.top) << c.offset;
        EXPECT_EQ(h->frame().size, CGSizeMake(320, 40));
        EXPECT_DOUBLE_EQ(h->frame().origin.x, 0);
        EXPECT_EQ(h->zIndex(), 1024);
    }
}

// The rect 300 to 320 holds only items, yet the answer gains section 0's header, pinned at the
// offset.
TEST_F(StackedHeaderFlowLayoutTest, HeaderOutsideTheRectIsAddedForItsVisibleCells) {
    build({5});
    auto all = answer(CGPointMake(0, 300), CGRectMake(0, 300, 320, 20));
    auto h = header(all, 0);
    ASSERT_TRUE(h);
    EXPECT_DOUBLE_EQ(h->frame().origin.y, 300);
    EXPECT_EQ(h->zIndex(), 1024);
}

TEST_F(StackedHeaderFlowLayoutTest, EachSectionsHeaderKeepsToItsOwnSection) {
    build({2, 3});  // section 1: header 300 ... 340, items 400 ... 700
    auto all = answer(CGPointMake(0, 250), CGRectMake(0, 0, 320, 700));
    EXPECT_DOUBLE_EQ(header(all, 0)->frame().origin.y, 250);  // 300 - 40 = 260 limit not reached
    // Section 1's header rests at its first item's top, 400 - 40, which lies below the offset.
    EXPECT_DOUBLE_EQ(header(all, 1)->frame().origin.y, 360);
    all = answer(CGPointMake(0, 280), CGRectMake(0, 0, 320, 700));
    EXPECT_DOUBLE_EQ(header(all, 0)->frame().origin.y, 260);  // pushed out by its last item
}

TEST_F(StackedHeaderFlowLayoutTest, SingleElementAnswerIsReturnedUnchanged) {
    build({5});
    // Only the header lies in the rect: nothing is pinned.
    auto all = answer(CGPointMake(0, 30), CGRectMake(0, 0, 320, 40));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_DOUBLE_EQ(all[0]->frame().origin.y, 0);
    // Left untouched: the natural y of 0 rather than 60, and the default zIndex.
    EXPECT_EQ(all[0]->zIndex(), 0);
}

// Mirrors the vertical case on x: the 60-point left inset puts the first item at 100, so the
// header rests at 60, pins at 300 and stops at 600 - 40 = 560, while y stays 0.
TEST_F(StackedHeaderFlowLayoutTest, HorizontalLayoutPinsToTheLeftEdge) {
    build({5}, CGSizeMake(20, 320), true);
    auto all = answer(CGPointMake(0, 0), CGRectMake(0, 0, 600, 320));
    EXPECT_DOUBLE_EQ(header(all, 0)->frame().origin.x, 60);
    all = answer(CGPointMake(300, 0), CGRectMake(0, 0, 600, 320));
    EXPECT_DOUBLE_EQ(header(all, 0)->frame().origin.x, 300);
    EXPECT_DOUBLE_EQ(header(all, 0)->frame().origin.y, 0);
    all = answer(CGPointMake(580, 0), CGRectMake(0, 0, 600, 320));
    EXPECT_DOUBLE_EQ(header(all, 0)->frame().origin.x, 560);
}

// shouldInvalidateLayoutForBoundsChange answers yes even for the current bounds, and moving the
// offset after a layout pass leaves the layout invalid.
TEST_F(StackedHeaderFlowLayoutTest, EveryBoundsChangeInvalidates) {
    build({5});
    EXPECT_TRUE(layout->shouldInvalidateLayoutForBoundsChange(CGRectMake(0, 10, 320, 20)));
    EXPECT_TRUE(layout->shouldInvalidateLayoutForBoundsChange(view->bounds()));
    view->layoutIfNeeded();
    view->setContentOffset(CGPointMake(0, 50));
    EXPECT_FALSE(layout->isValid());
}

// With a zero header size the answer holds only cells, and no null entries stand in for the
// missing headers.
TEST_F(StackedHeaderFlowLayoutTest, SectionsWithoutHeadersAreSkipped) {
    build({5});
    layout->setHeaderReferenceSize(CGSizeZero);
    auto all = answer(CGPointMake(0, 300), CGRectMake(0, 250, 320, 200));
    EXPECT_FALSE(all.empty());
    for (auto& a : all) {
        ASSERT_TRUE(a);
        EXPECT_EQ(a->representedElementCategory(), UICollectionElementCategoryCell);
    }
}

// Section 0 has no items, so its header stays at its natural 0 despite the offset of 20, while
// section 1's header rests at its first item, 200 - 40 = 160.
TEST_F(StackedHeaderFlowLayoutTest, EmptySectionIsNotPinned) {
    build({0, 3});  // section 0: header 0 ... 40, no items; section 1's header at 100
    auto all = answer(CGPointMake(0, 20), CGRectMake(0, 0, 320, 500));
    auto h = header(all, 0);
    ASSERT_TRUE(h);
    EXPECT_DOUBLE_EQ(h->frame().origin.y, 0);
    EXPECT_DOUBLE_EQ(header(all, 1)->frame().origin.y, 160);
}

}  // namespace
