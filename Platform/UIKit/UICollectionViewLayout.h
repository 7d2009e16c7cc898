#pragma once
// The base of collection-view layouts: prepared before a layout pass when
// invalid, answering the content size and the attributes of the elements.
// A subclass overrides the attribute methods.
#include <memory>
#include <string_view>
#include <vector>

#include "UICollectionViewLayoutAttributes.h"

class UICollectionView;

class UICollectionViewLayout : public std::enable_shared_from_this<UICollectionViewLayout> {
public:
    virtual ~UICollectionViewLayout() = default;

    // The collection view using the layout (null when none).
    UICollectionView* collectionView() const { return _collectionView; }
    void setCollectionView(UICollectionView* cv) { _collectionView = cv; }  // internal

    virtual void prepareLayout() {}
    virtual CGSize collectionViewContentSize() const { return CGSizeZero; }
    virtual std::vector<UICollectionViewLayoutAttributesPtr> layoutAttributesForElementsInRect(CGRect) const {
        return {};
    }
    virtual UICollectionViewLayoutAttributesPtr layoutAttributesForItemAtIndexPath(const NSIndexPath&) const {
        return nullptr;
    }
    virtual UICollectionViewLayoutAttributesPtr layoutAttributesForSupplementaryViewOfKind(std::string_view,
                                                                                           const NSIndexPath&) const {
        return nullptr;
    }
    // Whether a change of the collection view's bounds needs a new layout.
    virtual bool shouldInvalidateLayoutForBoundsChange(CGRect newBounds) const;
    // Prepares again before the next layout pass.
    virtual void invalidateLayout();
    bool isValid() const { return _valid; }
    // internal: false after a change of data or settings, true once prepared.
    void setValid(bool v) {
        _valid = v;
        if (!v) _needsFullPreparation = true;
    }
    // internal: the bounds moved and shouldInvalidateLayoutForBoundsChange asked
    // for a new layout; what only depends on the data stays as it was.
    void invalidateForBoundsChange() { _valid = false; }

protected:
    // Whether data or settings changed since a subclass last computed
    // everything (rather than only the bounds having moved).
    bool needsFullPreparation() const { return _needsFullPreparation; }
    void fullPreparationDone() { _needsFullPreparation = false; }

private:
    UICollectionView* _collectionView = nullptr;
    bool _valid = false;
    bool _needsFullPreparation = true;
};
