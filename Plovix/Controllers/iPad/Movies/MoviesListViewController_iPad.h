#pragma once
// The movies list on the iPad, the first screen a user sees.
#include "Controllers/iPad/ArtworkList/ArtworkListViewController_iPad.h"

class MoviesListViewController_iPad : public ArtworkListViewController_iPad {
public:
    MoviesListViewController_iPad() : ArtworkListViewController_iPad(ArtworkTypeMovie) {}
};
