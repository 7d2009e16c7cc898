#pragma once
// The iPhone details screen of a TV show: its seasons, the description
// button, and a share sheet that also reports a problem with the show.
#include <memory>

#include "Controllers/iPhone/ArtworkDetails/ArtworkDetailsViewController_iPhone.h"
#include "UIKit/UIActionSheet.h"

class ShowDetailsViewController_iPhone : public ArtworkDetailsViewController_iPhone, public UIActionSheetDelegate {
public:
    explicit ShowDetailsViewController_iPhone(std::shared_ptr<ArtworkEntity> artwork);
    static std::shared_ptr<ShowDetailsViewController_iPhone> detailsControllerWithArtwork(
        const std::shared_ptr<ArtworkEntity>& artwork);

    // Facebook, Twitter, Email, Report problem, Cancel.
    void actionsButtonClicked() override;
    // 0 Facebook, 1 Twitter, 2 e-mail, 3 the report page; Cancel (4) nothing.
    void actionSheetClickedButtonAtIndex(UIActionSheet&, long buttonIndex) override;
};
