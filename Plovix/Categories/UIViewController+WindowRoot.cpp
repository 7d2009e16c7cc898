#include "Categories/UIViewController+WindowRoot.h"

#include "AppDelegate.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIWindow.h"

std::shared_ptr<UIViewController> windowRootViewController(UIViewController& screen) {
    auto window = screen.isViewLoaded() ? screen.view()->window() : nullptr;
    if (!window) {
        auto app = AppDelegate::shared();
        window = app ? app->window() : nullptr;
    }
    if (!window) window = UIApplication::sharedApplication()->keyWindow();
    return window ? window->rootViewController() : nullptr;
}
