#pragma once
// The details screen of a title for the device: movies, TV shows and music
// artists each have their own. Every screen that opens a title asks here.
#include <memory>

class ArtworkEntity;
class UIViewController;

class DetailsControllersFactory {
public:
    // None for a type without a details screen (or while the type's screen is
    // not part of the application).
    static std::shared_ptr<UIViewController> detailsControllerWithArtwork(
        const std::shared_ptr<ArtworkEntity>& artwork);
};
