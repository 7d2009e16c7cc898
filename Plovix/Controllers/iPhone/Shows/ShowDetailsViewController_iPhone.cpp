/*
 * Builds the iPhone TV show screen on the shared artwork details base. Its share sheet includes a
 * report entry, and taps on it are routed either to the report page or to the shared sharing code.
 */
#include "Controllers/iPhone/Shows/ShowDetailsViewController_iPhone.h"

ShowDetailsViewController_iPhone::ShowDetailsViewController_iPhone(std::shared_ptr<ArtworkEntity> artwork)
    : ArtworkDetailsViewController_iPhone(std::move(artwork)) {}

std::shared_ptr<ShowDetailsViewController_iPhone> ShowDetailsViewController_iPhone::detailsControllerWithArtwork(
    const std::shared_ptr<ArtworkEntity>& artwork) {
    return std::make_shared<ShowDetailsViewController_iPhone>(artwork);
}

void ShowDetailsViewController_iPhone::actionsButtonClicked() { showShareSheet(true); }

void ShowDetailsViewController_iPhone::actionSheetClickedButtonAtIndex(UIActionSheet&, long buttonIndex) {
    // Index 3 is the report entry that passing true adds to the sheet, so it opens the report page
    // and never reaches shareBy.
    if (buttonIndex == 3) {
        openReportPage();
        return;
    }
    shareBy(buttonIndex, kSharingDeviceIPhone);
}
