#pragma once
// The bar at the top of a navigation controller: its look (title text
// attributes, translucency, bar tint, tint, shadow image, background images)
// and the top item's views laid out in it: left items from the left edge,
// right items from the right edge, the title view or title in the middle.
// Spaces (fixed, with their width, which may be negative) shift the items.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "NSAttributedString.h"
#include "UIImage.h"
#include "UINavigationItem.h"
#include "UIView.h"

class UILabel;
class UIButton;

enum UIBarMetrics : int { UIBarMetricsDefault = 0, UIBarMetricsLandscapePhone = 1, UIBarMetricsDefaultPrompt = 101 };
enum UIBarStyle : int { UIBarStyleDefault = 0, UIBarStyleBlack = 1, UIBarStyleBlackTranslucent = 2 };

class UINavigationBar : public UIView {
public:
    static constexpr CGFloat kHeight = 44;
    static constexpr CGFloat kMargin = 8;
    static constexpr CGFloat kSpacing = 8;

    explicit UINavigationBar(CGRect frame = CGRectZero);

    UIBarStyle barStyle() const { return _barStyle; }
    void setBarStyle(UIBarStyle s) { _barStyle = s; }
    bool isTranslucent() const { return _translucent; }
    void setTranslucent(bool t) { _translucent = t; }
    std::optional<UIColor> barTintColor() const { return _barTintColor; }
    void setBarTintColor(std::optional<UIColor> c) { _barTintColor = c; }
    const NSAttributes& titleTextAttributes() const { return _titleAttributes; }
    void setTitleTextAttributes(NSAttributes a);
    const std::shared_ptr<UIImage>& shadowImage() const { return _shadowImage; }
    void setShadowImage(std::shared_ptr<UIImage> i) { _shadowImage = std::move(i); }
    void setBackgroundImage(std::shared_ptr<UIImage> image, UIBarMetrics metrics);
    std::shared_ptr<UIImage> backgroundImageForBarMetrics(UIBarMetrics metrics) const;
    // Whether a background image was set for the metrics (an empty image counts).
    bool hasBackgroundImageForBarMetrics(UIBarMetrics metrics) const { return _backgrounds.count(metrics) > 0; }

    const std::vector<std::shared_ptr<UINavigationItem>>& items() const { return _items; }
    void setItems(std::vector<std::shared_ptr<UINavigationItem>> items, bool animated = false);
    std::shared_ptr<UINavigationItem> topItem() const { return _items.empty() ? nullptr : _items.back(); }
    std::shared_ptr<UINavigationItem> backItem() const {
        return _items.size() < 2 ? nullptr : _items[_items.size() - 2];
    }
    void pushNavigationItem(std::shared_ptr<UINavigationItem> item, bool animated = false);
    void popNavigationItemAnimated(bool animated = false);

    // The label that shows the title when the top item has no title view.
    const std::shared_ptr<UILabel>& titleLabel() const { return _titleLabel; }
    // The back button shown when the top item has no left items (null otherwise).
    std::shared_ptr<UIButton> backButton() const;
    void setBackAction(std::function<void()> action) { _backAction = std::move(action); }

    // Places the top item's views now.
    void layoutItems();
    void layoutSubviews() override { layoutItems(); }
    CGSize sizeThatFits(CGSize size) const override { return {size.width, kHeight}; }
    // Its background image, or its tint, with a hairline unless it has a shadow image.
    void drawRect(CGRect rect) override;

private:
    UIBarStyle _barStyle = UIBarStyleDefault;
    bool _translucent = true;
    std::optional<UIColor> _barTintColor;
    NSAttributes _titleAttributes;
    std::shared_ptr<UIImage> _shadowImage;
    std::map<int, std::shared_ptr<UIImage>> _backgrounds;
    std::vector<std::shared_ptr<UINavigationItem>> _items;
    std::shared_ptr<UILabel> _titleLabel;
    std::shared_ptr<UIButton> _backButton;
    std::function<void()> _backAction;
    std::vector<std::shared_ptr<UIView>> _shown;
};
