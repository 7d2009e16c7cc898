/*
 * Builds one toast row. The fade view is a rounded background with a centred label, both 310 by
 * 30. The cell turns itself half a turn so it reads upright inside the upside-down table.
 * setNotification sets the label text, fades the bar in and, if no newer text has arrived in the
 * meantime, fades it out after a hold. A generation counter shared between the call and its
 * completion decides whether the fade-out runs.
 */
#include "NotificationCell.h"

#include <cmath>

#include "UIKit/UIFont.h"

namespace {
// The application's dark yellow and thin face (the appearance of every screen).
UIColor darkYellow() { return UIColor::colorWithHexString("efc000"); }
UIFont thinFont(CGFloat size) { return UIFont::fontWithName("HelveticaNeue-Thin", size); }
}  // namespace

NotificationCellFadeView::NotificationCellFadeView(CGRect frame) : UIView(frame) {
    // The background and the label share the same 310 by 30 frame, so the label sits centred over
    // the rounded bar; the tag kBackgroundTag marks the background among the fade view's subviews.
    auto background = std::make_shared<UIView>(CGRectMake(0, 0, 310, 30));
    background->setBackgroundColor(darkYellow());
    background->layer()->setCornerRadius(3);
    background->setTag(kBackgroundTag);
    addSubview(background);

    _notificationLabel = std::make_shared<UILabel>(CGRectMake(0, 0, 310, 30));
    _notificationLabel->setBackgroundColor(UIColor::clearColor());
    _notificationLabel->setTextAlignment(NSTextAlignmentCenter);
    _notificationLabel->setTextColor(UIColor::blackColor());
    _notificationLabel->setLineBreakMode(NSLineBreakByTruncatingTail);
    _notificationLabel->setFont(thinFont(18));
    _notificationLabel->setShadowColor(UIColor::whiteColor());
    _notificationLabel->setShadowOffset(CGSizeMake(0, 1));
    addSubview(_notificationLabel);
}

NotificationCell::NotificationCell(UITableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    // Upright again inside the upside-down table.
    setTransform(CGAffineTransformMakeRotation(M_PI));
    _fadeView = std::make_shared<NotificationCellFadeView>(CGRectMake(0, 0, 310, 30));
    contentView()->addSubview(_fadeView);
    contentView()->setBackgroundColor(UIColor::clearColor());
    setBackgroundColor(UIColor::clearColor());
}

void NotificationCell::setFrame(CGRect frame) {
    // Standardized first so a negative width or height becomes positive. The rotated cell's size
    // goes to its bounds and its position to its centre; for example, frame 0, 35, 320, 35 gives a
    // bounds size of 320 by 35 and a centre of 160, 52.5.
    frame = CGRectStandardize(frame);
    CGRect b = bounds();
    setBounds(CGRectMake(b.origin.x, b.origin.y, frame.size.width, frame.size.height));
    setCenter(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
}

const std::string& NotificationCell::reuseIdentifier() {
    static const std::string name = "NotificationCell";
    return name;
}

void NotificationCell::setNotification(std::string text) {
    _notification = std::move(text);
    // Stops any running fade first, so a reused cell starts again from alpha 0 even in the middle
    // of a fade-out.
    _fadeView->layer()->removeAllAnimations();
    _fadeView->notificationLabel()->setText(_notification);

    // Each call bumps the counter and the completion keeps its own value; if setNotification runs
    // again within the 0.3 s fade-in, the stale completion returns without scheduling a fade-out.
    unsigned long generation = ++_fadeGeneration;
    // Held weakly so the pending animation does not keep the cell alive; the cast back is static
    // because weak_from_this yields a UIResponder.
    std::weak_ptr<UIResponder> weak = weak_from_this();
    _fadeView->setAlpha(0);
    auto bar = _fadeView.get();
    UIView::animateWithDuration(
        kFadeInDuration, [bar] { bar->setAlpha(1); },
        [weak, generation](bool) {
            auto self = std::static_pointer_cast<NotificationCell>(weak.lock());
            if (!self || self->_fadeGeneration != generation) return;
            auto fading = self->_fadeView.get();
            // Waits kHoldDuration (0.7 s), then fades to alpha 0 over kFadeOutDuration (3 s); the
            // bar stays hidden until the next text.
            UIView::animateWithDuration(
                kFadeOutDuration, kHoldDuration, 0, [fading] { fading->setAlpha(0); }, nullptr);
        });
}
