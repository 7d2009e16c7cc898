#include "UICollectionViewFlowLayout.h"

#include <algorithm>
#include <cmath>

#include "UICollectionView.h"

void UICollectionViewFlowLayout::prepareLayout() {
    _sections.clear();
    _contentSize = CGSizeZero;
    UICollectionView* cv = collectionView();
    if (!cv) return;
    auto flow = std::dynamic_pointer_cast<UICollectionViewDelegateFlowLayout>(cv->delegate());
    bool vertical = _direction == UICollectionViewScrollDirectionVertical;
    CGSize bounds = cv->bounds().size;
    CGFloat lineLength = vertical ? bounds.width : bounds.height;
    // u runs along a line, v across lines.
    auto frameOf = [&](CGFloat u, CGFloat v, CGFloat du, CGFloat dv) {
        return vertical ? CGRectMake(u, v, du, dv) : CGRectMake(v, u, dv, du);
    };
    CGFloat v = 0;
    long sections = cv->numberOfSections();
    for (long s = 0; s < sections; ++s) {
        SectionLayout sec;
        UIEdgeInsets in = _sectionInset;
        CGFloat lineSpacing = _lineSpacing, interSpacing = _interitemSpacing;
        CGSize headerSize = _headerSize, footerSize = _footerSize;
        if (flow) {
            if (auto x = flow->collectionViewLayoutInsetForSectionAtIndex(*cv, *this, s)) in = *x;
            if (auto x = flow->collectionViewLayoutMinimumLineSpacingForSectionAtIndex(*cv, *this, s)) lineSpacing = *x;
            if (auto x = flow->collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(*cv, *this, s))
                interSpacing = *x;
            if (auto x = flow->collectionViewLayoutReferenceSizeForHeaderInSection(*cv, *this, s)) headerSize = *x;
            if (auto x = flow->collectionViewLayoutReferenceSizeForFooterInSection(*cv, *this, s)) footerSize = *x;
        }
        CGFloat headerExtent = vertical ? headerSize.height : headerSize.width;
        if (headerExtent > 0) {
            sec.header = UICollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(
                UICollectionElementKindSectionHeader, {s, 0});
            sec.header->setFrame(frameOf(0, v, lineLength, headerExtent));
            v += headerExtent;
        }
        CGFloat inLead = vertical ? in.left : in.top, inTrail = vertical ? in.right : in.bottom;
        CGFloat inBefore = vertical ? in.top : in.left, inAfter = vertical ? in.bottom : in.right;
        v += inBefore;
        CGFloat available = lineLength - inLead - inTrail;
        long n = cv->numberOfItemsInSection(s);
        std::vector<CGSize> sizes;
        for (long i = 0; i < n; ++i) {
            CGSize sz = _itemSize;
            if (flow)
                if (auto x = flow->collectionViewLayoutSizeForItemAtIndexPath(*cv, *this, {s, i})) sz = *x;
            sizes.push_back(sz);
        }
        long i = 0;
        bool firstLine = true;
        while (i < n) {
            // Fill a line.
            long start = i;
            CGFloat used = 0;
            while (i < n) {
                CGFloat du =
                    vertical ? sizes[static_cast<std::size_t>(i)].width : sizes[static_cast<std::size_t>(i)].height;
                CGFloat need = used + (i > start ? interSpacing : 0) + du;
                if (i > start && need > available + 1e-9) break;
                used = need;
                ++i;
            }
            long count = i - start;
            bool lastLine = i >= n;
            CGFloat itemsLength = 0, lineDepth = 0;
            for (long k = start; k < i; ++k) {
                CGSize sz = sizes[static_cast<std::size_t>(k)];
                itemsLength += vertical ? sz.width : sz.height;
                lineDepth = std::max(lineDepth, vertical ? sz.height : sz.width);
            }
            CGFloat spacing = interSpacing;
            if (!lastLine && count > 1) spacing = (available - itemsLength) / static_cast<CGFloat>(count - 1);
            if (!firstLine) v += lineSpacing;
            CGFloat u = inLead;
            if (count == 1 && !lastLine) u = inLead + (available - itemsLength) / 2;
            for (long k = start; k < i; ++k) {
                CGSize sz = sizes[static_cast<std::size_t>(k)];
                CGFloat du = vertical ? sz.width : sz.height, dv = vertical ? sz.height : sz.width;
                auto a = UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath({s, k});
                a->setFrame(frameOf(u, v + (lineDepth - dv) / 2, du, dv));
                sec.items.push_back(a);
                u += du + spacing;
            }
            v += lineDepth;
            firstLine = false;
        }
        v += inAfter;
        CGFloat footerExtent = vertical ? footerSize.height : footerSize.width;
        if (footerExtent > 0) {
            sec.footer = UICollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(
                UICollectionElementKindSectionFooter, {s, 0});
            sec.footer->setFrame(frameOf(0, v, lineLength, footerExtent));
            v += footerExtent;
        }
        _sections.push_back(std::move(sec));
    }
    _contentSize = vertical ? CGSizeMake(bounds.width, v) : CGSizeMake(v, bounds.height);
}

std::vector<UICollectionViewLayoutAttributesPtr> UICollectionViewFlowLayout::layoutAttributesForElementsInRect(
    CGRect rect) const {
    std::vector<UICollectionViewLayoutAttributesPtr> out;
    auto consider = [&](const UICollectionViewLayoutAttributesPtr& a) {
        if (a && CGRectIntersectsRect(a->frame(), rect)) out.push_back(a->copy());
    };
    for (const auto& sec : _sections) {
        consider(sec.header);
        for (const auto& a : sec.items) consider(a);
        consider(sec.footer);
    }
    return out;
}

UICollectionViewLayoutAttributesPtr UICollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const NSIndexPath& ip) const {
    if (ip.section < 0 || ip.section >= static_cast<long>(_sections.size())) return nullptr;
    const auto& items = _sections[static_cast<std::size_t>(ip.section)].items;
    if (ip.row < 0 || ip.row >= static_cast<long>(items.size())) return nullptr;
    return items[static_cast<std::size_t>(ip.row)]->copy();
}

UICollectionViewLayoutAttributesPtr UICollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(
    std::string_view kind, const NSIndexPath& ip) const {
    if (ip.section < 0 || ip.section >= static_cast<long>(_sections.size())) return nullptr;
    const auto& sec = _sections[static_cast<std::size_t>(ip.section)];
    const auto& a = kind == UICollectionElementKindSectionHeader   ? sec.header
                    : kind == UICollectionElementKindSectionFooter ? sec.footer
                                                                   : nullptr;
    return a ? a->copy() : nullptr;
}
