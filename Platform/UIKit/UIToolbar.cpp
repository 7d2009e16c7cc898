/*
 * Lays out bar-button views in one row from the left and draws the bar background. Fixed spaces
 * and views take their own widths, views also take the bar's inter-item spacing, and flexible
 * spaces split whatever width remains equally. Views from the previous layout are removed before
 * each new pass.
 */
#include "UIToolbar.h"

#include <cmath>

#include "Render/CairoDrawing.h"

UIToolbar::UIToolbar(CGRect frame) : UIView(frame) {}

// The animated flag is ignored; the new items are laid out immediately.
void UIToolbar::setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool) {
    _items = std::move(items);
    layoutSubviews();
}

void UIToolbar::layoutSubviews() {
    for (auto& v : _shown)
        if (v->superviewPtr() == this) v->removeFromSuperview();
    _shown.clear();
    CGFloat w = bounds().size.width, h = bounds().size.height;
    // The outer margins on both sides count as used before any item is measured.
    CGFloat used = 2 * UINavigationBar::kMargin;
    int flexible = 0;
    for (auto& i : _items) {
        if (!i) continue;
        if (i->systemItem() == UIBarButtonSystemItemFlexibleSpace)
            ++flexible;
        else if (i->isSpace())
            used += i->width();
        else if (auto v = i->barView())
            used += v->frame().size.width + UINavigationBar::kSpacing;
    }
    // Flexible spaces share the leftover width equally and never go negative. For a width of 320,
    // 200 used and two flexible spaces, each gets 60.
    CGFloat flex = flexible > 0 ? std::max(0.0, (w - used) / flexible) : 0;
    CGFloat x = UINavigationBar::kMargin;
    for (auto& i : _items) {
        if (!i) continue;
        if (i->systemItem() == UIBarButtonSystemItemFlexibleSpace) {
            x += flex;
            continue;
        }
        if (i->isSpace()) {
            x += i->width();
            continue;
        }
        auto v = i->barView();
        if (!v) continue;
        CGRect f = v->frame();
        // Each view is centred vertically, floored to a whole point.
        f.origin = {x, std::floor((h - f.size.height) / 2)};
        v->setFrame(f);
        addSubview(v);
        _shown.push_back(v);
        x += f.size.width + UINavigationBar::kSpacing;
    }
}

void UIToolbar::drawRect(CGRect) {
    detail::drawInCurrentContext([&](cairo_t* cr) {
        // Any bar style other than the default draws as dark.
        detail::drawBarBackground(cr, bounds(), nullptr, false, barTintColor(), barStyle() != UIBarStyleDefault, false);
    });
}
