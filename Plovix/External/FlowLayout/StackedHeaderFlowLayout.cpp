/*
 * Lays out a collection view as the flow layout does, then pins each section header. Headers of
 * shown sections that fall outside the rect are added. Each header's frame is clamped between the
 * scroll offset and its section's item extent. The layout is invalidated on every bounds change,
 * so the pinning follows scrolling.
 */
#include "StackedHeaderFlowLayout.h"

#include <algorithm>
#include <set>

#include "UIKit/UICollectionView.h"

namespace {
// True only for non-null attributes whose element kind is present and equals the given kind.
bool isKind(const UICollectionViewLayoutAttributesPtr& a, std::string_view kind) {
    return a && a->representedElementKind() && *a->representedElementKind() == kind;
}
}  // namespace

std::vector<UICollectionViewLayoutAttributesPtr> StackedHeaderFlowLayout::layoutAttributesForElementsInRect(
    CGRect rect) const {
    auto answer = UICollectionViewFlowLayout::layoutAttributesForElementsInRect(rect);
    UICollectionView* cv = collectionView();
    CGPoint offset = cv ? cv->contentOffset() : CGPointZero;

    // Every section that shows a cell gets its header, even one scrolled out of the rect.
    std::set<long> missing;
    for (const auto& a : answer)
        if (a && a->representedElementCategory() == UICollectionElementCategoryCell)
            missing.insert(a->indexPath().section);
    for (const auto& a : answer)
        if (isKind(a, UICollectionElementKindSectionHeader)) missing.erase(a->indexPath().section);
    for (long s : missing) {
        // A section without header attributes (no header size) has nothing to pin.
        if (auto header = layoutAttributesForSupplementaryViewOfKind(UICollectionElementKindSectionHeader,
                                                                     NSIndexPath::indexPathForItem(0, s)))
            answer.push_back(header);
    }

    // A lone element, or one element followed by a footer, is returned as laid out, with no
    // z-index set and no pinning.
    if (answer.size() == 1 || (answer.size() == 2 && isKind(answer[1], UICollectionElementKindSectionFooter)))
        return answer;

    bool vertical = scrollDirection() == UICollectionViewScrollDirectionVertical;
    for (auto& header : answer) {
        if (!isKind(header, UICollectionElementKindSectionHeader)) continue;
        long s = header->indexPath().section;
        long n = cv ? cv->numberOfItemsInSection(s) : 0;
        // The z-index is set before the empty-section check, so headers of empty sections are
        // still drawn above the items.
        header->setZIndex(kHeaderZIndex);
        // A section without items has no first or last item to pin against.
        if (n <= 0) continue;
        auto first = layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(0, s));
        auto last = layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(std::max(n - 1, 0L), s));
        if (!first || !last) continue;
        CGRect frame = header->frame();
        if (vertical) {
            CGFloat h = frame.size.height;
            // Example: a 40-high header, a first item starting at y 100 and a last item ending at
            // 500. Offset 0 gives 60, offset 300 gives 300, and offset 480 gives 460.
            frame.origin.y =
                std::min(std::max(offset.y, CGRectGetMinY(first->frame()) - h), CGRectGetMaxY(last->frame()) - h);
        } else {
            CGFloat w = frame.size.width;
            frame.origin.x =
                std::min(std::max(offset.x, CGRectGetMinX(first->frame()) - w), CGRectGetMaxX(last->frame()) - w);
        }
        header->setFrame(frame);
    }
    return answer;
}

// Scrolling changes the bounds, and invalidating every time recomputes the pinned frames at each
// new offset.
bool StackedHeaderFlowLayout::shouldInvalidateLayoutForBoundsChange(CGRect) const { return true; }
