#include "UIPickerView.h"

#include <algorithm>

UIPickerView::UIPickerView(CGRect frame)
    : UIView(frame.size.height > 0
                 ? frame
                 : CGRectMake(frame.origin.x, frame.origin.y, frame.size.width > 0 ? frame.size.width : 320, 216)) {}

long UIPickerView::numberOfComponents() const {
    auto ds = dataSource();
    return ds ? std::max(0L, ds->numberOfComponentsInPickerView(const_cast<UIPickerView&>(*this))) : 0;
}

long UIPickerView::numberOfRowsInComponent(long component) const {
    auto ds = dataSource();
    if (!ds || component < 0 || component >= numberOfComponents()) return 0;
    return std::max(0L, ds->pickerViewNumberOfRowsInComponent(const_cast<UIPickerView&>(*this), component));
}

void UIPickerView::reloadAllComponents() {
    long n = numberOfComponents();
    _selected.resize(static_cast<std::size_t>(n), 0);
    for (long c = 0; c < n; ++c) reloadComponent(c);
}

void UIPickerView::reloadComponent(long component) {
    if (component < 0) return;
    if (static_cast<std::size_t>(component) >= _selected.size())
        _selected.resize(static_cast<std::size_t>(component) + 1, 0);
    long rows = numberOfRowsInComponent(component);
    auto& s = _selected[static_cast<std::size_t>(component)];
    if (rows == 0)
        s = -1;
    else
        s = std::clamp(s < 0 ? 0 : s, 0L, rows - 1);
}

long UIPickerView::selectedRowInComponent(long component) const {
    if (component < 0 || static_cast<std::size_t>(component) >= _selected.size()) {
        return numberOfRowsInComponent(component) > 0 ? 0 : -1;
    }
    return _selected[static_cast<std::size_t>(component)];
}

void UIPickerView::selectRow(long row, long component, bool) {
    if (component < 0 || row < 0 || row >= numberOfRowsInComponent(component)) return;
    if (static_cast<std::size_t>(component) >= _selected.size())
        _selected.resize(static_cast<std::size_t>(component) + 1, 0);
    _selected[static_cast<std::size_t>(component)] = row;
}

std::optional<NSAttributedString> UIPickerView::attributedTitleForRow(long row, long component) const {
    auto d = delegate();
    if (!d) return std::nullopt;
    return d->pickerViewAttributedTitleForRowForComponent(const_cast<UIPickerView&>(*this), row, component);
}

std::optional<std::string> UIPickerView::titleForRow(long row, long component) const {
    auto d = delegate();
    if (!d) return std::nullopt;
    if (auto a = d->pickerViewAttributedTitleForRowForComponent(const_cast<UIPickerView&>(*this), row, component))
        return a->string();
    return d->pickerViewTitleForRowForComponent(const_cast<UIPickerView&>(*this), row, component);
}

void UIPickerView::pickRow(long row, long component) {
    if (component < 0 || row < 0 || row >= numberOfRowsInComponent(component)) return;
    selectRow(row, component, true);
    auto keep = weak_from_this().lock();
    if (auto d = delegate()) d->pickerViewDidSelectRowInComponent(*this, row, component);
}
