/*
 * The two factories build these attributes. copy() gives a caller an object it may change without
 * touching the one a layout keeps. The centre and size setters each keep the other fixed.
 */
#pragma once
// Where a layout puts one element (a cell or a supplementary view): frame,
// z-index, alpha, hidden, transform. Objects: a layout may change the ones it
// answers in place.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "CATransform3D.h"
#include "Foundation/NSIndexPath.h"

// The flow layout matches kinds by comparing text, so a kind passed in must equal one of these
// exactly.
inline constexpr std::string_view UICollectionElementKindSectionHeader = "UICollectionElementKindSectionHeader";
inline constexpr std::string_view UICollectionElementKindSectionFooter = "UICollectionElementKindSectionFooter";

enum UICollectionElementCategory : int {
    UICollectionElementCategoryCell = 0,
    UICollectionElementCategorySupplementaryView = 1,
    UICollectionElementCategoryDecorationView = 2,
};

class UICollectionViewLayoutAttributes {
public:
    static std::shared_ptr<UICollectionViewLayoutAttributes> layoutAttributesForCellWithIndexPath(
        const NSIndexPath& ip);
    static std::shared_ptr<UICollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
        std::string_view kind, const NSIndexPath& ip);
    // The copy is a new object copied member by member, so changes to it leave the original as it
    // was.
    std::shared_ptr<UICollectionViewLayoutAttributes> copy() const {
        return std::make_shared<UICollectionViewLayoutAttributes>(*this);
    }

    CGRect frame() const { return _frame; }
    void setFrame(CGRect f) { _frame = f; }
    CGPoint center() const { return {CGRectGetMidX(_frame), CGRectGetMidY(_frame)}; }
    // Example: frame 100×50 centred at (100, 100) gets origin (50, 75); the size is kept.
    void setCenter(CGPoint c) { _frame.origin = {c.x - _frame.size.width / 2, c.y - _frame.size.height / 2}; }
    CGSize size() const { return _frame.size; }
    // Example: a 100×50 frame at the origin, centred at (50, 25), resized to 20×10 gets origin
    // (40, 20).
    void setSize(CGSize s) {
        CGPoint c = center();
        _frame.size = s;
        setCenter(c);
    }
    const NSIndexPath& indexPath() const { return _indexPath; }
    void setIndexPath(const NSIndexPath& ip) { _indexPath = ip; }
    UICollectionElementCategory representedElementCategory() const { return _category; }
    // The kind of a supplementary view; nothing for a cell.
    const std::optional<std::string>& representedElementKind() const { return _kind; }
    long zIndex() const { return _zIndex; }
    void setZIndex(long z) { _zIndex = z; }
    CGFloat alpha() const { return _alpha; }
    void setAlpha(CGFloat a) { _alpha = a; }
    bool isHidden() const { return _hidden; }
    void setHidden(bool h) { _hidden = h; }
    const CATransform3D& transform3D() const { return _transform; }
    void setTransform3D(const CATransform3D& t) { _transform = t; }

    // Default values: the cell category and no kind. The constructor is public so make_shared can
    // build objects.
    UICollectionViewLayoutAttributes() = default;

private:
    CGRect _frame;
    NSIndexPath _indexPath;
    UICollectionElementCategory _category = UICollectionElementCategoryCell;
    std::optional<std::string> _kind;
    long _zIndex = 0;
    CGFloat _alpha = 1;
    bool _hidden = false;
    CATransform3D _transform;
};

using UICollectionViewLayoutAttributesPtr = std::shared_ptr<UICollectionViewLayoutAttributes>;
