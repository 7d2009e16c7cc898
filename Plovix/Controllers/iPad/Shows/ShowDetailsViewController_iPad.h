#pragma once
// The iPad details screen of a TV show: its seasons, the description popup
// and the problem report in the web popup.
#include <memory>

#include "Controllers/iPad/ArtworkDetails/ArtworkDetailsViewController_iPad.h"

class ShowDetailsViewController_iPad : public ArtworkDetailsViewController_iPad {
public:
    explicit ShowDetailsViewController_iPad(std::shared_ptr<ArtworkEntity> artwork);
    static std::shared_ptr<ShowDetailsViewController_iPad> detailsControllerWithArtwork(
        const std::shared_ptr<ArtworkEntity>& artwork);

    // The show's report page ("tv") in the web popup over the navigation
    // controller; nothing while no server root is known.
    void reportProblemButtonClicked() override;
};
