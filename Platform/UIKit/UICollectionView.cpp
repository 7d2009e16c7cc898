/*
 * Works on demand: the data source's counts are cached in _counts, and ensureLayout prepares the
 * layout only when a query or layoutSubviews needs it. layoutSubviews takes the layout's
 * attributes for the bounds, keeps cells already shown, and asks the data source for the rest.
 * Cells that have left go to per-identifier pools, which dequeue draws from before it calls a
 * registered factory. Item and section changes queue in _updates and apply when the batch depth is
 * back at zero, moving visible cells and selection to their new paths or falling back to
 * reloadData.
 */
#include "UICollectionView.h"

#include <algorithm>

#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "UINib.h"
#include "VisibleCells.h"

namespace {
// Kind and identifier are joined by a newline, so kind "header" with identifier "h" gives
// "header\nh". That one key names both the supplementary factory and its pool, while cell pools
// use the bare identifier.
std::string supplementaryKey(std::string_view kind, const std::string& id) { return std::string(kind) + "\n" + id; }
}  // namespace

UICollectionView::UICollectionView(CGRect frame, std::shared_ptr<UICollectionViewLayout> layout)
    : UIScrollView(frame), _layout(std::move(layout)) {
    // The layout keeps a back pointer to the view it serves. A null layout is allowed and makes
    // layoutSubviews return at once.
    if (_layout) _layout->setCollectionView(this);
}

UICollectionView::~UICollectionView() {
    // The back pointer is cleared only if it still names this view, since setCollectionViewLayout
    // may have handed the same layout to another collection view.
    if (_layout && _layout->collectionView() == this) _layout->setCollectionView(nullptr);
}

void UICollectionView::setCollectionViewLayout(std::shared_ptr<UICollectionViewLayout> layout, bool) {
    // The old layout gets the same check as in the destructor. The new one is marked invalid so
    // the next ensureLayout prepares it against this view's counts and size.
    if (_layout && _layout->collectionView() == this) _layout->setCollectionView(nullptr);
    _layout = std::move(layout);
    if (_layout) {
        _layout->setCollectionView(this);
        _layout->setValid(false);
    }
    setNeedsLayout();
}

void UICollectionView::setDataSource(std::weak_ptr<UICollectionViewDataSource> d) {
    _dataSource = std::move(d);
    // A new data source may report other counts, so the cached counts and the prepared layout are
    // both discarded. Nothing is asked of it until the next count query or layout pass.
    _countsValid = false;
    if (_layout) _layout->setValid(false);
    setNeedsLayout();
}

void UICollectionView::setDelegate(std::weak_ptr<UICollectionViewDelegate> d) {
    _delegate = d;
    // The same object also serves as the scroll view's delegate. If it has already been released,
    // lock yields null and the scroll view gets an empty delegate.
    UIScrollView::setDelegate(std::weak_ptr<UIScrollViewDelegate>(d.lock()));
    // The layout is invalidated because a UICollectionViewDelegateFlowLayout delegate can answer
    // sizes, insets and spacings.
    if (_layout) _layout->setValid(false);
    setNeedsLayout();
}

void UICollectionView::setBackgroundView(std::shared_ptr<UIView> v) {
    if (_backgroundView) _backgroundView->removeFromSuperview();
    _backgroundView = std::move(v);
    // Index 0 keeps the background behind every placed view, and layoutSubviews starts inserting
    // at index 1 whenever a background exists.
    if (_backgroundView) insertSubviewAtIndex(_backgroundView, 0);
    setNeedsLayout();
}

// ---- registration ------------------------------------------------------------------------

void UICollectionView::registerClass(CellFactory factory, const std::string& id) {
    // Registering an identifier again replaces its factory, but cells already pooled under it stay
    // and are dequeued first.
    _cellFactories[id] = std::move(factory);
}

namespace {
UICollectionView::CellFactory nibFactory(const std::string& nibName) {
    // The frame argument is ignored. Each call loads the nib anew and returns its first top-level
    // object that is a UICollectionReusableView, or null if there is none.
    return [nibName](CGRect) -> std::shared_ptr<UICollectionReusableView> {
        for (auto& o : UINib::loadNibNamed(nibName, nullptr))
            if (auto v = std::dynamic_pointer_cast<UICollectionReusableView>(o)) return v;
        return nullptr;
    };
}
}  // namespace

void UICollectionView::registerNib(const std::string& nibName, const std::string& id) {
    // This shares the factory map with registerClass, so the later registration for an identifier
    // wins.
    _cellFactories[id] = nibFactory(nibName);
}

void UICollectionView::registerClassForSupplementaryViewOfKind(CellFactory factory, const std::string& kind,
                                                               const std::string& id) {
    _supplementaryFactories[supplementaryKey(kind, id)] = std::move(factory);
}

void UICollectionView::registerNibForSupplementaryViewOfKind(const std::string& nibName, const std::string& kind,
                                                             const std::string& id) {
    _supplementaryFactories[supplementaryKey(kind, id)] = nibFactory(nibName);
}

std::shared_ptr<UICollectionViewCell> UICollectionView::dequeueReusableCellWithReuseIdentifier(const std::string& id,
                                                                                               const NSIndexPath& ip) {
    // The cell comes with its item's frame, so what the data source fits to
    // the cell's size (a wrapped title) fits this item, reused or new.
    auto attributes = layoutAttributesForItemAtIndexPath(ip);
    // operator[] creates an empty pool for an unseen identifier, and the most recently enqueued
    // cell is taken first.
    auto& pool = _pool[id];
    if (!pool.empty()) {
        // A pooled object that is not a UICollectionViewCell is dropped here, and the factory
        // makes a new cell instead.
        auto c = std::dynamic_pointer_cast<UICollectionViewCell>(pool.back());
        pool.pop_back();
        if (c) {
            // prepareForReuse runs before the attributes are applied, so a reset in a subclass
            // cannot undo the item's new frame.
            c->prepareForReuse();
            if (attributes) c->applyLayoutAttributes(*attributes);
            return c;
        }
    }
    auto it = _cellFactories.find(id);
    if (it == _cellFactories.end()) {
        PLog("UICollectionView", "could not dequeue a cell with identifier {} - it was never registered", id);
        return nullptr;
    }
    // A new cell starts at the item's frame, or at CGRectZero when the layout has no attributes
    // for ip. If the factory's product is not a UICollectionViewCell, the result is null.
    auto cell =
        std::dynamic_pointer_cast<UICollectionViewCell>(it->second(attributes ? attributes->frame() : CGRectZero));
    if (!cell) return nullptr;
    // Without a reuse identifier, enqueueCell would release the cell instead of pooling it.
    cell->setReuseIdentifier(id);
    if (attributes) cell->applyLayoutAttributes(*attributes);
    return cell;
}

std::shared_ptr<UICollectionReusableView> UICollectionView::dequeueReusableSupplementaryViewOfKind(
    std::string_view kind, const std::string& id, const NSIndexPath& ip) {
    auto key = supplementaryKey(kind, id);
    auto attributes = layoutAttributesForSupplementaryElementOfKind(kind, ip);
    auto& pool = _pool[key];
    if (!pool.empty()) {
        // Unlike the cell path, a pooled supplementary view is returned without a type check.
        auto v = pool.back();
        pool.pop_back();
        v->prepareForReuse();
        if (attributes) v->applyLayoutAttributes(*attributes);
        return v;
    }
    auto it = _supplementaryFactories.find(key);
    if (it == _supplementaryFactories.end()) {
        PLog("UICollectionView", "could not dequeue a view of kind {} with identifier {}", kind, id);
        return nullptr;
    }
    auto v = it->second(attributes ? attributes->frame() : CGRectZero);
    if (!v) return nullptr;
    v->setReuseIdentifier(id);
    if (attributes) v->applyLayoutAttributes(*attributes);
    return v;
}

void UICollectionView::enqueueCell(const std::shared_ptr<UICollectionViewCell>& cell) {
    if (!cell) return;
    // Detaching the cell and clearing selection and highlight means a dequeued cell always starts
    // detached and unselected.
    cell->removeFromSuperview();
    cell->setSelected(false);
    cell->setHighlighted(false);
    // A cell without a reuse identifier is not pooled and is released once no other owner holds
    // it.
    if (cell->reuseIdentifier()) _pool[*cell->reuseIdentifier()].push_back(cell);
}

void UICollectionView::enqueueSupplementary(const std::string& kind,
                                            const std::shared_ptr<UICollectionReusableView>& v) {
    if (!v) return;
    v->removeFromSuperview();
    if (v->reuseIdentifier()) _pool[supplementaryKey(kind, *v->reuseIdentifier())].push_back(v);
}

// ---- data ------------------------------------------------------------------------------------

void UICollectionView::refreshCounts() {
    // _countsValid is set before the data source is asked. A count query made during these calls
    // therefore sees the partial list instead of starting another refresh.
    _countsValid = true;
    _counts.clear();
    auto ds = dataSource();
    if (!ds) return;
    // Negative answers are clamped: two sections with item counts -1 and 5 give _counts {0, 5}.
    // With no data source, there are zero sections.
    long n = std::max(0L, ds->numberOfSectionsInCollectionView(*this));
    for (long s = 0; s < n; ++s) _counts.push_back(std::max(0L, ds->collectionViewNumberOfItemsInSection(*this, s)));
}

long UICollectionView::numberOfSections() const {
    if (!_countsValid) const_cast<UICollectionView*>(this)->refreshCounts();
    return static_cast<long>(_counts.size());
}

long UICollectionView::numberOfItemsInSection(long section) const {
    if (!_countsValid) const_cast<UICollectionView*>(this)->refreshCounts();
    // A section outside the cached range reports zero items.
    if (section < 0 || section >= static_cast<long>(_counts.size())) return 0;
    return _counts[static_cast<std::size_t>(section)];
}

void UICollectionView::ensureLayout() {
    if (!_layout) return;
    // Counts are refreshed first, so the layout is prepared against current values.
    if (!_countsValid) refreshCounts();
    // A new frame changes the size without passing through setBounds.
    if (_layout->isValid() && bounds().size != _preparedSize) _layout->invalidateForBoundsChange();
    if (!_layout->isValid()) {
        _layout->setValid(true);
        _layout->prepareLayout();
        // Recording the size here lets the check above notice a later resize that bypassed
        // setBounds.
        _preparedSize = bounds().size;
        setContentSize(_layout->collectionViewContentSize());
    }
}

void UICollectionView::reloadData() {
    // This holds a strong reference for the rest of the call, so a delegate callback that drops
    // the last other owner cannot destroy the view mid-loop.
    auto keep = weak_from_this().lock();
    auto dl = delegate();
    for (auto& [ip, c] : _visible) {
        if (dl) dl->collectionViewDidEndDisplayingCellForItemAtIndexPath(*this, *c, ip);
        enqueueCell(c);
    }
    _visible.clear();
    for (auto& [key, v] : _visibleSupplementary) enqueueSupplementary(key.first, v);
    _visibleSupplementary.clear();
    // Selection does not survive a reload, since its index paths may now name other items.
    _selected.clear();
    _countsValid = false;
    if (_layout) _layout->setValid(false);
    // The new cells are requested on the next layout pass, not here.
    setNeedsLayout();
}

void UICollectionView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion) {
    auto keep = weak_from_this().lock();
    // The counter lets blocks nest: only the outermost block, on bringing the depth back to zero,
    // applies everything queued inside.
    ++_batchDepth;
    if (updates) updates();
    --_batchDepth;
    if (_batchDepth == 0) applyUpdates();
    // The completion always receives true after kScrollAnimationDuration, even when the updates
    // fell back to reloadData.
    if (completion)
        NSRunLoop::mainRunLoop().scheduleAfter(kScrollAnimationDuration, [completion] { completion(true); });
}

void UICollectionView::addItems(RowUpdate::Kind kind, const std::vector<NSIndexPath>& paths) {
    for (auto& p : paths) _updates.rows.push_back({kind, p});
    if (_batchDepth == 0) applyUpdates();
}

void UICollectionView::addSections(SectionUpdate::Kind kind, const std::vector<long>& sections) {
    for (long s : sections) _updates.sections.push_back({kind, s});
    if (_batchDepth == 0) applyUpdates();
}

void UICollectionView::insertItemsAtIndexPaths(const std::vector<NSIndexPath>& paths) {
    addItems(RowUpdate::Insert, paths);
}

void UICollectionView::deleteItemsAtIndexPaths(const std::vector<NSIndexPath>& paths) {
    addItems(RowUpdate::Delete, paths);
}

void UICollectionView::reloadItemsAtIndexPaths(const std::vector<NSIndexPath>& paths) {
    addItems(RowUpdate::Reload, paths);
}

void UICollectionView::moveItemAtIndexPath(const NSIndexPath& from, const NSIndexPath& to) {
    // A move records both paths in one entry instead of going through addItems.
    _updates.rows.push_back({RowUpdate::Move, from, to});
    if (_batchDepth == 0) applyUpdates();
}

void UICollectionView::insertSections(const std::vector<long>& sections) {
    addSections(SectionUpdate::Insert, sections);
}

void UICollectionView::deleteSections(const std::vector<long>& sections) {
    addSections(SectionUpdate::Delete, sections);
}

void UICollectionView::reloadSections(const std::vector<long>& sections) {
    addSections(SectionUpdate::Reload, sections);
}

void UICollectionView::applyUpdates() {
    auto keep = weak_from_this().lock();
    // _updates is reset after the move because a moved-from container is left in an unspecified
    // state.
    auto updates = std::move(_updates);
    _updates = {};
    if (updates.empty()) return;
    if (!_countsValid) refreshCounts();
    // The old counts are copied before the data source is asked for new ones, so resolveRowUpdates
    // has the counts from before and after the changes.
    auto old = _counts;
    auto ds = dataSource();
    auto moves = resolveRowUpdates(
        updates, old, ds ? std::max(0L, ds->numberOfSectionsInCollectionView(*this)) : 0,
        [&](long s) { return std::max(0L, ds->collectionViewNumberOfItemsInSection(*this, s)); }, "UICollectionView",
        "items");
    // No result means the changes could not be reconciled with the new counts. The view then
    // reloads everything and lays out at once.
    if (!moves) {
        reloadData();
        layoutIfNeeded();
        return;
    }
    auto dl = delegate();
    // Visible cells are rekeyed to their new index paths. Cells the moves drop end display and
    // return to the pools.
    moves->moveVisible(_visible, [&](const NSIndexPath& ip, const auto& cell) {
        if (dl) dl->collectionViewDidEndDisplayingCellForItemAtIndexPath(*this, *cell, ip);
        enqueueCell(cell);
    });
    _selected = moves->movedSelection(_selected);
    // Supplementary views are not carried through the changes. All of them are pooled and
    // requested again by the layout pass below.
    for (auto& [key, v] : _visibleSupplementary) enqueueSupplementary(key.first, v);
    _visibleSupplementary.clear();
    refreshCounts();
    if (_layout) _layout->setValid(false);
    setNeedsLayout();
    // Laying out now fills in cells for inserted and moved items before this call returns.
    layoutIfNeeded();
}

// ---- layout ---------------------------------------------------------------------------------------

void UICollectionView::setBounds(CGRect b) {
    // The layout is invalidated only for a real change that the layout itself asks to be
    // invalidated for, so plain scrolling can keep the prepared layout.
    if (_layout && b != bounds() && _layout->shouldInvalidateLayoutForBoundsChange(b))
        _layout->invalidateForBoundsChange();
    UIScrollView::setBounds(b);
    // Any bounds change, including a scroll, can change which elements are visible, so a layout
    // pass is always requested.
    setNeedsLayout();
}

void UICollectionView::layoutSubviews() {
    auto keep = weak_from_this().lock();
    if (!_layout) return;
    ensureLayout();
    auto ds = dataSource();
    auto dl = delegate();
    CGRect visibleRect = bounds();
    // In a scroll view the bounds' origin is the content offset. Framing the background with the
    // bounds keeps it fixed behind the scrolling content.
    if (_backgroundView) _backgroundView->setFrame(visibleRect);
    auto attributes = _layout->layoutAttributesForElementsInRect(visibleRect);
    std::set<NSIndexPath> wantedCells;
    std::set<SupplementaryKey> wantedSupp;
    std::vector<std::pair<std::shared_ptr<UICollectionReusableView>, long>> placed;
    for (auto& a : attributes) {
        if (!a) continue;
        if (a->representedElementCategory() == UICollectionElementCategoryCell) {
            const auto& ip = a->indexPath();
            // Attributes for paths beyond the current counts are skipped, so a layout with stale
            // numbers cannot make the data source serve a missing item.
            if (ip.section >= numberOfSections() || ip.row >= numberOfItemsInSection(ip.section)) continue;
            if (wantedCells.count(ip)) continue;
            wantedCells.insert(ip);
            std::shared_ptr<UICollectionViewCell> cell;
            if (auto it = _visible.find(ip); it != _visible.end()) {
                cell = it->second;
            } else {
                if (!ds) continue;
                cell = ds->collectionViewCellForItemAtIndexPath(*this, ip);
                if (!cell) {
                    PLog("UICollectionView", "the data source returned no cell for item {}", ip.description());
                    // Removing the path lets a later attribute for the same item try the data
                    // source again.
                    wantedCells.erase(ip);
                    continue;
                }
                _visible[ip] = cell;
                // enqueueCell left reused cells unselected, so the state is taken from _selected.
                cell->setSelected(_selected.count(ip) > 0);
                // willDisplay is sent only for cells newly obtained from the data source, not for
                // cells kept from the last pass.
                if (dl) dl->collectionViewWillDisplayCellForItemAtIndexPath(*this, *cell, ip);
            }
            // Kept cells get the attributes again, since their frame may have moved.
            cell->applyLayoutAttributes(*a);
            placed.emplace_back(cell, a->zIndex());
        } else if (a->representedElementCategory() == UICollectionElementCategorySupplementaryView &&
                   a->representedElementKind()) {
            SupplementaryKey key{*a->representedElementKind(), a->indexPath()};
            if (wantedSupp.count(key)) continue;
            std::shared_ptr<UICollectionReusableView> view;
            if (auto it = _visibleSupplementary.find(key); it != _visibleSupplementary.end()) {
                view = it->second;
            } else {
                if (!ds) continue;
                view = ds->collectionViewViewForSupplementaryElementOfKindAtIndexPath(*this, key.first, key.second);
                // A null view is skipped without a log message; this is what the data source's
                // default supplementary method returns.
                if (!view) continue;
                _visibleSupplementary[key] = view;
            }
            // The key is marked wanted only once a view exists, so a duplicate attribute can retry
            // after a null answer.
            wantedSupp.insert(key);
            view->applyLayoutAttributes(*a);
            placed.emplace_back(view, a->zIndex());
        }
    }
    // Visible cells missing from this pass end display and return to the pools. Supplementary
    // views are pooled the same way, without a delegate call.
    dropUnwanted(_visible, wantedCells, [&](const NSIndexPath& ip, const auto& cell) {
        if (dl) dl->collectionViewDidEndDisplayingCellForItemAtIndexPath(*this, *cell, ip);
        enqueueCell(cell);
    });
    dropUnwanted(_visibleSupplementary, wantedSupp,
                 [&](const SupplementaryKey& key, const auto& view) { enqueueSupplementary(key.first, view); });
    // Subview order follows the z-index (stable for equal ones).
    std::stable_sort(placed.begin(), placed.end(), [](auto& a, auto& b) { return a.second < b.second; });
    // Placed views start above the background. With a background and z-indexes 0, 1, 0 for A, B,
    // C, the stable sort puts A, C, B at subview indexes 1, 2 and 3.
    long index = _backgroundView ? 1 : 0;
    for (auto& [view, z] : placed) insertSubviewAtIndex(view, index++);
}

// ---- queries ------------------------------------------------------------------------------------------

std::vector<std::shared_ptr<UICollectionViewCell>> UICollectionView::visibleCells() const {
    // Visible-element queries read only _visible as the last layout pass or update left it;
    // nothing is laid out first.
    return visibleCellsOf(_visible);
}

std::vector<NSIndexPath> UICollectionView::indexPathsForVisibleItems() const { return visibleIndexPathsOf(_visible); }

std::shared_ptr<UICollectionViewCell> UICollectionView::cellForItemAtIndexPath(const NSIndexPath& ip) const {
    return visibleCellAt(_visible, ip);
}

std::optional<NSIndexPath> UICollectionView::indexPathForCell(const UICollectionViewCell& cell) const {
    return visibleIndexPathOf(_visible, cell);
}

std::optional<NSIndexPath> UICollectionView::indexPathForItemAtPoint(CGPoint p) const {
    const_cast<UICollectionView*>(this)->ensureLayout();
    if (!_layout) return std::nullopt;
    // The query covers a 2 by 2 rect around the point: for (10, 10) it asks for (9, 9, 2, 2). The
    // first cell attribute whose frame contains the point wins, and supplementary views are never
    // hit.
    for (auto& a : _layout->layoutAttributesForElementsInRect(CGRectMake(p.x - 1, p.y - 1, 2, 2)))
        if (a && a->representedElementCategory() == UICollectionElementCategoryCell &&
            CGRectContainsPoint(a->frame(), p))
            return a->indexPath();
    return std::nullopt;
}

std::shared_ptr<UICollectionReusableView> UICollectionView::supplementaryViewForElementKind(
    std::string_view kind, const NSIndexPath& ip) const {
    // This finds only supplementary views currently shown and never asks the data source.
    auto it = _visibleSupplementary.find({std::string(kind), ip});
    return it == _visibleSupplementary.end() ? nullptr : it->second;
}

UICollectionViewLayoutAttributesPtr UICollectionView::layoutAttributesForItemAtIndexPath(const NSIndexPath& ip) const {
    const_cast<UICollectionView*>(this)->ensureLayout();
    return _layout ? _layout->layoutAttributesForItemAtIndexPath(ip) : nullptr;
}

UICollectionViewLayoutAttributesPtr UICollectionView::layoutAttributesForSupplementaryElementOfKind(
    std::string_view kind, const NSIndexPath& ip) const {
    const_cast<UICollectionView*>(this)->ensureLayout();
    return _layout ? _layout->layoutAttributesForSupplementaryViewOfKind(kind, ip) : nullptr;
}

void UICollectionView::scrollToItemAtIndexPath(const NSIndexPath& ip, unsigned position, bool animated) {
    auto a = layoutAttributesForItemAtIndexPath(ip);
    if (!a) return;
    CGRect r = a->frame();
    CGSize s = bounds().size;
    CGPoint o = contentOffset();
    // Within an axis a later flag overrides an earlier one, so Top | Bottom ends at Bottom, and an
    // axis with no flag keeps its offset. For an item spanning y 500 to 600 in a view 400 tall,
    // CenteredVertically gives 550 - 200 = 350.
    if (position & UICollectionViewScrollPositionTop) o.y = r.origin.y;
    if (position & UICollectionViewScrollPositionCenteredVertically) o.y = CGRectGetMidY(r) - s.height / 2;
    if (position & UICollectionViewScrollPositionBottom) o.y = CGRectGetMaxY(r) - s.height;
    if (position & UICollectionViewScrollPositionLeft) o.x = r.origin.x;
    if (position & UICollectionViewScrollPositionCenteredHorizontally) o.x = CGRectGetMidX(r) - s.width / 2;
    if (position & UICollectionViewScrollPositionRight) o.x = CGRectGetMaxX(r) - s.width;
    // With no flags, the item's rect is only scrolled into view, not placed at an edge or the
    // center.
    if (position == UICollectionViewScrollPositionNone) return scrollRectToVisible(r, animated);
    CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
    // Clamping to the scrollable range places an item near the end as close to the requested
    // position as the content allows.
    o = {std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)};
    setContentOffset(o, animated);
}

// ---- selection ------------------------------------------------------------------------------------------

void UICollectionView::selectItemAtIndexPath(const std::optional<NSIndexPath>& ip, bool animated, unsigned position) {
    if (!ip) {
        // Null deselects everything. The loop runs over a copy because deselectItemAtIndexPath
        // erases from _selected.
        for (auto& s : std::set<NSIndexPath>(_selected)) deselectItemAtIndexPath(s, animated);
        return;
    }
    // Programmatic selection calls no delegate methods.
    if (!_allowsMultipleSelection)
        for (auto& s : std::set<NSIndexPath>(_selected))
            if (s != *ip) deselectItemAtIndexPath(s, animated);
    _selected.insert(*ip);
    // Only a visible cell is updated here; a cell shown later takes its state from _selected in
    // layoutSubviews.
    if (auto c = cellForItemAtIndexPath(*ip)) c->setSelected(true);
    if (position != UICollectionViewScrollPositionNone) scrollToItemAtIndexPath(*ip, position, animated);
}

void UICollectionView::deselectItemAtIndexPath(const NSIndexPath& ip, bool) {
    _selected.erase(ip);
    if (auto c = cellForItemAtIndexPath(ip)) c->setSelected(false);
}

void UICollectionView::tapItemAtIndexPath(const NSIndexPath& ip) {
    auto keep = weak_from_this().lock();
    if (!_allowsSelection) return;
    // Taps on paths outside the current counts are ignored.
    if (ip.section < 0 || ip.section >= numberOfSections() || ip.row < 0 ||
        ip.row >= numberOfItemsInSection(ip.section))
        return;
    auto dl = delegate();
    // A delegate that refuses highlighting blocks both selection and deselection.
    if (dl && !dl->collectionViewShouldHighlightItemAtIndexPath(*this, ip)) return;
    // With multiple selection, a tap on a selected item toggles it off if the delegate allows it.
    if (_allowsMultipleSelection && _selected.count(ip)) {
        if (dl && !dl->collectionViewShouldDeselectItemAtIndexPath(*this, ip)) return;
        deselectItemAtIndexPath(ip, false);
        if (dl) dl->collectionViewDidDeselectItemAtIndexPath(*this, ip);
        return;
    }
    if (dl && !dl->collectionViewShouldSelectItemAtIndexPath(*this, ip)) return;
    // Other items are deselected only after shouldSelect allowed the new one, and the delegate
    // hears of each deselection.
    if (!_allowsMultipleSelection)
        for (auto& s : std::set<NSIndexPath>(_selected))
            if (s != ip) {
                deselectItemAtIndexPath(s, false);
                if (dl) dl->collectionViewDidDeselectItemAtIndexPath(*this, s);
            }
    // In single selection, tapping the already selected item still reports didSelect.
    _selected.insert(ip);
    if (auto c = cellForItemAtIndexPath(ip)) c->setSelected(true);
    if (dl) dl->collectionViewDidSelectItemAtIndexPath(*this, ip);
}

void UICollectionView::cellWasTapped(UICollectionViewCell& cell) {
    // Only a visible cell has an index path, so a tap on any other cell does nothing.
    if (auto ip = indexPathForCell(cell)) tapItemAtIndexPath(*ip);
}
