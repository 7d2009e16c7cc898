#include "External/Popover/UIBarButtonItem+ZQPopover.h"

#include <algorithm>

namespace {
// Runs `body` with the item's custom view, lending the item an empty one for
// the time of the call when it has none.
template <typename F>
auto withCustomView(UIBarButtonItem& item, F body) {
    bool lent = !item.customView();
    if (lent) item.setCustomView(std::make_shared<UIView>());
    auto custom = item.customView();
    auto super = custom->superview();
    long index = -1;
    if (super) {
        const auto& subs = super->subviews();
        auto it = std::find(subs.begin(), subs.end(), custom);
        if (it != subs.end()) index = static_cast<long>(it - subs.begin());
    }
    if (lent) item.setCustomView(nullptr);
    return body(super, index);
}
}  // namespace

CGRect frameInView(UIBarButtonItem& item, const UIView& view) {
    return withCustomView(item, [&view](const std::shared_ptr<UIView>& super, long index) {
        if (!super || index < 0 || index >= static_cast<long>(super->subviews().size())) return CGRectZero;
        auto itemView = super->subviews()[static_cast<std::size_t>(index)];
        return view.convertRectFromView(itemView->frame(), super.get());
    });
}

std::shared_ptr<UIView> superview(UIBarButtonItem& item) {
    return withCustomView(item, [](const std::shared_ptr<UIView>& super, long) { return super; });
}
