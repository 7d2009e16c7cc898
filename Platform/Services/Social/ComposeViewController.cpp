/*
 * Builds the shared compose screen: a white root the size of the main screen, and a 64-point bar
 * holding a hairline, a centred title and the two bar buttons. Below the bar sits a content view
 * that the subclass fills through buildContent. Button taps go to the subclass's
 * cancelButtonTapped and actionButtonTapped.
 */
#include "Services/Social/ComposeViewController.h"

#include <initializer_list>

#include "UIKit/UIScreen.h"

namespace {
// The title is blue normally and grey when disabled, so setBarButtonsEnabled(false) shows on both
// buttons.
std::shared_ptr<UIButton> barButton(const std::string& title, bool bold) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setTitle(title, UIControlStateNormal);
    button->setTitleColor(UIColor::colorWithHexString("007aff"), UIControlStateNormal);
    button->setTitleColor(UIColor::colorWithHexString("b4b4b4"), UIControlStateDisabled);
    if (auto label = button->titleLabel())
        label->setFont(UIFont::fontWithName(bold ? "HelveticaNeue-Bold" : "HelveticaNeue", 17));
    return button;
}
}  // namespace

ComposeViewController::ComposeViewController(std::string title, std::string actionTitle)
    : UIViewController(std::nullopt), _title(std::move(title)), _actionTitle(std::move(actionTitle)) {}

void ComposeViewController::loadView() {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, screen.size.width, screen.size.height));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->setBackgroundColor(UIColor::whiteColor());
    const CGFloat width = root->width();

    auto bar = std::make_shared<UIView>(CGRectMake(0, 0, width, kBarHeight));
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    bar->setBackgroundColor(UIColor::colorWithHexString("f7f7f7"));
    auto hairline = std::make_shared<UIView>(CGRectMake(0, kBarHeight - 0.5, width, 0.5));
    hairline->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    hairline->setBackgroundColor(UIColor::colorWithHexString("c8c7cc"));
    bar->addSubview(hairline);

    // The title leaves 90 points on each side for the buttons. On a 320-point screen it spans 90
    // to 230, between Cancel (8 to 88) and the action (232 to 312).
    _titleLabel = std::make_shared<UILabel>(CGRectMake(90, 20, width - 180, 44));
    _titleLabel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    _titleLabel->setText(_title);
    _titleLabel->setTextAlignment(NSTextAlignmentCenter);
    _titleLabel->setFont(UIFont::fontWithName("HelveticaNeue-Bold", 17));
    bar->addSubview(_titleLabel);

    // The buttons' actions hold a weak pointer, so a tap after the controller is gone calls
    // nothing.
    std::weak_ptr<ComposeViewController> weak = std::static_pointer_cast<ComposeViewController>(sharedController());
    _cancel = barButton("Cancel", false);
    _cancel->setFrame(CGRectMake(8, 20, 80, 44));
    _cancel->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    _cancel->addTarget(
        this,
        [weak](UIControl&) {
            if (auto self = weak.lock()) self->cancelButtonTapped();
        },
        UIControlEventTouchUpInside);
    bar->addSubview(_cancel);

    _action = barButton(_actionTitle, true);
    _action->setFrame(CGRectMake(width - 88, 20, 80, 44));
    // Pinned to the right edge through a flexible left margin, while Cancel keeps its place on the
    // left.
    _action->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    _action->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentRight);
    _action->addTarget(
        this,
        [weak](UIControl&) {
            if (auto self = weak.lock()) self->actionButtonTapped();
        },
        UIControlEventTouchUpInside);
    bar->addSubview(_action);

    // The content starts below the bar and fills the rest of the root's height. The bar is added
    // after it, so the bar sits on top.
    auto content = std::make_shared<UIView>(CGRectMake(0, kBarHeight, width, root->height() - kBarHeight));
    content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(content);
    root->addSubview(bar);
    setView(root);
    // buildContent runs last, after the content view is in the root and the root is set as the
    // view.
    buildContent(*content);
}

void ComposeViewController::setBarButtonsEnabled(bool enabled) {
    for (const auto& button : {_cancel, _action})
        if (button) button->setEnabled(enabled);
}
