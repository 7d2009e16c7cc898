/*
 * Builds the iPhone music artist screen on the shared artwork details base: a factory, a look with
 * the info button hidden and the title stretched over the whole details strip, and a share sheet
 * with no report entry. The base look is applied first, so the changes here override it.
 */
#include "Controllers/iPhone/Music/MusicDetailsViewController_iPhone.h"

MusicDetailsViewController_iPhone::MusicDetailsViewController_iPhone(std::shared_ptr<ArtworkEntity> artwork)
    : ArtworkDetailsViewController_iPhone(std::move(artwork)) {}

std::shared_ptr<MusicDetailsViewController_iPhone> MusicDetailsViewController_iPhone::detailsControllerWithArtwork(
    const std::shared_ptr<ArtworkEntity>& artwork) {
    return std::make_shared<MusicDetailsViewController_iPhone>(artwork);
}

void MusicDetailsViewController_iPhone::setupAppearance() {
    ArtworkDetailsViewController_iPhone::setupAppearance();
    if (auto info = infoButton()) info->setHidden(true);
    // An artist has no genres: the title fills the details strip, as on the iPad.
    if (auto title = artworkTitleLabel(); title && detailsView()) {
        title->setTop(0);
        title->setHeight(detailsView()->height());
    }
}

// Passing false leaves out the report entry that the show screen's sheet has.
void MusicDetailsViewController_iPhone::actionsButtonClicked() { showShareSheet(false); }

void MusicDetailsViewController_iPhone::actionSheetClickedButtonAtIndex(UIActionSheet&, long buttonIndex) {
    // With no extra entry in this sheet, the tapped index goes to shareBy unchanged.
    shareBy(buttonIndex, kSharingDeviceIPhone);
}
