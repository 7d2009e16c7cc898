/*
 * True for portrait or upside-down portrait, from the controller's interface orientation.
 */
#include "Categories/UIViewController+Orientation.h"

bool isPortraitOrientation(const UIViewController& vc) {
    return UIInterfaceOrientationIsPortrait(vc.interfaceOrientation());
}
