/*
 * Builds the segmented control from segment dictionaries. setSegments clears the old views, sizes
 * the control, and adds a separator between neighbours plus one QKSegmentButton per dictionary.
 * Each button is tagged with its index and linked back weakly. A touch-down goes through
 * segmentButtonClicked to setSelectedIndex, which sends value-changed only when the index differs.
 */
#include "QKSegmentedControl.h"

#include <cmath>

#include <nlohmann/json.hpp>

QKSegmentedControl::QKSegmentedControl(CGRect frame) : UIControl(frame) { setup(); }

void QKSegmentedControl::setup() {
    setClipsToBounds(true);
    // Segments are not resized when setSegments sets the frame to zero and then to its full width.
    setAutoresizesSubviews(false);
    setBackgroundColor(UIColor::clearColor());
}

void QKSegmentedControl::setSegments(const std::vector<nlohmann::json>& segments) {
    // Resetting to -1 makes the final setSelectedIndex(0) differ from the stored index, so
    // value-changed is sent on every non-empty rebuild.
    _selectedIndex = -1;
    _segmentButtons.clear();
    setFrame(CGRectZero);
    auto old = subviews();
    for (auto& v : old) v->removeFromSuperview();
    if (segments.empty()) return;

    auto n = static_cast<CGFloat>(segments.size());
    CGFloat w = _segmentSize.width, h = _segmentSize.height;
    CGFloat sw = _separatorSize.width, sh = _separatorSize.height;
    // Three 140-wide segments with 1-point separators make 3 * 140 + 2 * 1 = 422 by 60. Separators
    // 34 high then start at y floor((60 - 34) / 2) = 13.
    setFrame(CGRectMake(0, 0, n * w + (n - 1) * sw, h));
    CGFloat y = std::floor((std::floor(h) - sh) / 2);

    auto self = std::static_pointer_cast<QKSegmentedControl>(sharedView());
    std::vector<std::shared_ptr<QKSegmentButton>> buttons;
    for (std::size_t index = 0; index < segments.size(); ++index) {
        auto i = static_cast<CGFloat>(index);
        CGFloat x = i * w + i * sw;
        // This is skipped for the first segment. The second segment starts at x 141, with its
        // separator at 140.
        if (i * w != 0) {
            auto separator = std::make_shared<UIView>(CGRectMake(x - sw, y, sw, sh));
            separator->setBackgroundColor(_separatorColor);
            addSubview(separator);
        }
        auto button = std::make_shared<QKSegmentButton>(CGRectMake(x, 0, w, h));
        button->setControl(self);
        button->updateSelectorColor(_selectorColor);
        button->updateSelectorHeight(_selectorHeight);
        addSubview(button);
        // Labels are laid out only after the frame and control link are set, since updateLabels
        // reads both.
        button->updateLabels(segments[index]);
        button->addTarget(self, &QKSegmentedControl::segmentButtonClicked, UIControlEventTouchDown);
        button->setTag(static_cast<long>(index));
        buttons.push_back(button);
    }
    _segmentButtons = std::move(buttons);
    setSelectedIndex(0);
}

void QKSegmentedControl::setSelectedIndex(long long index) {
    if (index == _selectedIndex) return;
    updateSelectedIndex(index);
    sendActionsForControlEvents(UIControlEventValueChanged);
}

void QKSegmentedControl::updateSelectedIndex(long long index) {
    _selectedIndex = index;
    for (auto& b : _segmentButtons) b->setSelected(false);
    // An index outside the segments selects none (the screens pass only valid ones).
    if (!_segmentButtons.empty() && index >= 0 && static_cast<std::size_t>(index) < _segmentButtons.size())
        _segmentButtons[static_cast<std::size_t>(index)]->setSelected(true);
}

void QKSegmentedControl::updateBageCounter(long long count, long long segmentIndex) {
    std::shared_ptr<UIView> view;
    if (segmentIndex == 0) {
        // A lookup by tag 0 would find the control itself.
        for (const auto& v : subviews())
            if (std::dynamic_pointer_cast<QKSegmentButton>(v) && v->tag() == 0) {
                view = v;
                break;
            }
    } else {
        view = viewWithTag(static_cast<long>(segmentIndex));
    }
    if (auto button = std::dynamic_pointer_cast<QKSegmentButton>(view)) button->updateBadgeCounter(count);
}

void QKSegmentedControl::segmentButtonClicked(UIControl& button) { setSelectedIndex(button.tag()); }
