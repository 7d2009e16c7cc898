#pragma once
// The system's fonts and its two yellows.
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

class AppearanceManager {
public:
    static UIFont helveticaNeueThinFontOfSize(CGFloat size);
    static UIFont helveticaNeueLightFontOfSize(CGFloat size);
    static UIFont helveticaNeueBoldFontOfSize(CGFloat size);
    static UIColor appYellowColor();      // "ffc801"
    static UIColor appDarkYellowColor();  // "efc000"
};
