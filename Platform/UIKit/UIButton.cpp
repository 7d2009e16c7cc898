/*
 * Implements the button by keeping each per-state value in a map keyed by the control-state bits
 * and resolving it through lookup's fallback chain. updateContent pushes the resolved title,
 * colours and image into the label and image view whenever state, content, tint or superview
 * changes, then asks for layout. Layout places the image and title side by side as one group,
 * positioned by the content alignments inside the content rect, with separate image and title
 * insets. The image view keeps a raw pointer back to its button, which the button's destructor
 * clears.
 */
#include "UIButton.h"

#include <algorithm>
#include <cmath>

#include "Render/CairoDrawing.h"

namespace {
// A button's image view: over its image, a custom button's pressed image
// darkens and its disabled image pales.
class ButtonImageView final : public UIImageView {
public:
    explicit ButtonImageView(const UIButton* button) : _button(button) {}
    void forgetButton() { _button = nullptr; }

    void drawRect(CGRect rect) override {
        UIImageView::drawRect(rect);
        auto image = currentImage();
        // The veils apply only to custom buttons; a highlighted veil wins over a disabled one when
        // both apply.
        if (!_button || !image || _button->buttonType() != UIButtonTypeCustom) return;
        std::optional<UIColor> veil;
        if (_button->isHighlighted() && _button->adjustsImageWhenHighlighted())
            veil = UIColor(0, 0, 0, 0.33);
        else if (!_button->isEnabled() && _button->adjustsImageWhenDisabled())
            veil = UIColor(1, 1, 1, 0.4);
        if (!veil) return;
        // Draws the image a second time with the veil over it: black at a third opacity while
        // pressed, white at 0.4 while disabled.
        detail::drawInCurrentContext(
            [&](cairo_t* cr) { detail::drawUIImageInBounds(cr, *image, bounds(), contentMode(), veil); });
    }

private:
    const UIButton* _button;
};
}  // namespace

UIButton::UIButton(CGRect frame, UIButtonType type) : UIControl(frame), _type(type) {
    _imageView = std::make_shared<ButtonImageView>(this);
    _titleLabel = std::make_shared<UILabel>();
    _titleLabel->setFont(UIFont::systemFontOfSize(15));
    _titleLabel->setLineBreakMode(NSLineBreakByTruncatingMiddle);
    addSubview(_imageView);
    addSubview(_titleLabel);
    // A custom button has no tint to fall back to, so its normal title starts white.
    if (type == UIButtonTypeCustom) _titleColors[UIControlStateNormal] = UIColor::whiteColor();
    updateContent();
}

// The image view is shared and may outlive the button, so its back pointer is cleared first, and
// drawRect then skips the veil.
UIButton::~UIButton() { static_cast<ButtonImageView&>(*_imageView).forgetButton(); }

void UIButton::drawRect(CGRect) {
    auto background = currentBackgroundImage();
    if (!background) return;
    detail::drawInCurrentContext([&](cairo_t* cr) { detail::drawUIImage(cr, *background, bounds(), std::nullopt); });
}

CGFloat UIButton::displayOpacity() const { return _type == UIButtonTypeSystem && isHighlighted() ? 0.2 : 1; }

std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType type) {
    auto b = std::make_shared<UIButton>(CGRectZero, type);
    return b;
}

template <typename T>
std::optional<T> UIButton::lookup(const std::map<unsigned, T>& m, unsigned state) {
    auto it = m.find(state);
    if (it != m.end()) return it->second;
    for (unsigned flag : {UIControlStateHighlighted, UIControlStateSelected, UIControlStateDisabled}) {
        if (!(state & flag)) continue;
        it = m.find(flag);
        if (it != m.end()) return it->second;
    }
    it = m.find(UIControlStateNormal);
    if (it != m.end()) return it->second;
    return std::nullopt;
}

void UIButton::setTitle(std::optional<std::string> title, unsigned s) {
    _titles[s] = std::move(title);
    updateContent();
}
std::optional<std::string> UIButton::titleForState(unsigned s) const {
    auto v = lookup(_titles, s);
    // A stored empty title for a state is found by lookup and so hides the normal title rather
    // than falling back to it.
    return v ? *v : std::nullopt;
}
void UIButton::setTitleColor(std::optional<UIColor> c, unsigned s) {
    _titleColors[s] = c;
    updateContent();
}
std::optional<UIColor> UIButton::titleColorForState(unsigned s) const {
    auto v = lookup(_titleColors, s);
    // An empty stored colour is skipped here, so it falls to the tint-based defaults below.
    if (v && *v) return *v;
    if (_type != UIButtonTypeCustom) {
        UIColor tint = tintColor();
        // A disabled non-custom button is half-alpha mid grey whatever the tint; highlighted is
        // the tint at 0.2 alpha.
        if (s & UIControlStateDisabled) return UIColor::colorWithWhite(0.5, 0.5);
        if (s & UIControlStateHighlighted) return tint.colorWithAlphaComponent(0.2);
        return tint;
    }
    // With no colour, updateContent leaves the label's current text colour unchanged.
    return std::nullopt;
}
void UIButton::setTitleShadowColor(std::optional<UIColor> c, unsigned s) {
    _shadowColors[s] = c;
    updateContent();
}
std::optional<UIColor> UIButton::titleShadowColorForState(unsigned s) const {
    auto v = lookup(_shadowColors, s);
    return v ? *v : std::nullopt;
}
void UIButton::setImage(std::shared_ptr<UIImage> image, unsigned s) {
    _images[s] = std::move(image);
    updateContent();
}
std::shared_ptr<UIImage> UIButton::imageForState(unsigned s) const { return lookup(_images, s).value_or(nullptr); }
void UIButton::setBackgroundImage(std::shared_ptr<UIImage> image, unsigned s) {
    _backgroundImages[s] = std::move(image);
    updateContent();
}
std::shared_ptr<UIImage> UIButton::backgroundImageForState(unsigned s) const {
    return lookup(_backgroundImages, s).value_or(nullptr);
}
void UIButton::setAttributedTitle(std::optional<NSAttributedString> t, unsigned s) {
    _attributedTitles[s] = std::move(t);
    updateContent();
}
std::optional<NSAttributedString> UIButton::attributedTitleForState(unsigned s) const {
    auto v = lookup(_attributedTitles, s);
    return v ? *v : std::nullopt;
}

void UIButton::stateDidChange() { updateContent(); }

void UIButton::updateContent() {
    unsigned s = state();
    // An attributed title for the state takes precedence over the plain one.
    if (auto at = attributedTitleForState(s)) {
        _titleLabel->setAttributedText(at);
    } else {
        _titleLabel->setText(titleForState(s));
    }
    if (auto c = titleColorForState(s)) _titleLabel->setTextColor(*c);
    _titleLabel->setShadowColor(titleShadowColorForState(s));
    _imageView->setImage(imageForState(s));
    setNeedsLayout();
}

CGSize UIButton::titleSize() const {
    // Absent or empty text takes no room, so an image-only button lays out as the image alone.
    if (!_titleLabel->text() || _titleLabel->text()->empty()) return CGSizeZero;
    return _titleLabel->sizeThatFits({0, 0});
}

CGSize UIButton::imageSize() const {
    auto img = currentImage();
    return img ? img->size() : CGSizeZero;
}

CGRect UIButton::contentRectForBounds(CGRect b) const { return UIEdgeInsetsInsetRect(b, _contentInsets); }

namespace {
// Left and Fill pin to the area's left edge and Right to its right edge; any other value centres,
// flooring the half gap: x 10, width 100, total 45 gives 10 + floor(27.5) = 37.
CGFloat alignX(UIControlContentHorizontalAlignment a, CGRect area, CGFloat total) {
    switch (a) {
        case UIControlContentHorizontalAlignmentLeft:
        case UIControlContentHorizontalAlignmentFill:
            return area.origin.x;
        case UIControlContentHorizontalAlignmentRight:
            return CGRectGetMaxX(area) - total;
        default:
            return area.origin.x + std::floor((area.size.width - total) / 2);
    }
}
CGFloat alignY(UIControlContentVerticalAlignment a, CGRect area, CGFloat h) {
    switch (a) {
        case UIControlContentVerticalAlignmentTop:
        case UIControlContentVerticalAlignmentFill:
            return area.origin.y;
        case UIControlContentVerticalAlignmentBottom:
            return CGRectGetMaxY(area) - h;
        default:
            return area.origin.y + std::floor((area.size.height - h) / 2);
    }
}
}  // namespace

CGRect UIButton::imageRectForContentRect(CGRect content) const {
    CGSize img = imageSize(), title = titleSize();
    CGRect area = UIEdgeInsetsInsetRect(content, _imageInsets);
    // Aligns the combined image and title width, so the image sits at the group's start;
    // vertically it aligns alone.
    CGFloat x = alignX(contentHorizontalAlignment(), area, img.width + title.width);
    CGFloat y = alignY(contentVerticalAlignment(), area, img.height);
    return CGRectMake(x, y, img.width, img.height);
}

CGRect UIButton::titleRectForContentRect(CGRect content) const {
    CGSize img = imageSize(), title = titleSize();
    CGRect area = UIEdgeInsetsInsetRect(content, _titleInsets);
    // The title follows the image; its area comes from the title insets, so the group start can
    // differ from the image's.
    CGFloat x = alignX(contentHorizontalAlignment(), area, img.width + title.width) + img.width;
    // Clamps the title to the room left before the area's right edge, never below zero; Fill
    // instead stretches it to that edge.
    CGFloat w = std::max(0.0, std::min(title.width, CGRectGetMaxX(area) - x));
    if (contentHorizontalAlignment() == UIControlContentHorizontalAlignmentFill)
        w = std::max(0.0, CGRectGetMaxX(area) - x);
    CGFloat h = contentVerticalAlignment() == UIControlContentVerticalAlignmentFill ? area.size.height : title.height;
    CGFloat y = alignY(contentVerticalAlignment(), area, h);
    return CGRectMake(x, y, w, h);
}

void UIButton::layoutSubviews() {
    CGRect content = contentRectForBounds(bounds());
    _imageView->setFrame(imageRectForContentRect(content));
    _titleLabel->setFrame(titleRectForContentRect(content));
}

CGSize UIButton::sizeThatFits(CGSize) const {
    CGSize img = imageSize(), title = titleSize();
    // With no image and an empty title the background image's own size is used; otherwise, for
    // example a 20x20 image, a 40x18 title and insets of 5 all round give 70 by 30.
    if (auto bg = currentBackgroundImage(); bg && img.width == 0 && title.width == 0) return bg->size();
    return {img.width + title.width + _contentInsets.left + _contentInsets.right,
            std::max(img.height, title.height) + _contentInsets.top + _contentInsets.bottom};
}
