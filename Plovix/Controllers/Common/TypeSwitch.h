#pragma once
// The segmented switch between kinds of title in the navigation bar of the
// library and updates screens, with the look of each device.
#include <memory>
#include <string>
#include <vector>

#include "UIKit/UICollectionView.h"
#include "UIKit/UINib.h"
#include "Views/QKSegmentedControl.h"

struct TypeSwitchLook {
    CGSize segmentSize, separatorSize;
    float titleFontSize, selectorHeight;
    // The control's top edge inside its holder.
    CGFloat top;
};
inline constexpr TypeSwitchLook kPhoneTypeSwitch{{70, 28}, {1, 16}, 11, 3, 8};
inline constexpr TypeSwitchLook kPadTypeSwitch{{90, 38}, {1, 23}, 13, 4, 2};

const TypeSwitchLook& typeSwitchLook(bool pad);
// Separators, titles and selector as the look says.
void applyTypeSwitchLook(QKSegmentedControl& control, const TypeSwitchLook& look);
// The segment dictionaries of these titles, upper-cased.
std::vector<nlohmann::json> typeSwitchSegments(const std::vector<std::string>& titles);

// The navigation bar's height, which the screens' grids scroll under.
inline constexpr CGFloat kTypeSwitchBarHeight = 64;

// The nib of a screen with the switch: a grid under the bar with the screen as
// its data source and delegate ("view", "collectionView"), and the holder of
// the switch ("actionsView").
UINib::Contents typeSwitchScreenNib(const std::weak_ptr<UICollectionViewDataSource>& dataSource,
                                    const std::weak_ptr<UICollectionViewDelegate>& delegate, CGSize screen,
                                    CGSize actions, std::shared_ptr<UICollectionViewLayout> layout);
