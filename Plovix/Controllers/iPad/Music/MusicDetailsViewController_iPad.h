#pragma once
// The iPad details screen of a music artist: its three groups of videos; no
// description and no problem report.
#include <memory>

#include "Controllers/iPad/ArtworkDetails/ArtworkDetailsViewController_iPad.h"

class MusicDetailsViewController_iPad : public ArtworkDetailsViewController_iPad {
public:
    explicit MusicDetailsViewController_iPad(std::shared_ptr<ArtworkEntity> artwork);
    static std::shared_ptr<MusicDetailsViewController_iPad> detailsControllerWithArtwork(
        const std::shared_ptr<ArtworkEntity>& artwork);

    // The title fills the details strip; the description and report buttons
    // go and the favourites button takes the description's place.
    void setupAppearance() override;
};
