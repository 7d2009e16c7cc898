#pragma once
// Builds the navigation stack of a menu section; every call builds a fresh one.
#include <memory>

class UINavigationControllerExtended;

class MenuControllersFactory {
public:
    // The lists of movies, TV shows and music artists for the device.
    static std::shared_ptr<UINavigationControllerExtended> moviesListNavigationController();
    static std::shared_ptr<UINavigationControllerExtended> showsListNavigationController();
    static std::shared_ptr<UINavigationControllerExtended> musicListNavigationController();
    // The downloaded-files screen (one class for both devices).
    static std::shared_ptr<UINavigationControllerExtended> filesNavigationController();
    // The download queue (one class for both devices).
    static std::shared_ptr<UINavigationControllerExtended> queueNavigationController();
    // The favourites and the news, for the device.
    static std::shared_ptr<UINavigationControllerExtended> libraryNavigationController();
    static std::shared_ptr<UINavigationControllerExtended> updatesNavigationController();
};
