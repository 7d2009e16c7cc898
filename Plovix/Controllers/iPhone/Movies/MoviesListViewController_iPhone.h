#pragma once
// The movies list on the iPhone, the first screen a user sees.
#include "Controllers/iPhone/ArtworkList/ArtworkListViewController_iPhone.h"

class MoviesListViewController_iPhone : public ArtworkListViewController_iPhone {
public:
    MoviesListViewController_iPhone() : ArtworkListViewController_iPhone(ArtworkTypeMovie) {}
};
