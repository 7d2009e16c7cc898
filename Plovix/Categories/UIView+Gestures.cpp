/*
 * Creates a tap recogniser, attaches it to the view and returns it so the caller can keep or
 * remove it.
 */
#include "UIView+Gestures.h"

std::shared_ptr<UITapGestureRecognizer> addTapGestureWithTarget(UIView& view, const void* target,
                                                                UIGestureRecognizer::Action action) {
    auto tap = std::make_shared<UITapGestureRecognizer>(target, std::move(action));
    view.addGestureRecognizer(tap);
    return tap;
}
