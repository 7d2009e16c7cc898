/*
 * Forwards drawing to the player through a weak reference; without a player or a graphics context
 * nothing is painted here.
 */
#include "MediaPlayer/MPMovieView.h"

#include "MediaPlayer/MPMoviePlayerController.h"
#include "UIKit/CGContext.h"
#include "UIKit/UIGraphics.h"

void MPMovieView::drawPicture(cairo_t* cr) const {
    if (auto p = player()) p->drawFrame(cr, bounds());
}

void MPMovieView::drawRect(CGRect) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;
    context->drawWithCairo([this](cairo_t* cr) { drawPicture(cr); });
}
