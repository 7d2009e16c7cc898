#pragma once
// The empty-state message label shared by the table and grid that show one.
#include <memory>

#include "UIKit/UILabel.h"

namespace detail {
std::shared_ptr<UILabel> makeEmptyResultLabel(CGRect frame);
}
