#pragma once
// What the two targeting lists share: their view (a table filling it) and
// their check-box rows.
#include <memory>
#include <string>

#include "UIKit/UINib.h"
#include "UIKit/UITableViewCell.h"

namespace detail {
// Registers a nib of that name: a view with a clear table filling it, the
// owner as the table's data source and delegate.
void registerTargetingListNib(const std::string& name);
// A new check-box row (no reuse): white title, clear background, the mark
// shown only on the chosen row.
std::shared_ptr<UITableViewCell> targetingListCell(const std::string& title, bool checked, double checkmarkLeft = -1);
}  // namespace detail
