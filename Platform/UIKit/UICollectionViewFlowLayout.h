#pragma once
// The flow layout: items in lines (rows when scrolling vertically, columns
// when horizontally) with the item size, spacings and section insets, a
// header before and a footer after each section. Full lines spread their
// items evenly across the width; the last line of a section starts at the
// left with the spacing it would have if full of items like its last (in a
// grid of equal items it stands in the columns above); a line's items are
// centred on the line.
// The delegate of the collection view may answer per item and per section
// (UICollectionViewDelegateFlowLayout). Answers are fresh copies.
// Lines are found once per change of data, settings or size; the elements
// in a rect are found by binary search among them, so a scroll step costs
// what is on screen. A bounds change that only moves the view keeps them.
#include <optional>
#include <vector>

#include "UICollectionViewLayout.h"

class UICollectionViewDelegateFlowLayout;

enum UICollectionViewScrollDirection : int {
    UICollectionViewScrollDirectionVertical = 0,
    UICollectionViewScrollDirectionHorizontal = 1,
};

class UICollectionViewFlowLayout : public UICollectionViewLayout {
public:
    CGSize itemSize() const { return _itemSize; }
    void setItemSize(CGSize s) {
        _itemSize = s;
        invalidateLayout();
    }
    CGFloat minimumLineSpacing() const { return _lineSpacing; }
    void setMinimumLineSpacing(CGFloat s) {
        _lineSpacing = s;
        invalidateLayout();
    }
    CGFloat minimumInteritemSpacing() const { return _interitemSpacing; }
    void setMinimumInteritemSpacing(CGFloat s) {
        _interitemSpacing = s;
        invalidateLayout();
    }
    UIEdgeInsets sectionInset() const { return _sectionInset; }
    void setSectionInset(UIEdgeInsets i) {
        _sectionInset = i;
        invalidateLayout();
    }
    CGSize headerReferenceSize() const { return _headerSize; }
    void setHeaderReferenceSize(CGSize s) {
        _headerSize = s;
        invalidateLayout();
    }
    CGSize footerReferenceSize() const { return _footerSize; }
    void setFooterReferenceSize(CGSize s) {
        _footerSize = s;
        invalidateLayout();
    }
    UICollectionViewScrollDirection scrollDirection() const { return _direction; }
    void setScrollDirection(UICollectionViewScrollDirection d) {
        _direction = d;
        invalidateLayout();
    }

    void prepareLayout() override;
    CGSize collectionViewContentSize() const override { return _contentSize; }
    std::vector<UICollectionViewLayoutAttributesPtr> layoutAttributesForElementsInRect(CGRect rect) const override;
    UICollectionViewLayoutAttributesPtr layoutAttributesForItemAtIndexPath(const NSIndexPath& ip) const override;
    UICollectionViewLayoutAttributesPtr layoutAttributesForSupplementaryViewOfKind(
        std::string_view kind, const NSIndexPath& ip) const override;

private:
    // One line of items; u runs along the line, v across lines.
    struct Line {
        long first = 0;              // the line's first item
        CGFloat v = 0, depth = 0;    // where the line starts and its extent across
        CGFloat u = 0, spacing = 0;  // the first item's start and the space after each item
    };
    struct SectionLayout {
        long items = 0;
        bool sizedByDelegate = false;  // some item's size came from the delegate
        CGFloat start = 0, end = 0;    // the section's extent across lines, header to footer
        std::optional<CGRect> header, footer;
        std::vector<Line> lines;
    };
    // The delegate's size for the item when `flow` is given and answers, else the item size.
    CGSize sizeOfItem(const NSIndexPath& ip, UICollectionViewDelegateFlowLayout* flow) const;
    CGRect frameOf(CGFloat u, CGFloat v, CGFloat du, CGFloat dv) const;
    // The space after each item of a section's last line (sizes: its items').
    CGFloat lastLineSpacing(const std::vector<CGSize>& sizes, CGFloat available, CGFloat interSpacing) const;
    // Calls `each(item, frame)` for the items of a line, in order, until it answers false.
    template <typename Each>
    void forEachItemOfLine(long section, std::size_t line, UICollectionViewDelegateFlowLayout* flow,
                           const Each& each) const;

    CGSize _itemSize{50, 50};
    CGFloat _lineSpacing = 10, _interitemSpacing = 10;
    UIEdgeInsets _sectionInset;
    CGSize _headerSize, _footerSize;
    UICollectionViewScrollDirection _direction = UICollectionViewScrollDirectionVertical;
    std::vector<SectionLayout> _sections;
    CGSize _contentSize;
    CGSize _preparedForSize{-1, -1};
};
