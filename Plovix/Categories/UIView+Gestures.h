#pragma once
// UIView(Gestures): one call to add a tap recogniser with a target and action.
#include <memory>

#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UIView.h"

std::shared_ptr<UITapGestureRecognizer> addTapGestureWithTarget(UIView& view, const void* target,
                                                                UIGestureRecognizer::Action action);

template <typename T, typename M>
std::shared_ptr<UITapGestureRecognizer> addTapGestureWithTarget(UIView& view, const std::shared_ptr<T>& target,
                                                                M method) {
    return addTapGestureWithTarget(view, target.get(), UIAction<UIGestureRecognizer>(target, method));
}
