/*
 * Shared helpers for the screens with a kind switch. They choose the phone or pad look, apply it
 * to a QKSegmentedControl, turn titles into upper-cased segment dictionaries, and build a grid
 * screen's nib contents. A screen returns typeSwitchScreenNib's result from its nib builder, then
 * sets up the control with the look and segments.
 */
#include "Controllers/Common/TypeSwitch.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "UIKit/UIColor.h"
#include "Views/AdsPlaceholderView.h"
#include "Views/UICollectionViewWithNoData.h"

// Returns a reference to a constexpr global, valid for the whole run.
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
    // Taken by value so the upper-casing changes a copy, e.g. "TV Shows" becomes "TV SHOWS". The
    // unsigned char parameter keeps toupper defined for bytes above 127.
    for (std::string title : titles) {
        std::transform(title.begin(), title.end(), title.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        segments.push_back({{std::string(kQKSegmentTitleKey), title}});
    }
    return segments;
}

UINib::Contents typeSwitchScreenNib(const std::weak_ptr<UICollectionViewDataSource>& dataSource,
                                    const std::weak_ptr<UICollectionViewDelegate>& delegate, CGSize screen,
                                    CGSize actions, std::shared_ptr<UICollectionViewLayout> layout) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, screen.width, screen.height));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto grid =
        std::make_shared<UICollectionViewWithNoData>(CGRectMake(0, 0, screen.width, screen.height), std::move(layout));
    grid->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    grid->setBackgroundColor(UIColor::clearColor());
    grid->setAlwaysBounceVertical(true);
    // The top inset lets the first row start below the bar. The offset of -64 shows the content
    // from its top at start.
    grid->setContentInset(UIEdgeInsets{kTypeSwitchBarHeight, 0, 0, 0});
    clearBannerArea(*grid);
    grid->setContentOffset(CGPointMake(0, -kTypeSwitchBarHeight), false);
    grid->setDataSource(dataSource);
    grid->setDelegate(delegate);
    root->addSubview(grid);
    // The holder is not added to root. It is a second top-level object, so the screen can place it
    // in the navigation bar.
    auto holder = std::make_shared<UIView>(CGRectMake(0, 0, actions.width, actions.height));
    UINib::Contents contents;
    contents.topLevelObjects = {root, holder};
    contents.outlets = {{"view", root}, {"collectionView", grid}, {"actionsView", holder}};
    return contents;
}
