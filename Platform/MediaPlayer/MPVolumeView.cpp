/*
 * Keeps the system volume in one process-wide atomic and shows it in each volume view's slider.
 * setSystemVolume clamps the value, stores it, and posts a change notification only when the
 * stored value actually changes. Each view observes that notification and moves its slider to the
 * new volume. The slider's setValue writes back to the system volume except while following, so
 * reporting a change never sets the volume again.
 */
#include "MediaPlayer/MPVolumeView.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/Singleton.h"

namespace {

constexpr float kDefaultVolume = 0.5f;
constexpr CGFloat kRouteButtonSide = 30;

// A function-local static, so it is initialised on first use, even from other static initialisers.
std::atomic<float>& volumeSlot() {
    static std::atomic<float> volume{kDefaultVolume};
    return volume;
}

// The system's volume outlasts a restart of the application.
const GlobalStateReset kSystemVolumeReset(ResetStage::Settings, [] { volumeSlot() = kDefaultVolume; });

// The slider of a volume view: whatever sets its value sets the system volume.
class MPVolumeSlider : public UISlider {
public:
    using UISlider::UISlider;
    // Any value set, by touch or by code, goes to the system volume; it uses value() so the
    // slider's own limits apply first.
    void setValue(float v, bool animated = false) override {
        UISlider::setValue(v, animated);
        if (!_following) MPVolumeView::setSystemVolume(value());
    }
    // The system volume changed elsewhere: follow it and tell the targets.
    void follow(float v) {
        // An unchanged value sends no actions.
        if (value() == v) return;
        // While _following is set, setValue skips writing the volume back.
        _following = true;
        UISlider::setValue(v);
        _following = false;
        sendActionsForControlEvents(UIControlEventValueChanged);
    }

private:
    bool _following = false;
};

}  // namespace

float MPVolumeView::systemVolume() { return volumeSlot().load(); }

void MPVolumeView::setSystemVolume(float volume) {
    // NaN is dropped because clamp would pass it through; otherwise 1.4 is stored as 1.0.
    if (std::isnan(volume)) return;
    volume = std::clamp(volume, 0.0f, 1.0f);
    // exchange stores and compares in one atomic step; an unchanged value posts nothing.
    if (volumeSlot().exchange(volume) == volume) return;
    NSNotificationCenter::defaultCenter().postNotificationName(std::string(kSystemVolumeDidChangeNotification));
}

MPVolumeView::MPVolumeView(CGRect frame) : UIView(frame) {
    auto slider = std::make_shared<MPVolumeSlider>();
    // Calls the base setValue so building a view never writes the system volume.
    slider->UISlider::setValue(systemVolume());
    _slider = slider;
    _routeButton = UIButton::buttonWithType(UIButtonTypeCustom);
    addSubview(_slider);
    addSubview(_routeButton);
    // Posted on the main thread, where this view lives and dies.
    NSNotificationCenter::defaultCenter().addObserver(
        this, std::string(kSystemVolumeDidChangeNotification), nullptr,
        [slider = slider.get()](const NSNotification&) { slider->follow(MPVolumeView::systemVolume()); });
    setNeedsLayout();
}

// Removes the observer, whose raw slider pointer would outlive the view otherwise.
MPVolumeView::~MPVolumeView() { NSNotificationCenter::defaultCenter().removeObserver(this); }

void MPVolumeView::setShowsVolumeSlider(bool s) {
    _showsVolumeSlider = s;
    _slider->setHidden(!s);
    setNeedsLayout();
}

void MPVolumeView::setShowsRouteButton(bool s) {
    _showsRouteButton = s;
    _routeButton->setHidden(!s);
    setNeedsLayout();
}

void MPVolumeView::setRouteButtonImage(std::shared_ptr<UIImage> image, unsigned state) {
    _routeButton->setImage(std::move(image), state);
}

std::shared_ptr<UIImage> MPVolumeView::routeButtonImageForState(unsigned state) const {
    return _routeButton->imageForState(state);
}

// The route button is at most 30 points square, or as tall as the view when that is smaller and
// positive. A 200×20 view gets a 20×20 button at the right and a 180-wide slider; with the button
// hidden the slider takes the full width.
void MPVolumeView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    const CGFloat side = std::min(kRouteButtonSide, b.size.height > 0 ? b.size.height : kRouteButtonSide);
    const CGFloat buttonWidth = _showsRouteButton ? side : 0;
    if (_showsVolumeSlider) {
        _routeButton->setFrame(CGRectMake(b.size.width - buttonWidth, (b.size.height - side) / 2, buttonWidth, side));
        _slider->setFrame(CGRectMake(0, 0, std::max<CGFloat>(0, b.size.width - buttonWidth), b.size.height));
    } else {
        // The route button alone fills the view, centred.
        _routeButton->setFrame(CGRectMake(0, 0, b.size.width, b.size.height));
    }
}
