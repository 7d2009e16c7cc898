#include "Factories/DetailsControllersFactory.h"

#include "CoreData/Entities/ArtworkEntity.h"
#include "UIKit/UIViewController.h"

std::shared_ptr<UIViewController> DetailsControllersFactory::detailsControllerWithArtwork(
    const std::shared_ptr<ArtworkEntity>& artwork) {
    if (!artwork) return nullptr;
    // The movie, TV show and music artist details screens join here.
    return nullptr;
}
