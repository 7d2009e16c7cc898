#pragma once
// A bar item: a custom view, or a title or image with a target and action,
// or a system item (fixed and flexible spaces with a width). The bar shows
// a custom view as it is and makes a button for the other items.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "UIImage.h"
#include "UITargetAction.h"

class UIView;
class UIButton;

enum UIBarButtonItemStyle : int {
    UIBarButtonItemStylePlain = 0,
    UIBarButtonItemStyleBordered = 1,
    UIBarButtonItemStyleDone = 2
};

enum UIBarButtonSystemItem : int {
    UIBarButtonSystemItemDone = 0,
    UIBarButtonSystemItemCancel = 1,
    UIBarButtonSystemItemEdit = 2,
    UIBarButtonSystemItemSave = 3,
    UIBarButtonSystemItemAdd = 4,
    UIBarButtonSystemItemFlexibleSpace = 5,
    UIBarButtonSystemItemFixedSpace = 6,
    UIBarButtonSystemItemCompose = 7,
    UIBarButtonSystemItemReply = 8,
    UIBarButtonSystemItemAction = 9,
    UIBarButtonSystemItemOrganize = 10,
    UIBarButtonSystemItemBookmarks = 11,
    UIBarButtonSystemItemSearch = 12,
    UIBarButtonSystemItemRefresh = 13,
    UIBarButtonSystemItemStop = 14,
    UIBarButtonSystemItemCamera = 15,
    UIBarButtonSystemItemTrash = 16,
    UIBarButtonSystemItemPlay = 17,
    UIBarButtonSystemItemPause = 18,
    UIBarButtonSystemItemRewind = 19,
    UIBarButtonSystemItemFastForward = 20,
};

class UIBarButtonItem : public std::enable_shared_from_this<UIBarButtonItem> {
public:
    using Action = std::function<void(UIBarButtonItem&)>;

    UIBarButtonItem() = default;
    explicit UIBarButtonItem(std::shared_ptr<UIView> customView);
    UIBarButtonItem(std::shared_ptr<UIImage> image, UIBarButtonItemStyle style, const void* target, Action action);
    UIBarButtonItem(std::string title, UIBarButtonItemStyle style, const void* target, Action action);
    UIBarButtonItem(UIBarButtonSystemItem systemItem, const void* target, Action action);

    const std::shared_ptr<UIView>& customView() const { return _customView; }
    void setCustomView(std::shared_ptr<UIView> view);
    const std::optional<std::string>& title() const { return _title; }
    void setTitle(std::optional<std::string> t);
    const std::shared_ptr<UIImage>& image() const { return _image; }
    void setImage(std::shared_ptr<UIImage> image);
    UIBarButtonItemStyle style() const { return _style; }
    void setStyle(UIBarButtonItemStyle s) { _style = s; }
    std::optional<UIBarButtonSystemItem> systemItem() const { return _systemItem; }
    CGFloat width() const { return _width; }
    void setWidth(CGFloat w);
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool e);
    // The colour of the item's button; none takes the bar's.
    std::optional<UIColor> tintColor() const { return _tintColor; }
    void setTintColor(std::optional<UIColor> c);
    long tag() const { return _tag; }
    void setTag(long t) { _tag = t; }
    const void* target() const { return _target; }
    void setTarget(const void* t) { _target = t; }
    void setAction(Action a) { _action = std::move(a); }
    bool hasAction() const { return static_cast<bool>(_action); }
    bool isSpace() const {
        return _systemItem == UIBarButtonSystemItemFixedSpace || _systemItem == UIBarButtonSystemItemFlexibleSpace;
    }

    // Runs the action, as a tap on the item does (nothing while disabled).
    void sendAction();
    // The view the bar shows: the custom view, or a button made for the item
    // (in the item's tint, bold for the Done style).
    std::shared_ptr<UIView> barView();

    // Internal: the bar that shows the item is told of changes.
    void setChangeHandler(std::function<void()> h) { _changed = std::move(h); }

private:
    void changed() {
        if (_changed) _changed();
    }
    std::shared_ptr<UIView> _customView;
    std::shared_ptr<UIButton> _button;
    std::optional<std::string> _title;
    std::shared_ptr<UIImage> _image;
    UIBarButtonItemStyle _style = UIBarButtonItemStylePlain;
    std::optional<UIBarButtonSystemItem> _systemItem;
    CGFloat _width = 0;
    bool _enabled = true;
    std::optional<UIColor> _tintColor;
    long _tag = 0;
    const void* _target = nullptr;
    Action _action;
    std::function<void()> _changed;
};
