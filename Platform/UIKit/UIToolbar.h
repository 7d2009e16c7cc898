#pragma once
// A toolbar: bar items laid out from the left, flexible spaces sharing what
// is left over.
#include <memory>
#include <vector>

#include "UIBarButtonItem.h"
#include "UINavigationBar.h"

class UIToolbar : public UIView {
public:
    explicit UIToolbar(CGRect frame = CGRectZero);
    const std::vector<std::shared_ptr<UIBarButtonItem>>& items() const { return _items; }
    void setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool animated = false);
    UIBarStyle barStyle() const { return _barStyle; }
    void setBarStyle(UIBarStyle s) { _barStyle = s; }
    bool isTranslucent() const { return _translucent; }
    void setTranslucent(bool t) { _translucent = t; }
    std::optional<UIColor> barTintColor() const { return _barTintColor; }
    void setBarTintColor(std::optional<UIColor> c) { _barTintColor = c; }
    void layoutSubviews() override;
    CGSize sizeThatFits(CGSize size) const override { return {size.width, 44}; }
    // Its bar tint, else dark for a black bar style and light grey otherwise.
    // Its buttons take its tint colour unless an item has its own.
    void drawRect(CGRect rect) override;

private:
    std::vector<std::shared_ptr<UIBarButtonItem>> _items;
    std::vector<std::shared_ptr<UIView>> _shown;
    UIBarStyle _barStyle = UIBarStyleDefault;
    bool _translucent = true;
    std::optional<UIColor> _barTintColor;
};
