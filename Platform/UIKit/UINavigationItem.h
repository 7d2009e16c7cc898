#pragma once
// What a controller shows in the navigation bar while it is on top: a title
// or a title view, left and right items, the back item.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UIBarButtonItem.h"

class UIView;

class UINavigationItem {
public:
    explicit UINavigationItem(std::optional<std::string> title = std::nullopt) : _title(std::move(title)) {}

    const std::optional<std::string>& title() const { return _title; }
    void setTitle(std::optional<std::string> t);
    const std::shared_ptr<UIView>& titleView() const { return _titleView; }
    void setTitleView(std::shared_ptr<UIView> v);
    const std::optional<std::string>& prompt() const { return _prompt; }
    void setPrompt(std::optional<std::string> p) { _prompt = std::move(p); }

    std::shared_ptr<UIBarButtonItem> leftBarButtonItem() const { return _left.empty() ? nullptr : _left.front(); }
    void setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);
    const std::vector<std::shared_ptr<UIBarButtonItem>>& leftBarButtonItems() const { return _left; }
    void setLeftBarButtonItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool animated = false);
    std::shared_ptr<UIBarButtonItem> rightBarButtonItem() const { return _right.empty() ? nullptr : _right.front(); }
    void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);
    // The first item sits at the right edge; later ones to its left.
    const std::vector<std::shared_ptr<UIBarButtonItem>>& rightBarButtonItems() const { return _right; }
    void setRightBarButtonItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool animated = false);
    const std::shared_ptr<UIBarButtonItem>& backBarButtonItem() const { return _back; }
    void setBackBarButtonItem(std::shared_ptr<UIBarButtonItem> item) { _back = std::move(item); }
    bool hidesBackButton() const { return _hidesBack; }
    void setHidesBackButton(bool h, bool animated = false) {
        (void)animated;
        _hidesBack = h;
        changed();
    }

    // Internal: the bar showing the item.
    void setChangeHandler(std::function<void()> h);

private:
    void changed() {
        if (_changed) _changed();
    }
    std::optional<std::string> _title, _prompt;
    std::shared_ptr<UIView> _titleView;
    std::vector<std::shared_ptr<UIBarButtonItem>> _left, _right;
    std::shared_ptr<UIBarButtonItem> _back;
    bool _hidesBack = false;
    std::function<void()> _changed;
};
