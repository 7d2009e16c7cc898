// The popup's two nibs: a dimmed cover with the body centred in it; the body
// has the close bar (report on the left, close on the right) and hosts the
// panel below it. The body's height comes from its constraint.
#include <utility>

#include "Controllers/Common/VideoUnitPopup/VideoUnitPopupViewController.h"
#include "Foundation/Dispatch.h"
#include "Managers/AppearanceManager.h"
#include "UIKit/UINib.h"
#include "UIKit/UIScreen.h"

namespace {

// The cover: owns the body's height constraint and keeps the body centred.
class VupCoverView : public UIView {
public:
    using UIView::UIView;

    // Stores the body weakly but the height constraint strongly. The popup keeps only a weak
    // reference to the constraint, so this cover is what keeps it alive.
    void setBody(const std::shared_ptr<UIView>& body, std::shared_ptr<NSLayoutConstraint> height) {
        _body = body;
        _height = std::move(height);
    }
    const std::shared_ptr<NSLayoutConstraint>& heightConstraint() const { return _height; }

    // Applies the height constraint first, so the frame read next already has the height chosen
    // for the kind of title, then centres the body. For example, a 320×379 body on a 320×568
    // screen gets origin (0, floor(189/2) = 94).
    void layoutSubviews() override {
        auto body = _body.lock();
        // Once the body is gone, the cover lays nothing out.
        if (!body) return;
        if (_height) _height->apply();
        CGRect frame = body->frame();
        frame.origin = {std::floor((width() - frame.size.width) / 2), std::floor((height() - frame.size.height) / 2)};
        body->setFrame(frame);
    }

private:
    std::weak_ptr<UIView> _body;
    std::shared_ptr<NSLayoutConstraint> _height;
};

// Per-device settings: the body width, the body's corner radius and the close title's font size.
// The report title uses this size minus 2.
struct VupLayout {
    CGFloat bodyWidth;
    CGFloat cornerRadius;
    CGFloat fontSize;
};

// A custom-type button with a plain title in HelveticaNeue at the given size and colour.
std::shared_ptr<UIButton> vupBarButton(const char* title, CGRect frame, const UIColor& color, CGFloat fontSize) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(frame);
    button->setTitle(std::string(title), UIControlStateNormal);
    button->setTitleColor(color, UIControlStateNormal);
    if (auto label = button->titleLabel()) label->setFont(UIFont::fontWithName("HelveticaNeue", fontSize));
    return button;
}

// The layout is captured by value. Each nib load builds a fresh view tree sized to the main
// screen's current bounds.
UINib::Builder vupBuilder(VupLayout layout) {
    return [layout](const std::shared_ptr<UIResponder>& owner) {
        const CGRect screen = UIScreen::mainScreen()->bounds();
        auto root = std::make_shared<VupCoverView>(CGRectMake(0, 0, screen.size.width, screen.size.height));
        root->setBackgroundColor(UIColor(0, 0, 0, 0.7));
        const CGFloat bar = VideoUnitPopupViewController::kPanelTop;
        // The body starts with height 0. Its constraint also starts at 0 until the popup's
        // setupAppearace sets the height for the kind of title.
        auto body = std::make_shared<UIView>(CGRectMake(0, 0, layout.bodyWidth, 0));
        body->setBackgroundColor(UIColor::colorWithHexString("1D1D1D"));
        body->layer()->setCornerRadius(layout.cornerRadius);
        // Set off from the dimmed screen behind, which is as dark.
        body->layer()->setBorderWidth(1);
        body->layer()->setBorderColor(UIColor::colorWithHexString("3a3a3a"));
        body->setClipsToBounds(true);
        auto height = std::make_shared<NSLayoutConstraint>(body, NSLayoutAttributeHeight, 0);

        // The report button sits at the bar's left, 160 points wide and as tall as the bar (44).
        // Its font size is 13 on iPhone and 15 on iPad.
        auto report = vupBarButton("REPORT PROBLEM", CGRectMake(4, 0, 160, bar), UIColor::colorWithHexString("acabab"),
                                   layout.fontSize - 2);
        report->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
        report->setContentEdgeInsets({0, 8, 0, 0});
        // Hidden until the panel says a report makes sense.
        report->setHidden(true);
        // The close button sits flush with the body's right edge: x = 320 − 90 = 230 on iPhone,
        // and 508 − 90 = 418 on iPad.
        auto close = vupBarButton("CLOSE", CGRectMake(layout.bodyWidth - 90, 0, 90, bar),
                                  AppearanceManager::appDarkYellowColor(), layout.fontSize);
        // A 1-point separator on the bar's last row (y = 43), across the full body width.
        auto line = std::make_shared<UIView>(CGRectMake(0, bar - 1, layout.bodyWidth, 1));
        line->setBackgroundColor(UIColor::colorWithHexString("2f2f2f"));
        body->addSubview(line);
        body->addSubview(report);
        body->addSubview(close);
        root->addSubview(body);
        root->setBody(body, height);

        // The actions are wired and the constraint is handed over only when the owner is the
        // popup; for any other owner the buttons do nothing. The weak captures keep the button
        // targets from holding the popup alive.
        if (auto popup = std::dynamic_pointer_cast<VideoUnitPopupViewController>(owner)) {
            popup->setHeightConstraint(height);
            std::weak_ptr<VideoUnitPopupViewController> weak = popup;
            close->addTarget(
                popup.get(),
                [weak](UIControl&) {
                    if (auto self = weak.lock()) self->closeButtonClicked();
                },
                UIControlEventTouchUpInside);
            report->addTarget(
                popup.get(),
                [weak](UIControl&) {
                    if (auto self = weak.lock()) self->reportProblemButtonClicked();
                },
                UIControlEventTouchUpInside);
        }
        // These outlet names reach the owner's setOutlet; "view" falls through to the base class.
        UINib::Contents contents;
        contents.topLevelObjects = {root};
        contents.outlets = {
            {"view", root}, {"mainContainerView", body}, {"reportProblemButton", report}, {"closeButton", close}};
        return contents;
    };
}

}  // namespace

// dispatch_once registers both nibs once per process, even though every popup constructor calls
// this.
void VideoUnitPopupViewController::registerNibs() {
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        UINib::registerNib("VideoUnitPopupViewController_iPhone", vupBuilder({320, 0, 15}));
        UINib::registerNib("VideoUnitPopupViewController_iPad", vupBuilder({508, 6, 17}));
    });
}
