#pragma once
// Image contexts: UIGraphicsBeginImageContextWithOptions pushes a bitmap
// context (y down, origin top-left, scaled to the scale) that drawing goes
// into until UIGraphicsEndImageContext. One stack per thread.
#include <memory>

#include "CGContext.h"

class UIImage;

// scale 0 takes the main screen's scale. A zero size pushes no context.
void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale);
void UIGraphicsBeginImageContext(CGSize size);
CGContextRef UIGraphicsGetCurrentContext();
std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext();
void UIGraphicsEndImageContext();
void UIGraphicsPushContext(CGContextRef context);
void UIGraphicsPopContext();
