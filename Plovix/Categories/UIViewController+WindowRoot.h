#pragma once
// UIViewController(WindowRoot)
#include <memory>

#include "UIKit/UIViewController.h"

// The root screen of the window showing `screen` (the drawer, in the
// application), else the application's shell (else the key window's root):
// what sheets and pages opened from a screen are presented by.
std::shared_ptr<UIViewController> windowRootViewController(UIViewController& screen);
