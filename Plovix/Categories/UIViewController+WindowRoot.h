#pragma once
// UIViewController(WindowRoot)
#include <memory>

#include "UIKit/UIViewController.h"

// The root screen of the window showing `screen` (the drawer, in the
// application), else of the application's window, else of the key window:
// what sheets and pages opened from a screen are presented by.
std::shared_ptr<UIViewController> windowRootViewController(UIViewController& screen);
