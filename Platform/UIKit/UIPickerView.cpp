/*
 * Lays out a picker's rows as labels in equal-width columns, one per component, with the selected
 * row in a band at the vertical middle, and turns taps and vertical drags into selections. Row and
 * component counts come from the data source on each call, floored at 0. _selected caches one row
 * per component, with -1 for an empty component. A touch runs through touchesBegan, which fixes
 * the component and start y, then touchesMoved, which sets _dragOffset past kDragSlop and relays
 * out, then touchesEnded or touchesCancelled, both of which call endDrag. A drag settles on
 * rowUnderBand; a tap maps its y to a row offset from the band.
 */
#include "UIPickerView.h"

#include <algorithm>
#include <cmath>

#include "UIFont.h"
#include "UILabel.h"
#include "UITouch.h"

// A frame with no positive height is given the default height of 216, and also a width of 320 when
// its width is not positive. A frame with a positive height is kept as given, even with zero
// width.
UIPickerView::UIPickerView(CGRect frame)
    : UIView(frame.size.height > 0
                 ? frame
                 : CGRectMake(frame.origin.x, frame.origin.y, frame.size.width > 0 ? frame.size.width : 320, 216)) {}

long UIPickerView::numberOfComponents() const {
    auto ds = dataSource();
    // A negative count from the data source reads as 0, so callers can loop from 0 without a
    // guard.
    return ds ? std::max(0L, ds->numberOfComponentsInPickerView(const_cast<UIPickerView&>(*this))) : 0;
}

long UIPickerView::numberOfRowsInComponent(long component) const {
    auto ds = dataSource();
    // Out-of-range components answer 0 without asking the data source, so the data source only
    // sees indices below its own component count.
    if (!ds || component < 0 || component >= numberOfComponents()) return 0;
    return std::max(0L, ds->pickerViewNumberOfRowsInComponent(const_cast<UIPickerView&>(*this), component));
}

void UIPickerView::reloadAllComponents() {
    long n = numberOfComponents();
    // New entries start at row 0 and surplus ones are dropped when the count shrinks;
    // reloadComponent then clamps each entry.
    _selected.resize(static_cast<std::size_t>(n), 0);
    for (long c = 0; c < n; ++c) reloadComponent(c);
    setNeedsLayout();
}

void UIPickerView::reloadComponent(long component) {
    if (component < 0) return;
    if (static_cast<std::size_t>(component) >= _selected.size())
        _selected.resize(static_cast<std::size_t>(component) + 1, 0);
    long rows = numberOfRowsInComponent(component);
    auto& s = _selected[static_cast<std::size_t>(component)];
    // An empty component stores -1. Otherwise a stored -1 becomes 0 and a row past the end is
    // pulled back, so row 7 with 5 rows becomes 4.
    if (rows == 0)
        s = -1;
    else
        s = std::clamp(s < 0 ? 0 : s, 0L, rows - 1);
}

long UIPickerView::selectedRowInComponent(long component) const {
    if (component < 0 || static_cast<std::size_t>(component) >= _selected.size()) {
        // A component never reloaded or selected reports 0 if it has rows and -1 if not, which is
        // what reloadComponent would store.
        return numberOfRowsInComponent(component) > 0 ? 0 : -1;
    }
    return _selected[static_cast<std::size_t>(component)];
}

void UIPickerView::selectRow(long row, long component, bool) {
    // Out-of-range rows are dropped without notice, the delegate is never told, and the animated
    // flag has no effect.
    if (component < 0 || row < 0 || row >= numberOfRowsInComponent(component)) return;
    if (static_cast<std::size_t>(component) >= _selected.size())
        _selected.resize(static_cast<std::size_t>(component) + 1, 0);
    _selected[static_cast<std::size_t>(component)] = row;
    setNeedsLayout();
}

CGFloat UIPickerView::rowHeightForComponent(long component) const {
    auto d = delegate();
    auto h = d ? d->pickerViewRowHeightForComponent(const_cast<UIPickerView&>(*this), component) : std::nullopt;
    // A delegate height of zero or less, or no answer at all, falls back to kDefaultRowHeight.
    return h && *h > 0 ? *h : kDefaultRowHeight;
}

void UIPickerView::layoutSubviews() {
    // Each layout discards and rebuilds the indicator lines and row labels, so _rowViews holds
    // only the views of the latest pass.
    for (auto& v : _rowViews) v->removeFromSuperview();
    _rowViews.clear();
    const long components = numberOfComponents();
    if (components <= 0) return;
    const CGRect b = bounds();
    const CGFloat width = b.size.width / static_cast<CGFloat>(components);
    for (long c = 0; c < components; ++c) {
        const CGFloat rowHeight = rowHeightForComponent(c);
        // middle is the top of the band. With a height of 216 and rows of 32, it is floor(184 / 2)
        // = 92.
        const CGFloat middle = std::floor((b.size.height - rowHeight) / 2);
        const long selected = selectedRowInComponent(c);
        const long rows = numberOfRowsInComponent(c);
        const CGFloat turned = c == _dragComponent ? _dragOffset : 0;
        // While a drag is under way, the row that would be settled on is shown at full opacity
        // instead of the stored selection.
        const long shown = c == _dragComponent ? rowUnderBand(c) : selected;
        if (_showsSelectionIndicator) {
            for (CGFloat y : {middle, middle + rowHeight}) {
                auto line = std::make_shared<UIView>(CGRectMake(c * width, y, width, 1));
                line->setBackgroundColor(UIColor::colorWithWhite(0.5, 0.6));
                line->setUserInteractionEnabled(false);
                addSubview(line);
                _rowViews.push_back(line);
            }
        }
        for (long row = 0; row < rows; ++row) {
            // Each row sits a whole number of rows from the selected one, shifted by the live drag
            // offset. With middle 92, selected row 3 and row 5, y = 92 + 2 * 32 = 156 before any
            // drag.
            const CGFloat y = middle + static_cast<CGFloat>(row - std::max(0L, selected)) * rowHeight + turned;
            // Rows lying wholly outside the bounds get no label.
            if (y + rowHeight <= 0 || y >= b.size.height) continue;
            auto label = std::make_shared<UILabel>(CGRectMake(c * width, y, width, rowHeight));
            label->setTextAlignment(NSTextAlignmentCenter);
            label->setFont(UIFont::fontWithName("HelveticaNeue", 21));
            label->setBackgroundColor(UIColor::clearColor());
            label->setUserInteractionEnabled(false);
            // The attributed title wins; the plain title is asked for only when there is no
            // attributed one.
            if (auto attributed = attributedTitleForRow(row, c))
                label->setAttributedText(attributed);
            else
                label->setText(titleForRow(row, c).value_or(""));
            // Rows away from the band fade, as on a turning wheel.
            label->setAlpha(row == shown ? 1.0 : 0.45);
            addSubview(label);
            _rowViews.push_back(label);
        }
    }
}

long UIPickerView::componentAt(CGPoint p) const {
    const long components = numberOfComponents();
    if (components <= 0) return -1;
    const CGFloat width = bounds().size.width / static_cast<CGFloat>(components);
    // Truncation picks the column: with width 300 and 3 components, x 250 gives 250 / 100 = 2.
    // Points beyond either side clamp to the end columns, and a zero width yields column 0.
    return width > 0 ? std::clamp(static_cast<long>(p.x / width), 0L, components - 1) : 0;
}

long UIPickerView::rowUnderBand(long component) const {
    const long rows = numberOfRowsInComponent(component);
    if (rows <= 0) return -1;
    const CGFloat turned = component == _dragComponent ? _dragOffset : 0;
    // A positive (downward) offset moves toward earlier rows. An offset of 70 with rows of 32
    // rounds to 2, so selected row 5 settles on row 3, clamped within the rows.
    const long moved = static_cast<long>(std::lround(turned / rowHeightForComponent(component)));
    return std::clamp(std::max(0L, selectedRowInComponent(component)) - moved, 0L, rows - 1);
}

void UIPickerView::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    UIView::touchesBegan(touches, event);
    if (touches.empty()) return;
    const CGPoint p = touches.front()->locationInView(this);
    // The component under the first touch stays fixed for the whole gesture. It is -1 when there
    // are no components, which makes touchesMoved ignore the touch.
    _dragComponent = componentAt(p);
    _dragStartY = p.y;
    _dragOffset = 0;
    // _dragging stays false until the finger passes kDragSlop, so a short press is treated as a
    // tap on release.
    _dragging = false;
}

void UIPickerView::touchesMoved(const UITouchSet& touches, UIEvent* event) {
    UIView::touchesMoved(touches, event);
    if (touches.empty() || _dragComponent < 0) return;
    const long rows = numberOfRowsInComponent(_dragComponent);
    if (rows <= 0) return;
    const CGFloat dy = touches.front()->locationInView(this).y - _dragStartY;
    // Below the slop nothing moves. Once past it, the drag continues even if the finger comes back
    // within 6 points of the start.
    if (!_dragging && std::fabs(dy) < kDragSlop) return;
    _dragging = true;
    // The wheel turns no further than its first and last rows, plus half a row of give.
    const CGFloat rowHeight = rowHeightForComponent(_dragComponent);
    const long selected = std::max(0L, selectedRowInComponent(_dragComponent));
    // most lets the first row reach the band and least lets the last row reach it. With selected
    // row 2, 5 rows and a height of 32, offsets run from -(2 + 0.5) * 32 = -80 to 80.
    const CGFloat most = (static_cast<CGFloat>(selected) + 0.5) * rowHeight;
    const CGFloat least = -(static_cast<CGFloat>(rows - 1 - selected) + 0.5) * rowHeight;
    _dragOffset = std::clamp(dy, least, most);
    setNeedsLayout();
}

void UIPickerView::endDrag() {
    _dragComponent = -1;
    _dragOffset = 0;
    _dragging = false;
    setNeedsLayout();
}

void UIPickerView::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    UIView::touchesEnded(touches, event);
    // While the picker is owned by a shared_ptr, keep holds it alive through the delegate call in
    // pickRow.
    auto keep = weak_from_this().lock();
    if (_dragging) {
        // The row must be read before endDrag, because endDrag zeroes the offset that rowUnderBand
        // depends on.
        const long component = _dragComponent;
        const long row = rowUnderBand(component);
        endDrag();
        if (row >= 0) pickRow(row, component);
        return;
    }
    endDrag();
    const long components = numberOfComponents();
    if (touches.empty() || components <= 0) return;
    const CGPoint p = touches.front()->locationInView(this);
    const CGRect b = bounds();
    const long c = componentAt(p);
    const CGFloat rowHeight = rowHeightForComponent(c);
    const CGFloat middle = std::floor((b.size.height - rowHeight) / 2);
    // floor makes a tap above the band negative. With middle 92 and rows of 32, y 60 gives
    // floor(-1) = -1, the row before the selected one; y 130 gives 1.
    const long offset = static_cast<long>(std::floor((p.y - middle) / rowHeight));
    const long row = std::max(0L, selectedRowInComponent(c)) + offset;
    // Taps beyond the first or last row select nothing.
    if (row >= 0 && row < numberOfRowsInComponent(c)) pickRow(row, c);
}

void UIPickerView::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
    UIView::touchesCancelled(touches, event);
    // A cancelled touch drops the drag without selecting a row.
    endDrag();
}

std::optional<NSAttributedString> UIPickerView::attributedTitleForRow(long row, long component) const {
    auto d = delegate();
    if (!d) return std::nullopt;
    return d->pickerViewAttributedTitleForRowForComponent(const_cast<UIPickerView&>(*this), row, component);
}

std::optional<std::string> UIPickerView::titleForRow(long row, long component) const {
    auto d = delegate();
    if (!d) return std::nullopt;
    // This uses the same precedence as layoutSubviews: the attributed title's plain text wins over
    // the plain title.
    if (auto a = d->pickerViewAttributedTitleForRowForComponent(const_cast<UIPickerView&>(*this), row, component))
        return a->string();
    return d->pickerViewTitleForRowForComponent(const_cast<UIPickerView&>(*this), row, component);
}

void UIPickerView::pickRow(long row, long component) {
    if (component < 0 || row < 0 || row >= numberOfRowsInComponent(component)) return;
    // selectRow runs first, so the delegate already sees the new selection when it is told.
    selectRow(row, component, true);
    auto keep = weak_from_this().lock();
    if (auto d = delegate()) d->pickerViewDidSelectRowInComponent(*this, row, component);
}
