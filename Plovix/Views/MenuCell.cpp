/*
 * Builds the side menu's row in code and registers it as a nib named after the class. registerNib
 * installs the builder once, and cellFromNib loads that nib and returns the cell. The icon, title
 * and badge are linked through setOutlet as weak references, so they resolve only while something
 * else holds the views; here they are content-view subviews. awakeFromNib adds the dimmed selected
 * background, and updateMenuTitle refits the title and moves the badge after it.
 */
#include "Views/MenuCell.h"

#include <mutex>

#include <fmt/format.h>

#include "Categories/UIDevice+Additions.h"
#include "Categories/UILabel+Sizes.h"
#include "Foundation/Dispatch.h"
#include "Managers/AppearanceManager.h"
#include "UIKit/UINib.h"

void BadgeLabel::setBadgeValue(long value) { setText(value > 0 ? fmt::format("{}", value) : std::string()); }

UIMenuCell::UIMenuCell(std::optional<std::string> reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, std::move(reuseIdentifier)) {}

const std::string& UIMenuCell::reuseIdentifier() {
    static const std::string name = "UIMenuCell";
    return name;
}

// A name it knows is claimed (returns true) even when the object has another type, which leaves
// that outlet empty. Any other name goes to the base class.
bool UIMenuCell::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "iconImageView") {
        _iconImageView = std::dynamic_pointer_cast<UIImageView>(object);
        return true;
    }
    if (name == "titleLabel") {
        _titleLabel = std::dynamic_pointer_cast<UILabel>(object);
        return true;
    }
    if (name == "badgeLabel") {
        _badgeLabel = std::dynamic_pointer_cast<BadgeLabel>(object);
        return true;
    }
    return UITableViewCell::setOutlet(name, object);
}

void UIMenuCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    CGFloat h = height();
    // Separator lines are half a point thick on retina screens and one point otherwise. For the
    // 50-point row, the bottom line starts at 49.5 with a 1-point line and at 50 with a half-point
    // one.
    CGFloat line = isRetina() ? 0.5 : 1;
    auto selected = std::make_shared<UIView>(CGRectMake(0, 0, 320, h));
    selected->setBackgroundColor(UIColor::colorWithWhite(0, 0.5));
    auto top = std::make_shared<UIView>(CGRectMake(0, 0, 320, line));
    auto bottom = std::make_shared<UIView>(CGRectMake(0, h - line + 0.5, 320, line));
    for (auto& l : {top, bottom}) {
        l->setBackgroundColor(UIColor::colorWithHexString("3D3D3D"));
        selected->addSubview(l);
    }
    setSelectedBackgroundView(selected);
}

void UIMenuCell::updateMenuTitle(const std::string& title) {
    auto label = titleLabel();
    if (!label) return;
    label->setText(title);
    // After adjustWidth, the badge's left edge sits 4 points past the title's right edge. For
    // example, a title ending at x 120 puts the badge at 124.
    adjustWidth(*label);
    if (auto badge = badgeLabel()) badge->setLeft(label->right() + 4);
}

std::shared_ptr<UIMenuCell> UIMenuCell::cellFromNib() {
    // Registering first means the nib exists before it is loaded. The first UIMenuCell among the
    // loaded objects is returned, or nullptr if there is none.
    registerNib();
    for (auto& object : UINib::loadNibNamed(reuseIdentifier(), nullptr))
        if (auto cell = std::dynamic_pointer_cast<UIMenuCell>(object)) return cell;
    return nullptr;
}

void UIMenuCell::registerNib() {
    static dispatch_once_t once;
    // dispatch_once makes every call after the first do nothing, so the builder is registered only
    // once.
    dispatch_once(&once, [] {
        UINib::registerNib(reuseIdentifier(), [](const std::shared_ptr<UIResponder>&) {
            auto cell = std::make_shared<UIMenuCell>(reuseIdentifier());
            cell->setFrame(CGRectMake(0, 0, 280, kHeight));
            auto& content = cell->contentView();
            // The 24-point icon at y 13 is centred in the 50-point row (13 + 12 = 25). The badge
            // starts at x 212, past the title's 58 to 208 span, until updateMenuTitle moves it.
            auto icon = std::make_shared<UIImageView>(CGRectMake(18, 13, 24, 24));
            icon->setContentMode(UIViewContentModeCenter);
            auto title = std::make_shared<UILabel>(CGRectMake(58, 0, 150, kHeight));
            title->setFont(AppearanceManager::helveticaNeueLightFontOfSize(18));
            title->setBackgroundColor(UIColor::clearColor());
            auto badge = std::make_shared<BadgeLabel>(CGRectMake(212, 8, 40, 16));
            badge->setFont(AppearanceManager::helveticaNeueLightFontOfSize(12));
            badge->setTextColor(AppearanceManager::appYellowColor());
            badge->setBackgroundColor(UIColor::clearColor());
            for (std::shared_ptr<UIView> v :
                 {std::shared_ptr<UIView>(icon), std::shared_ptr<UIView>(title), std::shared_ptr<UIView>(badge)})
                content->addSubview(v);
            cell->setOutlet("iconImageView", icon);
            cell->setOutlet("titleLabel", title);
            cell->setOutlet("badgeLabel", badge);
            return UINib::Contents{{cell}, {}};
        });
    });
}
