/*
 * Carries out the bar item behind one shared pattern: each setter stores its value, pushes it into
 * the item's button if one was already built, and calls the change handler only for what alters
 * the item's size or view (custom view, title, image, width), not for tint or enabled. The button
 * is built lazily by barView, and its taps come back through sendAction.
 */
#include "UIBarButtonItem.h"

#include "UIButton.h"
#include "UIFont.h"
#include "UILabel.h"

UIBarButtonItem::UIBarButtonItem(std::shared_ptr<UIView> customView) : _customView(std::move(customView)) {}

UIBarButtonItem::UIBarButtonItem(std::shared_ptr<UIImage> image, UIBarButtonItemStyle style, const void* target,
                                 Action action)
    : _image(std::move(image)), _style(style), _target(target), _action(std::move(action)) {}

UIBarButtonItem::UIBarButtonItem(std::string title, UIBarButtonItemStyle style, const void* target, Action action)
    : _title(std::move(title)), _style(style), _target(target), _action(std::move(action)) {}

UIBarButtonItem::UIBarButtonItem(UIBarButtonSystemItem systemItem, const void* target, Action action)
    : _systemItem(systemItem), _target(target), _action(std::move(action)) {}

void UIBarButtonItem::setCustomView(std::shared_ptr<UIView> view) {
    _customView = std::move(view);
    changed();
}
void UIBarButtonItem::setTintColor(std::optional<UIColor> c) {
    _tintColor = c;
    if (_button) _button->setTintColor(_tintColor);
}
void UIBarButtonItem::setTitle(std::optional<std::string> t) {
    _title = std::move(t);
    if (_button) _button->setTitle(_title, UIControlStateNormal);
    changed();
}
void UIBarButtonItem::setImage(std::shared_ptr<UIImage> image) {
    _image = std::move(image);
    if (_button) _button->setImage(_image, UIControlStateNormal);
    changed();
}
void UIBarButtonItem::setWidth(CGFloat w) {
    _width = w;
    changed();
}
void UIBarButtonItem::setEnabled(bool e) {
    _enabled = e;
    if (_button) _button->setEnabled(e);
}

void UIBarButtonItem::sendAction() {
    if (!_enabled || !_action) return;
    // Holds a strong reference for the call, so the item lives on even if the action drops its
    // last other owner; an item not owned by a shared_ptr gets a null pointer here.
    auto keep = weak_from_this().lock();
    // Runs a copy, so an action that replaces or clears _action does not destroy the function
    // while it runs.
    auto action = _action;
    action(*this);
}

std::shared_ptr<UIView> UIBarButtonItem::barView() {
    if (_customView) return _customView;
    // Fixed and flexible spaces have no view.
    if (isSpace()) return nullptr;
    if (!_button) {
        _button = UIButton::buttonWithType(UIButtonTypeSystem);
        _button->setTitle(_title, UIControlStateNormal);
        _button->setImage(_image, UIControlStateNormal);
        _button->setEnabled(_enabled);
        _button->setTintColor(_tintColor);
        // The Done style keeps the label's current point size and switches only to the bold system
        // font.
        if (_style == UIBarButtonItemStyleDone && _button->titleLabel())
            _button->titleLabel()->setFont(UIFont::boldSystemFontOfSize(_button->titleLabel()->font().pointSize()));
        // The button is owned by the item, so the handler captures the item weakly to avoid a
        // reference cycle; a tap after the item is gone does nothing.
        std::weak_ptr<UIBarButtonItem> weak = weak_from_this();
        _button->addTarget(
            this,
            [weak](UIControl&) {
                if (auto self = weak.lock()) self->sendAction();
            },
            UIControlEventTouchUpInside);
        _button->sizeToFit();
    }
    return _button;
}
