#pragma once
// The AdMob banner as the shell and the promotion popup build it.
#include <memory>
#include <optional>
#include <string>

#include "Services/Ads/GADBannerView.h"

class UIView;
class UIViewController;

// The device's AdMob banner for the unit, added to `into`, targeted and
// loading; `root` presents the pages the banner opens.
void loadAdMobBanner(UIView& into, bool pad, const std::optional<std::string>& unitID,
                     const std::shared_ptr<GADBannerViewDelegate>& delegate, std::shared_ptr<UIViewController> root);
