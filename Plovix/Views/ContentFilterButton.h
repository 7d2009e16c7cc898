#pragma once
// The sort, year and genre buttons of the iPad lists: a value text with a
// small caption under it; the button's width follows the value text.
#include <memory>
#include <string>

#include "HighlightableButton.h"

class ContentFilterButton : public HighlightableButton {
public:
    static constexpr CGFloat kExtraWidth = 30;

    explicit ContentFilterButton(CGRect frame = CGRectZero) : HighlightableButton(frame) {}
    void initWithCoder() override;

    void updateMainText(const std::string& text);
    const std::shared_ptr<UILabel>& mainLabel() const { return _mainLabel; }
    void setMainLabel(std::shared_ptr<UILabel> l) { _mainLabel = std::move(l); }
    const std::shared_ptr<UILabel>& descriptionLabel() const { return _descriptionLabel; }
    void setDescriptionLabel(std::shared_ptr<UILabel> l) { _descriptionLabel = std::move(l); }

private:
    std::shared_ptr<UILabel> _mainLabel, _descriptionLabel;
};
