#pragma once
// The flow layout: items in lines (rows when scrolling vertically, columns
// when horizontally) with the item size, spacings and section insets, a
// header before and a footer after each section. Full lines spread their
// items evenly across the width; the last line of a section keeps the
// minimum spacing from the left; a line's items are centred on the line.
// The delegate of the collection view may answer per item and per section
// (UICollectionViewDelegateFlowLayout). Answers are fresh copies.
#include <vector>

#include "UICollectionViewLayout.h"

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
    struct SectionLayout {
        UICollectionViewLayoutAttributesPtr header, footer;
        std::vector<UICollectionViewLayoutAttributesPtr> items;
    };
    CGSize _itemSize{50, 50};
    CGFloat _lineSpacing = 10, _interitemSpacing = 10;
    UIEdgeInsets _sectionInset;
    CGSize _headerSize, _footerSize;
    UICollectionViewScrollDirection _direction = UICollectionViewScrollDirectionVertical;
    std::vector<SectionLayout> _sections;
    CGSize _contentSize;
};
