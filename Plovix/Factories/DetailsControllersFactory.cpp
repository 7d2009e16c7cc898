/*
 * Picks the details screen for an artwork. The raw type is mapped to an ArtworkType, the matching
 * maker function returns a lambda for the iPad or iPhone class, and calling that lambda builds the
 * controller. The device is checked once per call, before the type switch. The makers hand back
 * plain function pointers, so each lambda must stay captureless to convert to DetailsMaker.
 */
#include "Factories/DetailsControllersFactory.h"

#include "Categories/UIDevice+Additions.h"
#include "Controllers/iPad/Movies/MovieDetailsViewController_iPad.h"
#include "Controllers/iPad/Music/MusicDetailsViewController_iPad.h"
#include "Controllers/iPad/Shows/ShowDetailsViewController_iPad.h"
#include "Controllers/iPhone/Movies/MovieDetailsViewController_iPhone.h"
#include "Controllers/iPhone/Music/MusicDetailsViewController_iPhone.h"
#include "Controllers/iPhone/Shows/ShowDetailsViewController_iPhone.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "Models/ArtworkType.h"
#include "UIKit/UIViewController.h"

namespace {
using DetailsMaker = std::shared_ptr<UIViewController> (*)(const std::shared_ptr<ArtworkEntity>&);

// One maker per artwork type and device; none while that screen is missing.
DetailsMaker movieDetailsMaker(bool iPad) {
    // The device choice is made here, when the maker is picked, not inside the lambda; adding a
    // capture would stop the lambda converting to the function pointer type.
    if (iPad)
        return [](const std::shared_ptr<ArtworkEntity>& a) -> std::shared_ptr<UIViewController> {
            return MovieDetailsViewController_iPad::detailsControllerWithArtwork(a);
        };
    return [](const std::shared_ptr<ArtworkEntity>& a) -> std::shared_ptr<UIViewController> {
        return MovieDetailsViewController_iPhone::detailsControllerWithArtwork(a);
    };
}

DetailsMaker showDetailsMaker(bool iPad) {
    if (iPad)
        return [](const std::shared_ptr<ArtworkEntity>& a) -> std::shared_ptr<UIViewController> {
            return ShowDetailsViewController_iPad::detailsControllerWithArtwork(a);
        };
    return [](const std::shared_ptr<ArtworkEntity>& a) -> std::shared_ptr<UIViewController> {
        return ShowDetailsViewController_iPhone::detailsControllerWithArtwork(a);
    };
}

DetailsMaker musicDetailsMaker(bool iPad) {
    if (iPad)
        return [](const std::shared_ptr<ArtworkEntity>& a) -> std::shared_ptr<UIViewController> {
            return MusicDetailsViewController_iPad::detailsControllerWithArtwork(a);
        };
    return [](const std::shared_ptr<ArtworkEntity>& a) -> std::shared_ptr<UIViewController> {
        return MusicDetailsViewController_iPhone::detailsControllerWithArtwork(a);
    };
}
}  // namespace

std::shared_ptr<UIViewController> DetailsControllersFactory::detailsControllerWithArtwork(
    const std::shared_ptr<ArtworkEntity>& artwork) {
    // A null artwork gives no controller before any type lookup or device query.
    if (!artwork) return nullptr;
    const bool iPad = isIPad();
    DetailsMaker make = nullptr;
    // A type value outside the three cases leaves make null, so the final return yields nullptr
    // instead of calling through a null pointer.
    switch (artworkTypeFrom(artwork->type())) {
        case ArtworkTypeMovie:
            make = movieDetailsMaker(iPad);
            break;
        case ArtworkTypeTVShow:
            make = showDetailsMaker(iPad);
            break;
        case ArtworkTypeMusic:
            make = musicDetailsMaker(iPad);
            break;
    }
    // Calls the chosen maker with the same artwork; the returned controller is passed on as is.
    return make ? make(artwork) : nullptr;
}
