/*
 * Returns Helvetica Neue fonts in three weights, looked up by name at a given size, and two
 * yellows built from hex strings. Each colour is built once on its first call and then reused.
 */
#include "Managers/AppearanceManager.h"

UIFont AppearanceManager::helveticaNeueThinFontOfSize(CGFloat size) {
    return UIFont::fontWithName("HelveticaNeue-Thin", size);
}
UIFont AppearanceManager::helveticaNeueLightFontOfSize(CGFloat size) {
    return UIFont::fontWithName("HelveticaNeue-Light", size);
}
UIFont AppearanceManager::helveticaNeueBoldFontOfSize(CGFloat size) {
    return UIFont::fontWithName("HelveticaNeue-Bold", size);
}

UIColor AppearanceManager::appYellowColor() {
    static const UIColor color = UIColor::colorWithHexString("ffc801");
    return color;
}

UIColor AppearanceManager::appDarkYellowColor() {
    static const UIColor color = UIColor::colorWithHexString("efc000");
    return color;
}
