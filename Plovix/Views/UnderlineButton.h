#pragma once
// A text button with a line along its bottom edge: the nib's tag is the
// line's thickness and the nib's title shadow colour its colour; title and
// line are greyed to half alpha while disabled.
#include <memory>

#include "HighlightableButton.h"

class UnderlineButton : public HighlightableButton {
public:
    explicit UnderlineButton(CGRect frame = CGRectZero) : HighlightableButton(frame) {}
    void initWithCoder() override;
    void setEnabled(bool enabled) override;

    const std::shared_ptr<UIView>& lineView() const { return _lineView; }
    UIColor normalTextColor() const { return _normalTextColor; }
    UIColor disabledTextColor() const { return _disabledTextColor; }
    UIColor normalLineColor() const { return _normalLineColor; }
    UIColor disabledLineColor() const { return _disabledLineColor; }

private:
    std::shared_ptr<UIView> _lineView;
    UIColor _normalTextColor, _disabledTextColor, _normalLineColor, _disabledLineColor;
};
