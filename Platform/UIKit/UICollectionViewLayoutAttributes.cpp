/*
 * Factories that make a fresh object with default frame, alpha 1 and z-index 0, setting only the
 * index path. The supplementary one also records its category and keeps its own copy of the kind
 * text.
 */
#include "UICollectionViewLayoutAttributes.h"

std::shared_ptr<UICollectionViewLayoutAttributes>
UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(const NSIndexPath& ip) {
    auto a = std::make_shared<UICollectionViewLayoutAttributes>();
    a->_indexPath = ip;
    return a;
}

std::shared_ptr<UICollectionViewLayoutAttributes>
UICollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(std::string_view kind,
                                                                             const NSIndexPath& ip) {
    auto a = std::make_shared<UICollectionViewLayoutAttributes>();
    a->_indexPath = ip;
    a->_category = UICollectionElementCategorySupplementaryView;
    a->_kind = std::string(kind);
    return a;
}
