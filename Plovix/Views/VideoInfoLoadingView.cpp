/*
 * Builds the loading panel in code and registers it under its nib name, so that viewFromNib
 * decodes it. The spinner reaches the view through the "indicator" outlet. setHidden starts the
 * spinner, fades both the spinner and the panel, and stops the spinner after a hide.
 * layoutSubviews recolours the spinner.
 */
#include "Views/VideoInfoLoadingView.h"

#include <mutex>

#include "Categories/UIView+Nib.h"
#include "Foundation/Dispatch.h"
#include "UIKit/UIColor.h"
#include "UIKit/UINib.h"

namespace {
constexpr double kHideDuration = 0.5;
}

std::shared_ptr<VideoInfoLoadingView> VideoInfoLoadingView::viewFromNib() {
    // Registering first lets the name resolve on the first call, and dispatch_once makes every
    // later call cost nothing.
    registerNib();
    return ::viewFromNib<VideoInfoLoadingView>("VideoInfoLoadingView", nullptr);
}

void VideoInfoLoadingView::registerNib() {
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        UINib::registerNib("VideoInfoLoadingView", [](const std::shared_ptr<UIResponder>&) {
            // The panel is 320 by 60, so the spinner's centre at 160, 30 sits in the middle. Its
            // flexible margins keep it centred when the width stretches.
            auto view = std::make_shared<VideoInfoLoadingView>(CGRectMake(0, 0, 320, 60));
            view->setBackgroundColor(UIColor::colorWithHexString("1D1D1D"));
            view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
            auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhite);
            spinner->setCenter(CGPointMake(160, 30));
            spinner->setHidesWhenStopped(false);
            spinner->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
            view->addSubview(spinner);
            // The panel keeps only a weak pointer to the spinner; the subview list owns it.
            view->setOutlet("indicator", spinner);
            return UINib::Contents{{view}, {}};
        });
    });
}

bool VideoInfoLoadingView::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "indicator") {
        // An object that is not a spinner casts to null, but the name still counts as handled.
        _indicator = std::dynamic_pointer_cast<UIActivityIndicatorView>(object);
        return true;
    }
    return UIView::setOutlet(name, object);
}

void VideoInfoLoadingView::setHidden(bool hidden) {
    auto spinner = indicator();
    // The spinner starts for a hide as well as a show, so it keeps turning while the fade runs.
    if (spinner) spinner->startAnimating();
    std::weak_ptr<VideoInfoLoadingView> weak;
    // A panel that no shared pointer owns leaves `weak` empty, and then the completion does
    // nothing.
    if (auto strong = weak_from_this().lock()) weak = std::static_pointer_cast<VideoInfoLoadingView>(strong);
    UIView::animateWithDuration(
        kHideDuration,
        [this, spinner, hidden] {
            if (spinner) spinner->setHidden(hidden);
            UIView::setHidden(hidden);
        },
        [weak](bool) {
            auto self = weak.lock();
            // The spinner is not stopped if the panel has been freed or shown again before the
            // fade ends.
            if (!self || !self->isHidden()) return;
            if (auto spinner = self->indicator()) spinner->stopAnimating();
        });
}

void VideoInfoLoadingView::layoutSubviews() {
    UIView::layoutSubviews();
    if (auto spinner = indicator()) spinner->setColor(UIColor::colorWithHexString("efc000"));
}
