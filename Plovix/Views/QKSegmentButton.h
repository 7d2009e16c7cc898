#pragma once
// One segment of a QKSegmentedControl: a button that draws nothing itself
// and carries a title line, a details line, a selection bar and a badge.
#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "UIKit/UIButton.h"

class QKSegmentedControl;

class QKSegmentButton : public UIButton {
public:
    explicit QKSegmentButton(CGRect frame = CGRectZero);

    void updateSelectorHeight(CGFloat height);
    void updateSelectorColor(const UIColor& color);
    // Lays out the title and details of a segment dictionary.
    void updateLabels(const nlohmann::json& segment);
    void updateBadgeCounter(long long count);
    void setSelected(bool selected) override;

    std::shared_ptr<QKSegmentedControl> control() const { return _control.lock(); }
    void setControl(std::weak_ptr<QKSegmentedControl> c) { _control = std::move(c); }

    const std::shared_ptr<UIView>& selectorView() const { return _selectorView; }
    const std::shared_ptr<UILabel>& titlelabel() const { return _titlelabel; }
    const std::shared_ptr<UILabel>& detailslabel() const { return _detailslabel; }
    const std::shared_ptr<UILabel>& badgeLabel() const { return _badgeLabel; }

private:
    std::shared_ptr<UIView> _selectorView;
    std::shared_ptr<UILabel> _titlelabel, _detailslabel, _badgeLabel;
    std::weak_ptr<QKSegmentedControl> _control;
};
