/*
 * Flow layout computation. prepareLayout walks each section once and asks the delegate, when it
 * implements the flow protocol, for insets, spacings, header, footer and item sizes. Per section
 * it keeps only the lines and the header and footer frames. Item frames are rebuilt on demand by
 * forEachItemOfLine, which both query methods call after binary searches over sections and lines.
 * All geometry is worked in u (along a line) and v (across lines) and mapped to x/y by frameOf, so
 * one path serves both scroll directions.
 */
#include "UICollectionViewFlowLayout.h"

#include <algorithm>
#include <cmath>

#include "UICollectionView.h"

namespace {
// This returns null when there is no collection view or its delegate lacks the flow protocol;
// callers then use the layout's own settings.
std::shared_ptr<UICollectionViewDelegateFlowLayout> flowDelegateOf(UICollectionView* cv) {
    return cv ? std::dynamic_pointer_cast<UICollectionViewDelegateFlowLayout>(cv->delegate()) : nullptr;
}
}  // namespace

// Example, vertical: available 330, items 100 wide, spacing 10. Full lines of three get
// (330-300)/2 = 15. For a last line of one item: room = 230, more = floor(230/110) = 2, so spacing
// = (330-100-200)/2 = 15, which puts it in the first column.
CGFloat UICollectionViewFlowLayout::lastLineSpacing(const std::vector<CGSize>& sizes, CGFloat available,
                                                    CGFloat interSpacing) const {
    // Spread as a full line would be if more items like its last followed, so
    // a grid's last line stands in the columns of the lines above it.
    const bool vertical = _direction == UICollectionViewScrollDirectionVertical;
    CGFloat used = 0;
    for (CGSize sz : sizes) used += vertical ? sz.width : sz.height;
    const CGFloat last = sizes.empty() ? 0 : (vertical ? sizes.back().width : sizes.back().height);
    // A last item with no extent, or a step that does not advance, would divide by zero or count
    // backwards, so the minimum spacing is kept.
    if (last <= 0 || interSpacing + last <= 0) return interSpacing;
    const auto count = static_cast<CGFloat>(sizes.size());
    const CGFloat room = available - used - (count - 1) * interSpacing;
    // The 1e-9 keeps an exact fit from being lost to rounding. The max covers items that already
    // overflow.
    const CGFloat more = std::max<CGFloat>(0, std::floor((room + 1e-9) / (interSpacing + last)));
    // A lone item with no room for another has no gap to spread.
    if (count + more < 2) return interSpacing;
    return (available - used - more * last) / (count + more - 1);
}

CGRect UICollectionViewFlowLayout::frameOf(CGFloat u, CGFloat v, CGFloat du, CGFloat dv) const {
    return _direction == UICollectionViewScrollDirectionVertical ? CGRectMake(u, v, du, dv) : CGRectMake(v, u, dv, du);
}

CGSize UICollectionViewFlowLayout::sizeOfItem(const NSIndexPath& ip, UICollectionViewDelegateFlowLayout* flow) const {
    // The const_cast is needed because the delegate takes a non-const layout.
    if (flow)
        if (auto x = flow->collectionViewLayoutSizeForItemAtIndexPath(
                *collectionView(), const_cast<UICollectionViewFlowLayout&>(*this), ip))
            return *x;
    return _itemSize;
}

template <typename Each>
void UICollectionViewFlowLayout::forEachItemOfLine(long section, std::size_t line,
                                                   UICollectionViewDelegateFlowLayout* flow, const Each& each) const {
    const auto& sec = _sections[static_cast<std::size_t>(section)];
    const Line& l = sec.lines[line];
    // A line ends where the next line starts, or at the section's item count.
    long end = line + 1 < sec.lines.size() ? sec.lines[line + 1].first : sec.items;
    bool vertical = _direction == UICollectionViewScrollDirectionVertical;
    CGFloat u = l.u;
    for (long k = l.first; k < end; ++k) {
        // When no item of the section was sized by the delegate, null is passed, so every item
        // gets _itemSize, matching what prepareLayout used.
        CGSize sz = sizeOfItem({section, k}, sec.sizedByDelegate ? flow : nullptr);
        CGFloat du = vertical ? sz.width : sz.height, dv = vertical ? sz.height : sz.width;
        // Items are centred across the line. Example: depth 80 and an item 50 deep start 15 into
        // the line.
        if (!each(k, frameOf(u, l.v + (l.depth - dv) / 2, du, dv))) return;
        u += du + l.spacing;
    }
}

void UICollectionViewFlowLayout::prepareLayout() {
    UICollectionView* cv = collectionView();
    CGSize bounds = cv ? cv->bounds().size : CGSizeZero;
    // Only the bounds moved: the lines stay where they are.
    if (cv && !needsFullPreparation() && bounds == _preparedForSize) return;
    _sections.clear();
    _contentSize = CGSizeZero;
    // -1 × -1 matches no real bounds, so the next call prepares fully again.
    _preparedForSize = {-1, -1};
    // With no collection view, fullPreparationDone is not called, so the layout stays marked for
    // full preparation.
    if (!cv) return;
    fullPreparationDone();
    _preparedForSize = bounds;
    auto flow = flowDelegateOf(cv);
    bool vertical = _direction == UICollectionViewScrollDirectionVertical;
    CGFloat lineLength = vertical ? bounds.width : bounds.height;
    CGFloat v = 0;
    long sections = cv->numberOfSections();
    _sections.reserve(static_cast<std::size_t>(sections));
    std::vector<CGSize> lineSizes;
    for (long s = 0; s < sections; ++s) {
        SectionLayout sec;
        sec.start = v;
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
        // A header with zero or negative extent gets no frame and takes no space.
        if (headerExtent > 0) {
            sec.header = frameOf(0, v, lineLength, headerExtent);
            v += headerExtent;
        }
        CGFloat inLead = vertical ? in.left : in.top, inTrail = vertical ? in.right : in.bottom;
        CGFloat inBefore = vertical ? in.top : in.left, inAfter = vertical ? in.bottom : in.right;
        v += inBefore;
        CGFloat available = lineLength - inLead - inTrail;
        long n = cv->numberOfItemsInSection(s);
        sec.items = n;
        // sizedByDelegate is set by the first item the delegate answers for; later queries ask
        // again only for such sections.
        auto sizeAt = [&](long i) {
            if (flow)
                if (auto x = flow->collectionViewLayoutSizeForItemAtIndexPath(*cv, *this, {s, i})) {
                    sec.sizedByDelegate = true;
                    return *x;
                }
            return _itemSize;
        };
        long i = 0;
        bool firstLine = true;
        // The item that did not fit on the previous line, already asked for its size.
        bool carrying = false;
        CGSize carried;
        while (i < n) {
            // Fill a line.
            long start = i;
            CGFloat used = 0;
            lineSizes.clear();
            while (i < n) {
                // The item that broke the previous line reuses its fetched size, so the delegate
                // is asked once per item.
                CGSize sz = carrying ? carried : sizeAt(i);
                carrying = false;
                CGFloat du = vertical ? sz.width : sz.height;
                CGFloat need = used + (i > start ? interSpacing : 0) + du;
                // The first item of a line is always taken, even when wider than available. Each
                // line therefore holds an item and the loop ends.
                if (i > start && need > available + 1e-9) {
                    carrying = true;
                    carried = sz;
                    break;
                }
                used = need;
                lineSizes.push_back(sz);
                ++i;
            }
            long count = i - start;
            bool lastLine = i >= n;
            CGFloat itemsLength = 0, lineDepth = 0;
            for (CGSize sz : lineSizes) {
                itemsLength += vertical ? sz.width : sz.height;
                lineDepth = std::max(lineDepth, vertical ? sz.height : sz.width);
            }
            Line line;
            line.first = start;
            line.spacing = interSpacing;
            // Example: available 330 with three items 100 wide spreads them (330-300)/2 = 15
            // apart, flush with both insets.
            if (!lastLine && count > 1) line.spacing = (available - itemsLength) / static_cast<CGFloat>(count - 1);
            if (lastLine) line.spacing = lastLineSpacing(lineSizes, available, interSpacing);
            if (!firstLine) v += lineSpacing;
            line.u = inLead;
            // A non-last line holding a single item (too wide for a second) is centred. Example:
            // available 300 and an item of 200 start 50 past the inset.
            if (count == 1 && !lastLine) line.u = inLead + (available - itemsLength) / 2;
            line.v = v;
            line.depth = lineDepth;
            sec.lines.push_back(line);
            v += lineDepth;
            firstLine = false;
        }
        v += inAfter;
        CGFloat footerExtent = vertical ? footerSize.height : footerSize.width;
        if (footerExtent > 0) {
            sec.footer = frameOf(0, v, lineLength, footerExtent);
            v += footerExtent;
        }
        sec.end = v;
        sec.lines.shrink_to_fit();
        _sections.push_back(std::move(sec));
    }
    // The content spans the bounds' size across scrolling and the summed sections along it.
    _contentSize = vertical ? CGSizeMake(bounds.width, v) : CGSizeMake(v, bounds.height);
}

std::vector<UICollectionViewLayoutAttributesPtr> UICollectionViewFlowLayout::layoutAttributesForElementsInRect(
    CGRect rect) const {
    std::vector<UICollectionViewLayoutAttributesPtr> out;
    if (_sections.empty()) return out;
    auto flow = flowDelegateOf(collectionView());
    bool vertical = _direction == UICollectionViewScrollDirectionVertical;
    CGFloat minV = vertical ? CGRectGetMinY(rect) : CGRectGetMinX(rect);
    CGFloat maxV = vertical ? CGRectGetMaxY(rect) : CGRectGetMaxX(rect);
    auto supplementary = [&](const std::optional<CGRect>& frame, std::string_view kind, long s) {
        if (!frame || !CGRectIntersectsRect(*frame, rect)) return;
        auto a = UICollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(kind, {s, 0});
        a->setFrame(*frame);
        out.push_back(std::move(a));
    };
    // Sections and lines lie in order across lines: only those meeting [minV, maxV] are looked at.
    auto first = std::partition_point(_sections.begin(), _sections.end(),
                                      [&](const SectionLayout& sec) { return sec.end < minV; });
    for (auto it = first; it != _sections.end() && it->start <= maxV; ++it) {
        long s = it - _sections.begin();
        supplementary(it->header, UICollectionElementKindSectionHeader, s);
        auto line = std::partition_point(it->lines.begin(), it->lines.end(),
                                         [&](const Line& l) { return l.v + l.depth < minV; });
        // Lines are chosen only by their v range, so each item is still tested against the full
        // rect.
        for (; line != it->lines.end() && line->v <= maxV; ++line)
            forEachItemOfLine(
                s, static_cast<std::size_t>(line - it->lines.begin()), flow.get(), [&](long k, CGRect frame) {
                    if (CGRectIntersectsRect(frame, rect)) {
                        auto a = UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath({s, k});
                        a->setFrame(frame);
                        out.push_back(std::move(a));
                    }
                    return true;
                });
        supplementary(it->footer, UICollectionElementKindSectionFooter, s);
    }
    return out;
}

UICollectionViewLayoutAttributesPtr UICollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const NSIndexPath& ip) const {
    if (ip.section < 0 || ip.section >= static_cast<long>(_sections.size())) return nullptr;
    const auto& sec = _sections[static_cast<std::size_t>(ip.section)];
    if (ip.row < 0 || ip.row >= sec.items) return nullptr;
    // The last line starting at or before the item.
    auto line =
        std::partition_point(sec.lines.begin(), sec.lines.end(), [&](const Line& l) { return l.first <= ip.row; }) - 1;
    auto flow = flowDelegateOf(collectionView());
    auto a = UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(ip);
    forEachItemOfLine(ip.section, static_cast<std::size_t>(line - sec.lines.begin()), flow.get(),
                      [&](long k, CGRect frame) {
                          // Frames before the row are skipped. Returning false stops the walk once
                          // the row's frame is set.
                          if (k < ip.row) return true;
                          a->setFrame(frame);
                          return false;
                      });
    return a;
}

UICollectionViewLayoutAttributesPtr UICollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(
    std::string_view kind, const NSIndexPath& ip) const {
    if (ip.section < 0 || ip.section >= static_cast<long>(_sections.size())) return nullptr;
    const auto& sec = _sections[static_cast<std::size_t>(ip.section)];
    // Only the two kinds have frames. Any other kind, or a section without that view, yields null,
    // and the row is ignored.
    const auto& frame = kind == UICollectionElementKindSectionHeader   ? sec.header
                        : kind == UICollectionElementKindSectionFooter ? sec.footer
                                                                       : std::nullopt;
    if (!frame) return nullptr;
    auto a = UICollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(kind, {ip.section, 0});
    a->setFrame(*frame);
    return a;
}
