#pragma once
// A row of the iPhone filter screen: the filter's name and its current choice.
#include <memory>
#include <string>

#include "UIKit/UILabel.h"
#include "Views/UIXibCell.h"

class UIFilterCell_iPhone : public UIXibCell {
public:
    using UIXibCell::UIXibCell;

    // The class name; also the nib's name.
    static const std::string& reuseIdentifier();
    static void registerNib();

    std::shared_ptr<UILabel> titleLabel() const { return _titleLabel.lock(); }
    std::shared_ptr<UILabel> filterLabel() const { return _filterLabel.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

private:
    std::weak_ptr<UILabel> _titleLabel, _filterLabel;
};
