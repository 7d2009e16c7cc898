#pragma once
// The movie player's view: black, with the player's latest picture painted
// over its bounds by the player's scaling mode.
#include <memory>

#include "UIKit/UIView.h"

class MPMoviePlayerController;
typedef struct _cairo cairo_t;

class MPMovieView : public UIView {
public:
    explicit MPMovieView(std::weak_ptr<MPMoviePlayerController> player) : _player(std::move(player)) {}
    std::shared_ptr<MPMoviePlayerController> player() const { return _player.lock(); }
    // Paints the picture into a context in this view's coordinates.
    void drawPicture(cairo_t* cr) const;
    void drawRect(CGRect rect) override;

private:
    std::weak_ptr<MPMoviePlayerController> _player;
};
