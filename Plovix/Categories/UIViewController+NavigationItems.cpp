/*
 * Installs bar items on a controller's navigation item: a title view, left or right custom views,
 * plain image buttons whose target is the controller, and a text button sized to its title. Each
 * call replaces the items on its side of the bar. The fixedSpace helper builds a negative
 * fixed-width spacer that goes before an item, so the item moves that many points nearer the bar's
 * edge.
 */
#include "Categories/UIViewController+NavigationItems.h"

#include <cmath>

#include "UIKit/NSStringDrawing.h"
#include "UIKit/UINavigationItem.h"

namespace {
// The width is used as given, so a negative width pulls the next item outward: -12 moves it 12
// points toward the edge.
std::shared_ptr<UIBarButtonItem> fixedSpace(CGFloat width) {
    auto space = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemFixedSpace, nullptr, nullptr);
    space->setWidth(width);
    return space;
}
}  // namespace

void setTitleNavigationView(UIViewController& vc, std::shared_ptr<UIView> view) {
    vc.navigationItem()->setTitleView(std::move(view));
}

void setLeftNavigationItemWithView(UIViewController& vc, std::shared_ptr<UIView> view) {
    vc.navigationItem()->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(std::move(view)));
}

void setRightNavigationItemWithView(UIViewController& vc, std::shared_ptr<UIView> view) {
    vc.navigationItem()->setRightBarButtonItems({fixedSpace(-12), std::make_shared<UIBarButtonItem>(std::move(view))});
}

void setLeftNavigationItemWithImage(UIViewController& vc, std::shared_ptr<UIImage> image,
                                    UIBarButtonItem::Action action) {
    vc.navigationItem()->setLeftBarButtonItem(
        std::make_shared<UIBarButtonItem>(std::move(image), UIBarButtonItemStylePlain, &vc, std::move(action)));
}

void setRightNavigationItemWithImage(UIViewController& vc, std::shared_ptr<UIImage> image,
                                     UIBarButtonItem::Action action) {
    vc.navigationItem()->setRightBarButtonItem(
        std::make_shared<UIBarButtonItem>(std::move(image), UIBarButtonItemStylePlain, &vc, std::move(action)));
}

std::shared_ptr<UIButton> setLeftNavigationButtonWithText(UIViewController& vc, const std::string& text,
                                                          UIControl::Action action) {
    auto button = UIButton::buttonWithType(UIButtonTypeSystem);
    button->setTitle(text, UIControlStateNormal);
    UIFont font = UIFont::fontWithName("HelveticaNeue", 17);
    button->titleLabel()->setFont(font);
    button->setTitleColor(UIColor::colorWithHexString("efc000"), UIControlStateNormal);
    button->setBackgroundColor(UIColor::clearColor());
    button->addTarget(&vc, std::move(action), UIControlEventTouchUpInside);
    NSAttributes attributes;
    attributes.font = font;
    // Measures the title in the button's own font within a 9999 by 25 box, so any single-line
    // title gets its full width.
    CGRect box = boundingRectWithSize(text, CGSizeMake(9999, 25), NSStringDrawingUsesLineFragmentOrigin, attributes);
    // Rounds up to whole points so the text is not clipped: a measured 41.3 becomes 42, and the
    // frame below is then 47 wide.
    CGFloat width = std::ceil(box.size.width);
    button->setFrame(CGRectMake(0, 0, width + 5, 25));
    vc.navigationItem()->setLeftBarButtonItems({fixedSpace(-8), std::make_shared<UIBarButtonItem>(button)});
    return button;
}
