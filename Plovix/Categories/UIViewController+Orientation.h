#pragma once
// UIViewController(Orientation)
#include "UIKit/UIViewController.h"

// Portrait or portrait upside down.
bool isPortraitOrientation(const UIViewController& vc);
