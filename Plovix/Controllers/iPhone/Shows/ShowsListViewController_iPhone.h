#pragma once
// The TV-shows list on the iPhone.
#include "Controllers/iPhone/ArtworkList/ArtworkListViewController_iPhone.h"

class ShowsListViewController_iPhone : public ArtworkListViewController_iPhone {
public:
    ShowsListViewController_iPhone() : ArtworkListViewController_iPhone(ArtworkTypeTVShow) {}
};
