#pragma once
// The screen that sheets, composers, the trailer player and the ad clients'
// own pages are presented over: the application's shell (the drawer, its
// window's root). The application delegate sets the provider when the shell
// stands; without one (a host with no application) the key window's root
// serves. Main thread only.
#include <functional>
#include <memory>

class UIViewController;

using PresentingScreenProvider = std::function<std::shared_ptr<UIViewController>()>;

void setPresentingScreenProvider(PresentingScreenProvider provider);
std::shared_ptr<UIViewController> presentingScreen();
