/*
 * Resolves the screen to present over: the installed provider's screen when it gives one, else the
 * key window's root view controller, else null.
 */
#include "Helpers/PresentingScreen.h"

#include "Foundation/Singleton.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

namespace {
PresentingScreenProvider& provider() {
    static PresentingScreenProvider value;
    return value;
}

const GlobalStateReset kProviderReset(ResetStage::State, [] { provider() = nullptr; });
}  // namespace

void setPresentingScreenProvider(PresentingScreenProvider value) { provider() = std::move(value); }

std::shared_ptr<UIViewController> presentingScreen() {
    // A provider that returns null falls through to the key window rather than ending the lookup.
    if (provider())
        if (auto screen = provider()()) return screen;
    auto window = UIApplication::sharedApplication()->keyWindow();
    return window ? window->rootViewController() : nullptr;
}
