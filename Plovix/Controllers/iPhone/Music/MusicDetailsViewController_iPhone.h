#pragma once
// The iPhone details screen of a music artist: its groups of videos ("Clips",
// "Concerts", "Other") and a share sheet; no description button.
#include <memory>

#include "Controllers/iPhone/ArtworkDetails/ArtworkDetailsViewController_iPhone.h"
#include "UIKit/UIActionSheet.h"

class MusicDetailsViewController_iPhone : public ArtworkDetailsViewController_iPhone, public UIActionSheetDelegate {
public:
    explicit MusicDetailsViewController_iPhone(std::shared_ptr<ArtworkEntity> artwork);
    static std::shared_ptr<MusicDetailsViewController_iPhone> detailsControllerWithArtwork(
        const std::shared_ptr<ArtworkEntity>& artwork);

    // The base's look, without the description button.
    void setupAppearance() override;
    // Facebook, Twitter, Email, Cancel.
    void actionsButtonClicked() override;
    // 0 Facebook, 1 Twitter, 2 e-mail; Cancel (3) nothing.
    void actionSheetClickedButtonAtIndex(UIActionSheet&, long buttonIndex) override;
};
