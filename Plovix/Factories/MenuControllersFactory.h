#pragma once
// Builds the navigation stack of a menu section; every call builds a fresh one.
#include <memory>

class UINavigationControllerExtended;

class MenuControllersFactory {
public:
    // The movies list joins with the catalogue screens; until then the section
    // opens on an empty screen.
    static std::shared_ptr<UINavigationControllerExtended> moviesListNavigationController();
    // The downloaded-files screen (one class for both devices).
    static std::shared_ptr<UINavigationControllerExtended> filesNavigationController();
};
