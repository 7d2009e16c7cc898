/*
 * Returns the root controller of the window showing the screen, checking isViewLoaded so the view
 * is never loaded, else presentingScreen().
 */
#include "Categories/UIViewController+WindowRoot.h"

#include "Helpers/PresentingScreen.h"
#include "UIKit/UIWindow.h"

std::shared_ptr<UIViewController> windowRootViewController(UIViewController& screen) {
    auto window = screen.isViewLoaded() ? screen.view()->window() : nullptr;
    if (auto root = window ? window->rootViewController() : nullptr) return root;
    return presentingScreen();
}
