#pragma once
// The system volume (one value, 0...1, for the whole device) and the view
// that shows it: a volume slider and the route (AirPlay) button. Moving the
// slider, or setting its value, sets the system volume; a change of the
// system volume moves every volume view's slider and sends its value-changed
// actions. AirPlay has no receiver here: the route button is drawn and
// routes nowhere.
#include <memory>
#include <string_view>

#include "UIKit/UIButton.h"
#include "UIKit/UISlider.h"
#include "UIKit/UIView.h"

inline constexpr std::string_view kSystemVolumeDidChangeNotification =
    "AVSystemController_SystemVolumeDidChangeNotification";

class MPVolumeView : public UIView {
public:
    explicit MPVolumeView(CGRect frame = CGRectZero);
    ~MPVolumeView() override;

    static float systemVolume();
    // Clamped to 0...1; posts kSystemVolumeDidChangeNotification when it changes.
    static void setSystemVolume(float volume);

    bool showsVolumeSlider() const { return _showsVolumeSlider; }
    void setShowsVolumeSlider(bool s);
    bool showsRouteButton() const { return _showsRouteButton; }
    void setShowsRouteButton(bool s);
    void setRouteButtonImage(std::shared_ptr<UIImage> image, unsigned state);
    std::shared_ptr<UIImage> routeButtonImageForState(unsigned state) const;

    const std::shared_ptr<UISlider>& volumeSlider() const { return _slider; }
    const std::shared_ptr<UIButton>& routeButton() const { return _routeButton; }

    void layoutSubviews() override;

private:
    std::shared_ptr<UISlider> _slider;
    std::shared_ptr<UIButton> _routeButton;
    bool _showsVolumeSlider = true, _showsRouteButton = true;
};
