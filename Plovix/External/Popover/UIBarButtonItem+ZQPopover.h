#pragma once
// UIBarButtonItem(ZQPopover): where a bar item's view lies, for popovers
// presented from it.
#include <memory>

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIView.h"

// The frame of the item's view in the given view's coordinates (empty when
// the item is not on a bar).
CGRect frameInView(UIBarButtonItem& item, const UIView& view);
// The view that holds the item's view.
std::shared_ptr<UIView> superview(UIBarButtonItem& item);
