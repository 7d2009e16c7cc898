/*
 * Details screen of a TV show on the iPad, built on the shared artwork details screen; it adds the
 * problem report in the web popup.
 */
#include "Controllers/iPad/Shows/ShowDetailsViewController_iPad.h"

#include "Controllers/iPad/PopupViewControllers/WebViewPopupVC_iPad.h"
#include "Managers/DataManager+Downloads.h"
#include "UIKit/UINavigationController.h"

ShowDetailsViewController_iPad::ShowDetailsViewController_iPad(std::shared_ptr<ArtworkEntity> artwork)
    : ArtworkDetailsViewController_iPad(std::move(artwork)) {}

std::shared_ptr<ShowDetailsViewController_iPad> ShowDetailsViewController_iPad::detailsControllerWithArtwork(
    const std::shared_ptr<ArtworkEntity>& artwork) {
    return std::make_shared<ShowDetailsViewController_iPad>(artwork);
}

void ShowDetailsViewController_iPad::reportProblemButtonClicked() {
    auto navigation = navigationController();
    auto address = reportProblemURLString();
    // The tap needs both the navigation controller that hosts the popup and the report address;
    // lacking either, it does nothing.
    if (!navigation || !address) return;
    WebViewPopupVC_iPad::showOnViewController(*navigation, uppercaseText("Report problem"), *address);
}
