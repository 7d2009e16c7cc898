/*
 * Reshapes the shared iPad artwork details screen for a music artist once the base appearance is
 * set, hiding the parts it has no use for.
 */
#include "Controllers/iPad/Music/MusicDetailsViewController_iPad.h"

MusicDetailsViewController_iPad::MusicDetailsViewController_iPad(std::shared_ptr<ArtworkEntity> artwork)
    : ArtworkDetailsViewController_iPad(std::move(artwork)) {}

std::shared_ptr<MusicDetailsViewController_iPad> MusicDetailsViewController_iPad::detailsControllerWithArtwork(
    const std::shared_ptr<ArtworkEntity>& artwork) {
    return std::make_shared<MusicDetailsViewController_iPad>(artwork);
}

void MusicDetailsViewController_iPad::setupAppearance() {
    ArtworkDetailsViewController_iPad::setupAppearance();
    // The title takes the strip's whole height from its top; nothing changes if the title or the
    // strip is missing.
    if (auto title = artworkTitleLabel(); title && detailsView()) {
        title->setTop(0);
        title->setHeight(detailsView()->height());
    }
    auto info = infoButton();
    if (info) info->setHidden(true);
    if (auto separator = infoSeparatorView()) separator->setHidden(true);
    if (auto report = reportProblemButton()) report->setHidden(true);
    // Aligns to the hidden info button's right edge, so the favourites button stays put when there
    // is no info button.
    if (auto favorites = favoritesButton(); favorites && info) favorites->setRight(info->right());
}
