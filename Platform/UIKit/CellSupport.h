#pragma once
// What table and collection view cells share: a background view filling the
// cell behind everything else, and the list view the cell sits in.
#include <memory>

#include "UIView.h"

// `view` in place of the one in `slot`, filling `cell` behind its other subviews.
inline void setFillingBackgroundView(UIView& cell, std::shared_ptr<UIView>& slot, std::shared_ptr<UIView> view) {
    if (slot) slot->removeFromSuperview();
    slot = std::move(view);
    if (slot) {
        slot->setFrame(cell.bounds());
        slot->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        cell.insertSubviewAtIndex(slot, 0);
    }
}

// The nearest superview of `view` that is a `List`, or nothing.
template <typename List>
List* enclosingList(const UIView& view) {
    for (UIView* p = view.superviewPtr(); p; p = p->superviewPtr())
        if (auto* list = dynamic_cast<List*>(p)) return list;
    return nullptr;
}
