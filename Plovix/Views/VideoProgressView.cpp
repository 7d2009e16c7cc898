/*
 * Builds the bar's track and fill in code. setProgress stores the value, hides the bar at zero and
 * sizes the fill to match.
 */
#include "Views/VideoProgressView.h"

#include "UIKit/UIColor.h"

VideoProgressView::VideoProgressView(CGRect frame) : UIView(frame) {
    setBackgroundColor(UIColor::colorWithHexString("4a4a4b"));
    _trackView = std::make_shared<UIView>(CGRectMake(2, 2, frame.size.width - 4, 5));
    _trackView->setBackgroundColor(UIColor::clearColor());
    _trackView->layer()->setBorderColor(UIColor::whiteColor());
    _trackView->layer()->setBorderWidth(1);
    _trackView->setTag(1);
    _fillView = std::make_shared<UIView>(_trackView->bounds());
    _fillView->setBackgroundColor(UIColor::whiteColor());
    _fillView->setTag(2);
    _trackView->addSubview(_fillView);
    addSubview(_trackView);
    setProgress(0);
}

void VideoProgressView::setProgress(CGFloat progress) {
    _progress = progress;
    setHidden(progress == 0);
    // The fill spans the progress times the track width: a bar 100 wide has a track 96 wide, so a
    // progress of 0.25 gives a fill 24 wide.
    _fillView->setFrame(CGRectMake(0, 0, progress * _trackView->width(), _trackView->height()));
}
