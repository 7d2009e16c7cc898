#pragma once
// The title strip of one group of downloaded files, from the nib
// "FilesSectionHeaderView_iPhone" or "FilesSectionHeaderView_iPad".
#include <memory>
#include <string>

#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

class FilesSectionHeaderView : public UIView {
public:
    using UIView::UIView;

    static void registerNibs();

    std::shared_ptr<UILabel> titleLabel() const { return _titleLabel.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

private:
    std::weak_ptr<UILabel> _titleLabel;
};
