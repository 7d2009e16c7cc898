#pragma once
// The side menu's row (UIMenuCell) with its icon, title and badge (BadgeLabel).
#include <memory>
#include <string>

#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"

class BadgeLabel : public UILabel {
public:
    using UILabel::UILabel;
    // "%ld" above 0, else the empty text.
    void setBadgeValue(long value);
};

class UIMenuCell : public UITableViewCell {
public:
    static constexpr CGFloat kHeight = 50;

    explicit UIMenuCell(std::optional<std::string> reuseIdentifier = std::nullopt);

    // The class name, computed once.
    static const std::string& reuseIdentifier();
    // A new cell from the nib named after the class.
    static std::shared_ptr<UIMenuCell> cellFromNib();
    static void registerNib();

    void awakeFromNib() override;
    void updateMenuTitle(const std::string& title);

    std::shared_ptr<UIImageView> iconImageView() const { return _iconImageView.lock(); }
    std::shared_ptr<UILabel> titleLabel() const { return _titleLabel.lock(); }
    std::shared_ptr<BadgeLabel> badgeLabel() const { return _badgeLabel.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

private:
    std::weak_ptr<UIImageView> _iconImageView;
    std::weak_ptr<UILabel> _titleLabel;
    std::weak_ptr<BadgeLabel> _badgeLabel;
};
