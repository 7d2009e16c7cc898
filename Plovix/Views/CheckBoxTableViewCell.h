/*
 * The cell holds its two views weakly, so they live only as long as the content view keeps them.
 * Its awakeFromNib and setSelected overrides just forward to the base.
 */
#pragma once
// A row of the targeting question lists: a title and the mark of the chosen row.
#include <memory>
#include <string>

#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "Views/UIXibCell.h"

class CheckBoxTableViewCell : public UIXibCell {
public:
    using UIXibCell::UIXibCell;

    static const std::string& nibName();
    static void registerNib();

    void awakeFromNib() override { UIXibCell::awakeFromNib(); }
    void setSelected(bool selected, bool animated) override { UIXibCell::setSelected(selected, animated); }

    std::shared_ptr<UILabel> titleLabel() const { return _titleLabel.lock(); }
    std::shared_ptr<UIImageView> checkmarkImageView() const { return _checkmarkImageView.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

private:
    // The accessors return null once the content view has dropped the view.
    std::weak_ptr<UILabel> _titleLabel;
    std::weak_ptr<UIImageView> _checkmarkImageView;
};
