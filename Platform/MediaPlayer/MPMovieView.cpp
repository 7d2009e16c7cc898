#include "MediaPlayer/MPMovieView.h"

#include "MediaPlayer/MPMoviePlayerController.h"

void MPMovieView::drawPicture(cairo_t* cr) const {
    if (auto p = player()) p->drawFrame(cr, bounds());
}
