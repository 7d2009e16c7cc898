#include "Controllers/Common/TypeSwitch.h"

#include <algorithm>
#include <cctype>

#include "UIKit/UIColor.h"

const TypeSwitchLook& typeSwitchLook(bool pad) { return pad ? kPadTypeSwitch : kPhoneTypeSwitch; }

void applyTypeSwitchLook(QKSegmentedControl& control, const TypeSwitchLook& look) {
    control.setSegmentSize(look.segmentSize);
    control.setSeparatorSize(look.separatorSize);
    control.setSeparatorColor(UIColor::colorWithHexString("333333"));
    control.setTitleLabelColor(UIColor::whiteColor());
    control.setTitleLabelFont(UIFont::fontWithName("HelveticaNeue-Light", look.titleFontSize));
    control.setSelectorHeight(look.selectorHeight);
}

std::vector<nlohmann::json> typeSwitchSegments(const std::vector<std::string>& titles) {
    std::vector<nlohmann::json> segments;
    for (std::string title : titles) {
        std::transform(title.begin(), title.end(), title.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        segments.push_back({{std::string(kQKSegmentTitleKey), title}});
    }
    return segments;
}
