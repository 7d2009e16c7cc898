#pragma once
// UILabel(Sizes): measures a label's text in its font (line-fragment origin,
// the font the only attribute; lines and break mode play no part), rounds
// each dimension up in single precision, and fits the label's width or height.
#include "UIKit/UILabel.h"

void adjustHeightWithMax(UILabel& label, CGFloat maxHeight);
void adjustWidthWithMax(UILabel& label, CGFloat maxWidth);
void adjustHeight(UILabel& label);
void adjustWidth(UILabel& label);
CGSize textSize(const UILabel& label);
CGFloat textHeightConstrainedToWidth(const UILabel& label, CGFloat width);
CGFloat textWidthConstrainedToHeight(const UILabel& label, CGFloat height);
