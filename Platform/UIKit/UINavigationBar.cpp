/*
 * Lays out the top navigation item's views inside the bar and draws the bar's background.
 * setItems, push and pop all rebuild the item list and end in layoutItems. The top item gets a
 * change handler that holds a weak pointer to the bar, so edits to its title or items lay the bar
 * out again without keeping the bar alive. layoutItems first removes the views it placed on the
 * previous call, which _shown tracks, so views never pile up across calls.
 */
#include "UINavigationBar.h"

#include <algorithm>

#include "Render/CairoDrawing.h"
#include "UIButton.h"
#include "UILabel.h"

// The label is made once and reused for every title; layoutItems overwrites its font and colour
// only when the title attributes carry them.
UINavigationBar::UINavigationBar(CGRect frame) : UIView(frame) {
    _titleLabel = std::make_shared<UILabel>();
    _titleLabel->setFont(UIFont::boldSystemFontOfSize(17));
    _titleLabel->setTextAlignment(NSTextAlignmentCenter);
}

void UINavigationBar::setTitleTextAttributes(NSAttributes a) {
    _titleAttributes = std::move(a);
    // Lays out again so the new attributes reach the title label at once when the top item shows a
    // text title.
    layoutItems();
}

void UINavigationBar::setBackgroundImage(std::shared_ptr<UIImage> image, UIBarMetrics metrics) {
    // No layout or redraw is requested; drawRect reads the image. Storing a null image still marks
    // the metrics as set, because hasBackgroundImageForBarMetrics counts keys.
    _backgrounds[metrics] = std::move(image);
}

std::shared_ptr<UIImage> UINavigationBar::backgroundImageForBarMetrics(UIBarMetrics metrics) const {
    auto it = _backgrounds.find(metrics);
    return it == _backgrounds.end() ? nullptr : it->second;
}

void UINavigationBar::setItems(std::vector<std::shared_ptr<UINavigationItem>> items, bool) {
    // Detaches the old items first so later edits to a popped item no longer reach this bar; only
    // the new top item gets a handler below.
    for (auto& i : _items) i->setChangeHandler(nullptr);
    _items = std::move(items);
    // The weak pointer stays empty while no shared_ptr owns the bar, and then the handler does
    // nothing.
    std::weak_ptr<UIView> weak =
        weak_from_this().lock() ? std::weak_ptr<UIView>(sharedView()) : std::weak_ptr<UIView>();
    if (auto top = topItem())
        top->setChangeHandler([weak] {
            if (auto v = std::static_pointer_cast<UINavigationBar>(weak.lock())) v->layoutItems();
        });
    layoutItems();
}

void UINavigationBar::pushNavigationItem(std::shared_ptr<UINavigationItem> item, bool animated) {
    // Works on a copy so setItems still sees the old _items and can clear their handlers before
    // the swap.
    auto items = _items;
    items.push_back(std::move(item));
    setItems(items, animated);
}

void UINavigationBar::popNavigationItemAnimated(bool animated) {
    // Popping an empty bar does nothing; popping the last item leaves no top item, and layoutItems
    // then clears the bar.
    if (_items.empty()) return;
    auto items = _items;
    items.pop_back();
    setItems(items, animated);
}

std::shared_ptr<UIButton> UINavigationBar::backButton() const {
    // The button object persists between layouts and counts as shown only while it is a subview of
    // this bar, which each layoutItems call undoes first.
    return _backButton && _backButton->superviewPtr() == this ? _backButton : nullptr;
}

void UINavigationBar::layoutItems() {
    // Only views still parented to this bar are removed; a view moved elsewhere in the meantime is
    // left alone.
    for (auto& v : _shown)
        if (v->superviewPtr() == this) v->removeFromSuperview();
    _shown.clear();
    auto top = topItem();
    if (!top) return;
    // A bar with zero height centres its views as if it were kHeight tall.
    CGFloat w = bounds().size.width, h = bounds().size.height > 0 ? bounds().size.height : kHeight;
    auto place = [&](const std::shared_ptr<UIView>& v, CGFloat x) {
        CGRect f = v->frame();
        // Example: a 30-point-high view in a 44-point bar goes at y = floor(14 / 2) = 7.
        f.origin = {x, std::floor((h - f.size.height) / 2)};
        v->setFrame(f);
        addSubview(v);
        _shown.push_back(v);
    };
    CGFloat x = kMargin;
    // Left items replace the back button. Spaces only advance x, so a negative space width moves
    // the next item left.
    if (!top->leftBarButtonItems().empty()) {
        for (auto& item : top->leftBarButtonItems()) {
            if (!item) continue;
            if (item->isSpace()) {
                x += item->width();
                continue;
            }
            auto v = item->barView();
            if (!v) continue;
            place(v, x);
            x += v->frame().size.width + kSpacing;
        }
    } else if (backItem() && !top->hidesBackButton()) {
        // The back button is created once and reused; its tap goes through _backAction so the
        // owner can change the action, and the weak pointer keeps the button from holding the bar
        // alive.
        if (!_backButton) {
            _backButton = UIButton::buttonWithType(UIButtonTypeSystem);
            std::weak_ptr<UIView> weak = sharedView();
            _backButton->addTarget(
                this,
                [weak](UIControl&) {
                    auto bar = std::static_pointer_cast<UINavigationBar>(weak.lock());
                    if (bar && bar->_backAction) bar->_backAction();
                },
                UIControlEventTouchUpInside);
        }
        // The title comes from the back item's backBarButtonItem title, else the back item's own
        // title, else "Back".
        auto back = backItem();
        std::string title = back->backBarButtonItem() && back->backBarButtonItem()->title()
                                ? *back->backBarButtonItem()->title()
                                : back->title().value_or("Back");
        _backButton->setTitle(title, UIControlStateNormal);
        _backButton->sizeToFit();
        place(_backButton, x);
    }
    // Right items fill leftward from the right edge: with w = 320 and a 40-point view, the first
    // view lands at x = 312 - 40 = 272, and the cursor moves to 264.
    CGFloat xr = w - kMargin;
    for (auto& item : top->rightBarButtonItems()) {
        if (!item) continue;
        if (item->isSpace()) {
            xr -= item->width();
            continue;
        }
        auto v = item->barView();
        if (!v) continue;
        xr -= v->frame().size.width;
        place(v, xr);
        xr -= kSpacing;
    }
    // The title is centred on the full width, not in the gap between the side items, so it can
    // overlap wide side items.
    if (auto tv = top->titleView()) {
        CGRect f = tv->frame();
        place(tv, std::floor((w - f.size.width) / 2));
    } else if (top->title()) {
        // Attributes without a font or colour leave the label's previous values in place.
        if (_titleAttributes.font) _titleLabel->setFont(*_titleAttributes.font);
        if (_titleAttributes.foregroundColor) _titleLabel->setTextColor(*_titleAttributes.foregroundColor);
        _titleLabel->setText(top->title());
        _titleLabel->sizeToFit();
        place(_titleLabel, std::floor((w - _titleLabel->frame().size.width) / 2));
    }
}

void UINavigationBar::drawRect(CGRect) {
    // A background image set to null still counts here, so hasImage can be true while image is
    // null. The hairline appears only when there is neither a shadow image nor a background image.
    bool hasImage = hasBackgroundImageForBarMetrics(UIBarMetricsDefault);
    bool hairline = !shadowImage() && !hasImage;
    auto image = backgroundImageForBarMetrics(UIBarMetricsDefault);
    detail::drawInCurrentContext([&](cairo_t* cr) {
        detail::drawBarBackground(cr, bounds(), image, hasImage, barTintColor(), barStyle() != UIBarStyleDefault,
                                  hairline);
    });
}
