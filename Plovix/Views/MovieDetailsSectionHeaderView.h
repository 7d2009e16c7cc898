#pragma once
// A header bar with one title label, made from the nib
// "MovieDetailsSectionHeaderView_iPad" or "MovieDetailsSectionHeaderView_iPhone".
#include <memory>

#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

class MovieDetailsSectionHeaderView : public UIView {
public:
    using UIView::UIView;

    static void registerNibs();

    std::shared_ptr<UILabel> titleLabel() const { return _titleLabel.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

private:
    std::weak_ptr<UILabel> _titleLabel;
};
