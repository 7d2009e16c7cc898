#pragma once
// UIViewController(NavigationItems): the bar items of every screen, set on the
// receiver's navigation item.
#include <memory>
#include <string>

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIViewController.h"

void setTitleNavigationView(UIViewController& vc, std::shared_ptr<UIView> view);
void setLeftNavigationItemWithView(UIViewController& vc, std::shared_ptr<UIView> view);
// A fixed space of -12, then the view: the view sits 12 points nearer the edge.
void setRightNavigationItemWithView(UIViewController& vc, std::shared_ptr<UIView> view);
// Plain image items whose target is the receiver.
void setLeftNavigationItemWithImage(UIViewController& vc, std::shared_ptr<UIImage> image,
                                    UIBarButtonItem::Action action);
void setRightNavigationItemWithImage(UIViewController& vc, std::shared_ptr<UIImage> image,
                                     UIBarButtonItem::Action action);
// A yellow "HelveticaNeue" 17 text button, as wide as its text plus 5 and 25
// high, after a fixed space of -8. Returns the button.
std::shared_ptr<UIButton> setLeftNavigationButtonWithText(UIViewController& vc, const std::string& text,
                                                          UIControl::Action action);
