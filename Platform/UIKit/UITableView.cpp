/*
 * A table built on the scroll view. It asks the data source and delegate for counts and heights,
 * caches them as per-section row-top arrays, and on layout fetches only the cells, headers and
 * footers that meet the visible bounds, recycling cells through per-identifier pools. The cache is
 * rebuilt lazily after _geometryValid is cleared, and eagerly by reloadData and applyUpdates. Row
 * and section edits are queued and applied once no beginUpdates/endUpdates pair is open, remapping
 * visible cells, selection and section views to their new paths; if that remapping fails, the
 * table reloads. Selection is a set of index paths, applied to cells as they appear.
 */
#include "UITableView.h"

#include <algorithm>

#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "UINib.h"
#include "VisibleCells.h"

UITableView::UITableView(CGRect frame, UITableViewStyle style) : UIScrollView(frame), _style(style) {
    // In grouped style these 10-point heights are used for every section, even without a title.
    if (style == UITableViewStyleGrouped) _sectionHeaderHeight = _sectionFooterHeight = 10;
}

void UITableView::setDataSource(std::weak_ptr<UITableViewDataSource> d) {
    _dataSource = std::move(d);
    // Counts are not queried now; the next ensureGeometry, from layout or a geometry query,
    // rebuilds them.
    _geometryValid = false;
    setNeedsLayout();
}

void UITableView::setDelegate(std::weak_ptr<UITableViewDelegate> d) {
    _delegate = d;
    // The same object also becomes the scroll delegate. Locking and rewrapping converts the
    // pointer type; if d has already expired, the scroll delegate is left empty.
    UIScrollView::setDelegate(std::weak_ptr<UIScrollViewDelegate>(d.lock()));
    _geometryValid = false;
    setNeedsLayout();
}

void UITableView::setTableHeaderView(std::shared_ptr<UIView> v) {
    // The old view is removed before the new one is stored, so a replacement never leaves a stale
    // subview. Passing null just clears it.
    if (_tableHeaderView) _tableHeaderView->removeFromSuperview();
    _tableHeaderView = std::move(v);
    if (_tableHeaderView) addSubview(_tableHeaderView);
    _geometryValid = false;
    setNeedsLayout();
}

void UITableView::setTableFooterView(std::shared_ptr<UIView> v) {
    if (_tableFooterView) _tableFooterView->removeFromSuperview();
    _tableFooterView = std::move(v);
    if (_tableFooterView) addSubview(_tableFooterView);
    _geometryValid = false;
    setNeedsLayout();
}

void UITableView::setBackgroundView(std::shared_ptr<UIView> v) {
    if (_backgroundView) _backgroundView->removeFromSuperview();
    _backgroundView = std::move(v);
    // Index 0 keeps the background beneath everything; layoutSubviews inserts cells at index 1
    // when a background exists. Geometry is unaffected, so _geometryValid stays as it is.
    if (_backgroundView) insertSubviewAtIndex(_backgroundView, 0);
    setNeedsLayout();
}

// ---- cells ---------------------------------------------------------------------------

void UITableView::registerClass(CellFactory factory, const std::string& id) { _factories[id] = std::move(factory); }

void UITableView::registerNib(const std::string& nibName, const std::string& id) {
    // Loads the nib on every call and returns its first top-level UITableViewCell, stamped with
    // the requested identifier, or null if there is none.
    _factories[id] = [nibName](const std::string& reuse) -> std::shared_ptr<UITableViewCell> {
        for (auto& o : UINib::loadNibNamed(nibName, nullptr))
            if (auto c = std::dynamic_pointer_cast<UITableViewCell>(o)) {
                c->setReuseIdentifier(reuse);
                return c;
            }
        return nullptr;
    };
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& id) {
    // operator[] creates an empty pool for an unknown identifier. Pooled cells come back last-in,
    // first-out, after prepareForReuse.
    auto& pool = _pool[id];
    if (!pool.empty()) {
        auto c = pool.back();
        pool.pop_back();
        c->prepareForReuse();
        return c;
    }
    auto it = _factories.find(id);
    // Unregistered identifiers with an empty pool give null.
    if (it == _factories.end()) return nullptr;
    auto c = it->second(id);
    // Tags cells the factory left untagged, so enqueue can return them to this pool.
    if (c && !c->reuseIdentifier()) c->setReuseIdentifier(id);
    return c;
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& id,
                                                                                const NSIndexPath&) {
    // The index path is not used; this overload only adds a log line on failure.
    auto c = dequeueReusableCellWithIdentifier(id);
    if (!c) PLog("UITableView", "unable to dequeue a cell with identifier {}", id);
    return c;
}

void UITableView::enqueue(const std::shared_ptr<UITableViewCell>& cell) {
    if (!cell) return;
    cell->removeFromSuperview();
    // Selection is cleared without animation so a reused cell starts unselected.
    cell->setSelected(false, false);
    // A cell with no reuse identifier is not pooled and is simply let go.
    if (cell->reuseIdentifier()) _pool[*cell->reuseIdentifier()].push_back(cell);
}

// ---- data ------------------------------------------------------------------------------

void UITableView::ensureGeometry() {
    if (!_geometryValid) rebuildGeometry();
}

// Sections are laid out one after another, starting below the table header view. Each Section
// stores its top, header and footer heights, and rows+1 row tops: rowTops[r] is row r's top,
// rowTops[r+1] its bottom, and rowTops.back() the footer's top. For example, a 44-point table
// header, a 10-point section header, two 50-point rows and a 10-point footer give top 44, rowTops
// {54, 104, 154}, and a section ending at 164.
void UITableView::rebuildGeometry() {
    // Set first, so a callback below that queries geometry does not start another rebuild.
    _geometryValid = true;
    auto ds = dataSource();
    auto dl = delegate();
    _sections.clear();
    // Negative counts are treated as zero, and no data source means no sections.
    long n = ds ? std::max(0L, ds->numberOfSectionsInTableView(*this)) : 0;
    CGFloat y = _tableHeaderView ? _tableHeaderView->frame().size.height : 0;
    for (long s = 0; s < n; ++s) {
        Section sec;
        sec.rows = std::max(0L, ds->tableViewNumberOfRowsInSection(*this, s));
        auto h = dl ? dl->tableViewHeightForHeaderInSection(*this, s) : std::nullopt;
        bool hasHeader =
            (dl && dl->tableViewViewForHeaderInSection(*this, s)) || ds->tableViewTitleForHeaderInSection(*this, s);
        // A height from the delegate wins, even zero. Otherwise a header view or title, or grouped
        // style, reserves _sectionHeaderHeight.
        sec.header = h ? *h : (hasHeader || _style == UITableViewStyleGrouped ? _sectionHeaderHeight : 0);
        auto f = dl ? dl->tableViewHeightForFooterInSection(*this, s) : std::nullopt;
        // Footers reserve space for a title only; a delegate footer view alone does not.
        bool hasFooter = ds->tableViewTitleForFooterInSection(*this, s).has_value();
        sec.footer = f ? *f : (hasFooter || _style == UITableViewStyleGrouped ? _sectionFooterHeight : 0);
        sec.top = y;
        y += sec.header;
        sec.rowTops.reserve(static_cast<std::size_t>(sec.rows) + 1);
        sec.rowTops.push_back(y);
        for (long r = 0; r < sec.rows; ++r) {
            auto rh = dl ? dl->tableViewHeightForRowAtIndexPath(*this, {s, r}) : std::nullopt;
            y += rh ? *rh : _rowHeight;
            sec.rowTops.push_back(y);
        }
        y += sec.footer;
        _sections.push_back(std::move(sec));
    }
    if (_tableFooterView) y += _tableFooterView->frame().size.height;
    // Content width follows the bounds. setContentSize may pull the offset back if the content
    // shrank.
    setContentSize({bounds().size.width, y});
}

long UITableView::numberOfRowsInSection(long section) const {
    // const_cast lets const queries fill the lazy geometry cache.
    const_cast<UITableView*>(this)->ensureGeometry();
    if (section < 0 || section >= numberOfSections()) return 0;
    return _sections[static_cast<std::size_t>(section)].rows;
}

void UITableView::removeAllVisible() {
    auto dl = delegate();
    // The visible map is moved out first, so delegate callbacks in the loop see a table with no
    // visible cells; clear() makes the moved-from map definitely empty.
    auto visible = std::move(_visible);
    _visible.clear();
    for (auto& [ip, cell] : visible) {
        if (dl) dl->tableViewDidEndDisplayingCellForRowAtIndexPath(*this, *cell, ip);
        enqueue(cell);
    }
    // Header and footer views are not pooled, only removed.
    for (auto* m : {&_headers, &_footers}) {
        for (auto& [s, v] : *m) v->removeFromSuperview();
        m->clear();
    }
}

void UITableView::reloadData() {
    // Holds a strong reference while callbacks run, in case one drops the table's last owner; this
    // is null if no shared_ptr owns the table.
    auto keep = weak_from_this().lock();
    // Old cells leave, with did-end-displaying for their old paths, before geometry changes; then
    // layout asks for fresh cells straight away.
    removeAllVisible();
    _selected.clear();
    rebuildGeometry();
    setNeedsLayout();
    layoutIfNeeded();
}

void UITableView::beginUpdates() { ++_updateDepth; }

void UITableView::endUpdates() {
    // An unmatched endUpdates does not underflow; it just applies whatever is pending.
    if (_updateDepth > 0) --_updateDepth;
    if (_updateDepth == 0) applyUpdates();
}

void UITableView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion) {
    auto keep = weak_from_this().lock();
    beginUpdates();
    if (updates) updates();
    endUpdates();
    if (completion)
        NSRunLoop::mainRunLoop().scheduleAfter(kScrollAnimationDuration, [completion] { completion(true); });
}

void UITableView::applyUpdatesUnlessBatching() {
    if (_updateDepth == 0) applyUpdates();
}

void UITableView::addRows(RowUpdate::Kind kind, const std::vector<NSIndexPath>& paths, UITableViewRowAnimation a) {
    // Only the last animation passed is remembered, across a whole batch.
    _lastAnimation = a;
    for (auto& p : paths) _updates.rows.push_back({kind, p});
    applyUpdatesUnlessBatching();
}

void UITableView::addSections(SectionUpdate::Kind kind, const std::vector<long>& sections, UITableViewRowAnimation a) {
    _lastAnimation = a;
    for (long s : sections) _updates.sections.push_back({kind, s});
    applyUpdatesUnlessBatching();
}

void UITableView::insertRowsAtIndexPaths(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation a) {
    addRows(RowUpdate::Insert, paths, a);
}

void UITableView::deleteRowsAtIndexPaths(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation a) {
    addRows(RowUpdate::Delete, paths, a);
}

void UITableView::reloadRowsAtIndexPaths(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation a) {
    addRows(RowUpdate::Reload, paths, a);
}

void UITableView::moveRowAtIndexPath(const NSIndexPath& from, const NSIndexPath& to) {
    // A move records both paths and leaves _lastAnimation unchanged.
    _updates.rows.push_back({RowUpdate::Move, from, to});
    applyUpdatesUnlessBatching();
}

void UITableView::insertSections(const std::vector<long>& sections, UITableViewRowAnimation a) {
    addSections(SectionUpdate::Insert, sections, a);
}

void UITableView::deleteSections(const std::vector<long>& sections, UITableViewRowAnimation a) {
    addSections(SectionUpdate::Delete, sections, a);
}

void UITableView::reloadSections(const std::vector<long>& sections, UITableViewRowAnimation a) {
    addSections(SectionUpdate::Reload, sections, a);
}

void UITableView::applyUpdates() {
    auto keep = weak_from_this().lock();
    // The queue is taken out first, so edits queued by callbacks during application start a new
    // queue.
    auto updates = std::move(_updates);
    _updates = {};
    if (updates.empty()) return;
    ensureGeometry();
    std::vector<long> counts;
    // The old row counts come from the cached geometry; resolveRowUpdates checks them plus the
    // queued edits against the data source's new counts.
    for (auto& section : _sections) counts.push_back(section.rows);
    auto ds = dataSource();
    auto moves = resolveRowUpdates(
        updates, counts, ds ? std::max(0L, ds->numberOfSectionsInTableView(*this)) : 0,
        [&](long s) { return std::max(0L, ds->tableViewNumberOfRowsInSection(*this, s)); }, "UITableView", "rows");
    // No result means the edits could not be reconciled, so the whole table reloads instead.
    if (!moves) {
        reloadData();
        return;
    }
    auto dl = delegate();
    // Cells that moveVisible hands back get did-end-displaying and return to the pool.
    moves->moveVisible(_visible, [&](const NSIndexPath& ip, const auto& cell) {
        if (dl) dl->tableViewDidEndDisplayingCellForRowAtIndexPath(*this, *cell, ip);
        enqueue(cell);
    });
    _selected = moves->movedSelection(_selected);
    // Header and footer views follow their sections; those of deleted and reloaded ones go.
    for (auto* views : {&_headers, &_footers}) {
        std::map<long, std::shared_ptr<UIView>> moved;
        for (auto& [s, v] : *views) {
            // Views whose section has no new index are removed from the view tree.
            if (auto to = moves->newSectionOf(s))
                moved[*to] = v;
            else
                v->removeFromSuperview();
        }
        *views = std::move(moved);
    }
    // Geometry is rebuilt from the new counts, and layout then fetches cells for newly visible
    // rows.
    rebuildGeometry();
    setNeedsLayout();
    layoutIfNeeded();
}

// ---- geometry ------------------------------------------------------------------------------

CGRect UITableView::rectForSection(long s) const {
    const_cast<UITableView*>(this)->ensureGeometry();
    if (s < 0 || s >= numberOfSections()) return CGRectZero;
    const auto& sec = _sections[static_cast<std::size_t>(s)];
    // Spans the section's header, rows and footer. An out-of-range section gives a zero rect, as
    // do the other rect queries.
    return CGRectMake(0, sec.top, bounds().size.width, sec.bottom() - sec.top);
}

CGRect UITableView::rectForHeaderInSection(long s) const {
    const_cast<UITableView*>(this)->ensureGeometry();
    if (s < 0 || s >= numberOfSections()) return CGRectZero;
    const auto& sec = _sections[static_cast<std::size_t>(s)];
    return CGRectMake(0, sec.top, bounds().size.width, sec.header);
}

CGRect UITableView::rectForFooterInSection(long s) const {
    const_cast<UITableView*>(this)->ensureGeometry();
    if (s < 0 || s >= numberOfSections()) return CGRectZero;
    const auto& sec = _sections[static_cast<std::size_t>(s)];
    // The footer starts where the last row ends.
    return CGRectMake(0, sec.rowTops.back(), bounds().size.width, sec.footer);
}

CGRect UITableView::rectForRowAtIndexPath(const NSIndexPath& ip) const {
    const_cast<UITableView*>(this)->ensureGeometry();
    if (ip.section < 0 || ip.section >= numberOfSections()) return CGRectZero;
    const auto& sec = _sections[static_cast<std::size_t>(ip.section)];
    if (ip.row < 0 || ip.row >= sec.rows) return CGRectZero;
    auto r = static_cast<std::size_t>(ip.row);
    // The height is the gap between consecutive tops.
    return CGRectMake(0, sec.rowTops[r], bounds().size.width, sec.rowTops[r + 1] - sec.rowTops[r]);
}

std::pair<long, long> UITableView::sectionsInBand(CGFloat minY, CGFloat maxY) const {
    // The binary searches rely on sections being sorted by top. first is the first section ending
    // after minY; last is the first one from there starting at or after maxY. For example,
    // sections [0,100), [100,250) and [250,400) with band 120 to 260 give {1, 3}.
    auto first = std::partition_point(_sections.begin(), _sections.end(),
                                      [&](const Section& sec) { return sec.bottom() <= minY; });
    auto last = std::partition_point(first, _sections.end(), [&](const Section& sec) { return sec.top < maxY; });
    return {first - _sections.begin(), last - _sections.begin()};
}

namespace {
// The rows of a section whose spans meet [minY, maxY), as [first, last).
std::pair<long, long> rowsInBand(const std::vector<CGFloat>& rowTops, CGFloat minY, CGFloat maxY) {
    // Row bottoms are rowTops shifted by one, so the same array serves both searches.
    auto tops = rowTops.begin(), bottoms = rowTops.begin() + 1;
    // For example, rowTops {0, 50, 100, 150} with band 60 to 120: the first bottom above 60 is
    // 100, so first is 1; no top reaches 120, so last is 3, giving rows 1 and 2.
    long first = std::upper_bound(bottoms, rowTops.end(), minY) - bottoms;
    long last = std::lower_bound(tops, rowTops.end() - 1, maxY) - tops;
    // max keeps the range from inverting when the band falls in a header or footer.
    return {first, std::max(first, last)};
}
}  // namespace

std::optional<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint p) const {
    const_cast<UITableView*>(this)->ensureGeometry();
    // A zero-height band yields the first section ending after y; a point below every section
    // yields numberOfSections.
    long s = sectionsInBand(p.y, p.y).first;
    if (s >= numberOfSections()) return std::nullopt;
    const auto& tops = _sections[static_cast<std::size_t>(s)].rowTops;
    // The row whose span [top, bottom) holds the point; none in a header or footer.
    auto it = std::upper_bound(tops.begin(), tops.end(), p.y);
    // begin means y is in the section header; end means y is at or below the last row's bottom, in
    // the footer. For example, tops {54, 104, 154} and y 120 give row 1.
    if (it == tops.begin() || it == tops.end()) return std::nullopt;
    return NSIndexPath{s, (it - tops.begin()) - 1};
}

std::optional<NSIndexPath> UITableView::indexPathForCell(const UITableViewCell& cell) const {
    // Only visible cells are known, so an off-screen cell gives nullopt.
    return visibleIndexPathOf(_visible, cell);
}

std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(const NSIndexPath& ip) const {
    // Null for rows without a visible cell, even when the path is valid.
    return visibleCellAt(_visible, ip);
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() const { return visibleCellsOf(_visible); }

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() const { return visibleIndexPathsOf(_visible); }

std::shared_ptr<UIView> UITableView::headerViewForSection(long s) const {
    // Only headers currently on screen are kept, so an off-screen section gives null.
    auto it = _headers.find(s);
    return it == _headers.end() ? nullptr : it->second;
}

void UITableView::scrollToRowAtIndexPath(const NSIndexPath& ip, UITableViewScrollPosition pos, bool animated) {
    CGRect r = rectForRowAtIndexPath(ip);
    CGFloat h = bounds().size.height;
    CGPoint o = contentOffset();
    // For example, a row at 500 with height 50 in a 400-point view scrolls to 325 for Middle (525
    // − 200).
    switch (pos) {
        case UITableViewScrollPositionTop:
            o.y = r.origin.y;
            break;
        case UITableViewScrollPositionMiddle:
            o.y = CGRectGetMidY(r) - h / 2;
            break;
        case UITableViewScrollPositionBottom:
            o.y = CGRectGetMaxY(r) - h;
            break;
        default:
            // Any other position falls back to the minimal scroll that shows the rect.
            return scrollRectToVisible(r, animated);
    }
    CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
    // Only y changes; it is clamped so Top and Bottom never scroll past the content ends.
    o.y = std::clamp(o.y, lo.y, hi.y);
    setContentOffset(o, animated);
}

// ---- layout ---------------------------------------------------------------------------------

void UITableView::layoutSubviews() {
    auto keep = weak_from_this().lock();
    ensureGeometry();
    auto ds = dataSource();
    auto dl = delegate();
    CGRect visibleRect = bounds();
    CGFloat w = visibleRect.size.width;
    // The background is pinned to the bounds, so it stays put while content scrolls.
    if (_backgroundView) _backgroundView->setFrame(visibleRect);
    if (_tableHeaderView) {
        CGRect f = _tableHeaderView->frame();
        _tableHeaderView->setFrame(CGRectMake(0, 0, w, f.size.height));
    }
    if (_tableFooterView) {
        CGRect f = _tableFooterView->frame();
        // The table footer sits at the very end of the content, keeping its own height.
        _tableFooterView->setFrame(CGRectMake(0, contentSize().height - f.size.height, w, f.size.height));
    }
    // Rows span the table's width; nothing shows when that is scrolled out sideways.
    bool across = std::min(w, CGRectGetMaxX(visibleRect)) > std::max(0.0, CGRectGetMinX(visibleRect));
    CGFloat minY = CGRectGetMinY(visibleRect), maxY = CGRectGetMaxY(visibleRect);
    // An empty band or a sideways scroll-out selects no sections, so every row, header and footer
    // below is dropped.
    auto [firstSection, lastSection] = across && maxY > minY ? sectionsInBand(minY, maxY) : std::pair{0L, 0L};
    std::set<NSIndexPath> wanted;
    for (long s = firstSection; s < lastSection; ++s) {
        const auto& tops = _sections[static_cast<std::size_t>(s)].rowTops;
        auto [first, last] = rowsInBand(tops, minY, maxY);
        for (long r = first; r < last; ++r)
            if (tops[static_cast<std::size_t>(r) + 1] > tops[static_cast<std::size_t>(r)]) wanted.insert({s, r});
    }
    // Cells for rows no longer wanted get did-end-displaying and go back to the pool.
    dropUnwanted(_visible, wanted, [&](const NSIndexPath& ip, const auto& cell) {
        if (dl) dl->tableViewDidEndDisplayingCellForRowAtIndexPath(*this, *cell, ip);
        enqueue(cell);
    });
    for (auto& ip : wanted) {
        auto it = _visible.find(ip);
        std::shared_ptr<UITableViewCell> cell;
        if (it != _visible.end()) {
            cell = it->second;
        } else {
            // Without a data source no new cells can be made, so the loop stops.
            if (!ds) break;
            cell = ds->tableViewCellForRowAtIndexPath(*this, ip);
            if (!cell) {
                PLog("UITableView", "the data source returned no cell for row {}", ip.description());
                // A missing cell is logged and the row is left empty; it is asked for again on the
                // next layout.
                continue;
            }
            _visible[ip] = cell;
            // New cells get the current editing and selection state before willDisplay, so the
            // delegate sees them set up.
            cell->setEditing(_editing, false);
            cell->setSelected(_selected.count(ip) > 0, false);
            if (dl) dl->tableViewWillDisplayCellForRowAtIndexPath(*this, *cell, ip);
        }
        // The frame is reset on every pass, so existing cells follow geometry changes.
        cell->setFrame(rectForRowAtIndexPath(ip));
        // New cells go low in the subview order, just above any background, so headers and footers
        // added later draw over them.
        if (cell->superviewPtr() != this) insertSubviewAtIndex(cell, _backgroundView ? 1 : 0);
    }
    // Section headers and footers on screen.
    for (auto* which : {&_headers, &_footers}) {
        bool header = which == &_headers;
        std::map<long, std::shared_ptr<UIView>> keepViews;
        for (long s = firstSection; s < lastSection; ++s) {
            CGRect r = header ? rectForHeaderInSection(s) : rectForFooterInSection(s);
            // A zero-height or off-screen header or footer is skipped, and so dropped below.
            if (r.size.height <= 0 || !CGRectIntersectsRect(r, visibleRect)) continue;
            std::shared_ptr<UIView> v;
            if (auto it = which->find(s); it != which->end()) v = it->second;
            // An existing view is kept; otherwise the delegate's view is used, and failing that, a
            // label for the data source's title.
            if (!v && dl)
                v = header ? dl->tableViewViewForHeaderInSection(*this, s)
                           : dl->tableViewViewForFooterInSection(*this, s);
            if (!v && ds) {
                auto title = header ? ds->tableViewTitleForHeaderInSection(*this, s)
                                    : ds->tableViewTitleForFooterInSection(*this, s);
                if (title) {
                    auto label = std::make_shared<UILabel>(r);
                    label->setText(title);
                    v = label;
                }
            }
            if (!v) continue;
            v->setFrame(r);
            if (v->superviewPtr() != this) addSubview(v);
            keepViews[s] = v;
        }
        // Views whose sections are no longer kept are removed from the view tree.
        for (auto& [s, v] : *which)
            if (!keepViews.count(s)) v->removeFromSuperview();
        *which = std::move(keepViews);
    }
}

// ---- selection --------------------------------------------------------------------------------

std::optional<NSIndexPath> UITableView::indexPathForSelectedRow() const {
    if (_selected.empty()) return std::nullopt;
    // With several selected rows, this returns the first in the set's order.
    return *_selected.begin();
}

std::vector<NSIndexPath> UITableView::indexPathsForSelectedRows() const { return {_selected.begin(), _selected.end()}; }

void UITableView::selectRowAtIndexPath(const std::optional<NSIndexPath>& ip, bool animated,
                                       UITableViewScrollPosition pos) {
    if (!ip) {
        // Iterates a copy because deselecting erases from _selected. Programmatic selection makes
        // no delegate calls.
        for (auto& s : std::set<NSIndexPath>(_selected)) deselectRowAtIndexPath(s, animated);
        return;
    }
    // In single-selection mode every other selected row is cleared first.
    if (!_allowsMultipleSelection)
        for (auto& s : std::set<NSIndexPath>(_selected))
            if (s != *ip) deselectRowAtIndexPath(s, animated);
    _selected.insert(*ip);
    // A row without a visible cell gets its look when layout creates the cell.
    if (auto c = cellForRowAtIndexPath(*ip)) c->setSelected(true, animated);
    if (pos != UITableViewScrollPositionNone) scrollToRowAtIndexPath(*ip, pos, animated);
}

void UITableView::deselectRowAtIndexPath(const NSIndexPath& ip, bool animated) {
    _selected.erase(ip);
    if (auto c = cellForRowAtIndexPath(ip)) c->setSelected(false, animated);
}

void UITableView::tapRowAtIndexPath(const NSIndexPath& ip) {
    auto keep = weak_from_this().lock();
    // Checks run in order: selection allowed, path in range, highlight allowed, then willSelect,
    // which may redirect or cancel.
    if (!_allowsSelection || (_editing && !_allowsSelectionDuringEditing)) return;
    if (ip.section < 0 || ip.section >= numberOfSections() || ip.row < 0 || ip.row >= numberOfRowsInSection(ip.section))
        return;
    auto dl = delegate();
    if (dl && !dl->tableViewShouldHighlightRowAtIndexPath(*this, ip)) return;
    std::optional<NSIndexPath> target = dl ? dl->tableViewWillSelectRowAtIndexPath(*this, ip) : ip;
    if (!target) return;
    // In multiple-selection mode, tapping a selected row toggles it off.
    if (_allowsMultipleSelection && _selected.count(*target)) {
        deselectRowAtIndexPath(*target, false);
        if (dl) dl->tableViewDidDeselectRowAtIndexPath(*this, *target);
        return;
    }
    if (!_allowsMultipleSelection)
        for (auto& s : std::set<NSIndexPath>(_selected))
            if (s != *target) {
                // Each row cleared by a single-selection tap gets its own didDeselect before the
                // new didSelect.
                deselectRowAtIndexPath(s, false);
                if (dl) dl->tableViewDidDeselectRowAtIndexPath(*this, s);
            }
    _selected.insert(*target);
    if (auto c = cellForRowAtIndexPath(*target)) c->setSelected(true, false);
    if (dl) dl->tableViewDidSelectRowAtIndexPath(*this, *target);
}

void UITableView::cellWasTapped(UITableViewCell& cell) {
    // Taps on cells with no visible index path are ignored.
    if (auto ip = indexPathForCell(cell)) tapRowAtIndexPath(*ip);
}

// ---- editing ---------------------------------------------------------------------------------------

void UITableView::setEditing(bool editing, bool animated) {
    _editing = editing;
    // Only visible cells change now; others take _editing when layout creates them.
    for (auto& [ip, c] : _visible) c->setEditing(editing, animated);
}

void UITableView::commitEditingStyleByUser(UITableViewCellEditingStyle style, const NSIndexPath& ip) {
    auto ds = dataSource();
    // Nothing happens without a data source that allows editing this row.
    if (!ds || !ds->tableViewCanEditRowAtIndexPath(*this, ip)) return;
    // The table changes no rows itself; any deletion comes from the data source calling the update
    // methods.
    ds->tableViewCommitEditingStyleForRowAtIndexPath(*this, style, ip);
}
