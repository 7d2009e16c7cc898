#pragma once
// The TV-shows list on the iPad.
#include "Controllers/iPad/ArtworkList/ArtworkListViewController_iPad.h"

class ShowsListViewController_iPad : public ArtworkListViewController_iPad {
public:
    ShowsListViewController_iPad() : ArtworkListViewController_iPad(ArtworkTypeTVShow) {}
};
