#pragma once
// UIView(Snapshot): the platform's snapshot views in one call each.
#include <memory>

#include "UIKit/UIView.h"

// A snapshot of the whole view, after pending screen updates.
std::shared_ptr<UIView> snapshot(UIView& view);
// A snapshot of rect (the view's bounds coordinates), after pending screen
// updates, with no cap insets.
std::shared_ptr<UIView> snapshotWithRect(UIView& view, CGRect rect);
