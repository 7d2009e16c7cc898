/*
 * Lays out one segment of the control. The constructor creates the title, details, selector bar
 * and badge views. updateLabels reads a segment dictionary and the owning control's styles, then
 * sizes and centres the lines. updateBadgeCounter places the count just above the right end of the
 * title text. setSelected shows the bar only while the segment is selected.
 */
#include "QKSegmentButton.h"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "QKSegmentedControl.h"
#include "UIKit/NSStringDrawing.h"

namespace {
// Yields a line only when the segment is an object whose key holds a string. A missing key, a
// non-string value or a non-object segment all give no line.
std::optional<std::string> lineOf(const nlohmann::json& segment, std::string_view key) {
    if (!segment.is_object()) return std::nullopt;
    auto it = segment.find(std::string(key));
    if (it == segment.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Bounding box of one text in a 9999 x 9999 area with the font's leading,
// each side rounded up.
CGSize measured(const std::string& text, const UIFont& font) {
    NSAttributes attributes;
    attributes.font = font;
    CGRect r = boundingRectWithSize(text, CGSizeMake(9999, 9999),
                                    NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingUsesFontLeading, attributes);
    // Rounding up keeps the text from being clipped: a 12.3 by 11.6 box becomes 13 by 12.
    return CGSizeMake(std::ceil(r.size.width), std::ceil(r.size.height));
}
}  // namespace

QKSegmentButton::QKSegmentButton(CGRect frame) : UIButton(frame) {
    // Bounds are not clipped, so the badge, placed above the title, can show outside the button.
    setClipsToBounds(false);
    _titlelabel = std::make_shared<UILabel>(CGRectZero);
    _titlelabel->setTextAlignment(NSTextAlignmentCenter);
    _titlelabel->setLineBreakMode(NSLineBreakByTruncatingTail);
    _titlelabel->setBackgroundColor(UIColor::clearColor());
    _detailslabel = std::make_shared<UILabel>(CGRectZero);
    _detailslabel->setTextAlignment(NSTextAlignmentCenter);
    _detailslabel->setLineBreakMode(NSLineBreakByTruncatingTail);
    _detailslabel->setBackgroundColor(UIColor::clearColor());
    _selectorView = std::make_shared<UIView>(CGRectZero);
    _selectorView->setHidden(true);
    _badgeLabel = std::make_shared<UILabel>(CGRectZero);
    _badgeLabel->setBackgroundColor(UIColor::clearColor());
    addSubview(_titlelabel);
    addSubview(_detailslabel);
    addSubview(_selectorView);
    addSubview(_badgeLabel);
}

void QKSegmentButton::updateSelectorHeight(CGFloat height) {
    CGSize size = frame().size;
    // The bar is taken from the current frame. A 140 x 60 button with height 6 gets a full-width
    // bar at y 54.
    _selectorView->setFrame(CGRectMake(0, size.height - height, size.width, height));
}

void QKSegmentButton::updateSelectorColor(const UIColor& color) { _selectorView->setBackgroundColor(color); }

void QKSegmentButton::setSelected(bool selected) {
    UIButton::setSelected(selected);
    _selectorView->setHidden(!selected);
}

void QKSegmentButton::updateLabels(const nlohmann::json& segment) {
    auto owner = control();
    CGSize size = frame().size;
    CGFloat W = size.width, H = size.height;
    CGRect inset = CGRectMake(2, 0, W - 4, 0);

    // Styles come from the owning control while it is alive. Without one, the labels keep their
    // own font and colour.
    UIFont titleFont = owner ? owner->titleLabelFont() : _titlelabel->font();
    UIFont detailsFont = owner ? owner->detailsLabelFont() : _detailslabel->font();
    UIColor titleColor = owner ? owner->titleLabelColor() : _titlelabel->textColor();
    UIColor detailsColor = owner ? owner->detailsLabelColor() : _detailslabel->textColor();

    auto title = lineOf(segment, kQKSegmentTitleKey);
    auto details = lineOf(segment, kQKSegmentDetailsKey);

    auto setupLabel = [&](UILabel& label, const std::optional<std::string>& text, const UIFont& font,
                          const UIColor& color) {
        label.setText(text);
        label.setFont(font);
        label.setTextColor(color);
        // sizeToFit supplies only the height. The width is then forced to the inset width, 2
        // points in from each side (136 for a 140-wide button).
        label.sizeToFit();
        CGFloat fitted = label.frame().size.height;
        label.setFrame(CGRectMake(inset.origin.x, 0, inset.size.width, fitted));
    };

    if (title && details) {
        setupLabel(*_titlelabel, title, titleFont, titleColor);
        setupLabel(*_detailslabel, details, detailsFont, detailsColor);
        CGFloat th = _titlelabel->frame().size.height, dh = _detailslabel->frame().size.height;
        // With both lines, a new container holds the title at its top and the details at its
        // bottom, with labelsDistance between them. The container is then centred in the button.
        CGFloat total = th + dh + (owner ? owner->labelsDistance() : 0);
        auto container = std::make_shared<UIView>(CGRectMake(inset.origin.x, 0, inset.size.width, total));
        container->setBackgroundColor(UIColor::clearColor());
        container->setUserInteractionEnabled(false);
        addSubview(container);
        CGFloat cw = container->frame().size.width;
        container->addSubview(_titlelabel);
        _titlelabel->setFrame(CGRectMake(0, 0, cw, th));
        container->addSubview(_detailslabel);
        _detailslabel->setFrame(CGRectMake(0, total - dh, cw, dh));
        container->setCenter(CGPointMake(std::floor(W / 2), std::floor(H / 2)));
    } else if (title) {
        setupLabel(*_titlelabel, title, titleFont, titleColor);
        _titlelabel->setCenterY(std::floor(H / 2));
    } else if (details) {
        setupLabel(*_detailslabel, details, detailsFont, detailsColor);
        _detailslabel->setCenterY(std::floor(H / 2));
    }

    if (owner) {
        _badgeLabel->setFont(owner->bagesFont());
        _badgeLabel->setTextColor(owner->bagesColor());
    }
}

void QKSegmentButton::updateBadgeCounter(long long count) {
    // A count of 0 or less clears the text and leaves the badge frame where it was.
    if (count <= 0) {
        _badgeLabel->setText(std::string());
        return;
    }
    _badgeLabel->setText(std::to_string(count));
    CGSize badge = measured(_badgeLabel->textOrEmpty(), _badgeLabel->font());
    CGSize titleSize = measured(_titlelabel->textOrEmpty(), _titlelabel->font());
    CGRect titleFrame = _titlelabel->frame();
    // The left edge is the right end of the centred title text. A 136-wide title frame with
    // 80-wide text gives floor(28 + 80) = 108, and the badge's bottom rests on the title frame's
    // top.
    CGFloat left = std::floor((titleFrame.size.width - titleSize.width) / 2 + titleSize.width);
    _badgeLabel->setFrame(CGRectMake(left, titleFrame.origin.y - badge.height, badge.width, badge.height));
}
