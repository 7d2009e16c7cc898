/*
 * Stores a navigation item's contents and calls a single change handler after edits to the title,
 * title view, side items or hidesBackButton, so the bar showing the item can lay itself out again.
 * The same handler is passed to every left and right bar button item, so their edits reach the bar
 * too.
 */
#include "UINavigationItem.h"

void UINavigationItem::setTitle(std::optional<std::string> t) {
    _title = std::move(t);
    changed();
}
void UINavigationItem::setTitleView(std::shared_ptr<UIView> v) {
    _titleView = std::move(v);
    changed();
}
void UINavigationItem::setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated) {
    setLeftBarButtonItems(
        item ? std::vector<std::shared_ptr<UIBarButtonItem>>{item} : std::vector<std::shared_ptr<UIBarButtonItem>>{},
        animated);
}
void UINavigationItem::setLeftBarButtonItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool) {
    _left = std::move(items);
    // Sets the handler again so the newly given bar button items receive it; items dropped from
    // the list keep the old handler.
    setChangeHandler(_changed);
    changed();
}
void UINavigationItem::setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated) {
    setRightBarButtonItems(
        item ? std::vector<std::shared_ptr<UIBarButtonItem>>{item} : std::vector<std::shared_ptr<UIBarButtonItem>>{},
        animated);
}
void UINavigationItem::setRightBarButtonItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool) {
    _right = std::move(items);
    setChangeHandler(_changed);
    changed();
}
void UINavigationItem::setChangeHandler(std::function<void()> h) {
    _changed = std::move(h);
    for (auto* list : {&_left, &_right})
        for (auto& i : *list)
            if (i) i->setChangeHandler(_changed);
}
