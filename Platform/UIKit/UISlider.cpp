#include "UISlider.h"

#include <algorithm>

#include "UITouch.h"

UISlider::UISlider(CGRect frame) : UIControl(frame) {}

void UISlider::setValue(float v, bool) { _value = std::clamp(v, _min, std::max(_min, _max)); }
void UISlider::setMinimumValue(float v) {
    _min = v;
    if (_max < _min) _max = _min;
    setValue(_value);
}
void UISlider::setMaximumValue(float v) {
    _max = v;
    if (_min > _max) _min = _max;
    setValue(_value);
}

std::shared_ptr<UIImage> UISlider::lookup(const std::map<unsigned, std::shared_ptr<UIImage>>& m, unsigned state) {
    auto it = m.find(state);
    if (it != m.end()) return it->second;
    it = m.find(UIControlStateNormal);
    return it == m.end() ? nullptr : it->second;
}

void UISlider::setMinimumTrackImage(std::shared_ptr<UIImage> image, unsigned s) { _minTrack[s] = std::move(image); }
std::shared_ptr<UIImage> UISlider::minimumTrackImageForState(unsigned s) const { return lookup(_minTrack, s); }
void UISlider::setMaximumTrackImage(std::shared_ptr<UIImage> image, unsigned s) { _maxTrack[s] = std::move(image); }
std::shared_ptr<UIImage> UISlider::maximumTrackImageForState(unsigned s) const { return lookup(_maxTrack, s); }
void UISlider::setThumbImage(std::shared_ptr<UIImage> image, unsigned s) { _thumb[s] = std::move(image); }
std::shared_ptr<UIImage> UISlider::thumbImageForState(unsigned s) const { return lookup(_thumb, s); }

void UISlider::trackTo(CGFloat x) {
    CGFloat w = bounds().size.width;
    if (w <= 0) return;
    float f = static_cast<float>(std::clamp(x / w, 0.0, 1.0));
    float old = _value;
    setValue(_min + (_max - _min) * f);
    if (_continuous && _value != old) sendActionsForControlEvents(UIControlEventValueChanged);
}

bool UISlider::beginTrackingWithTouch(UITouch& touch, UIEvent*) {
    trackTo(touch.locationInView(this).x);
    return true;
}

bool UISlider::continueTrackingWithTouch(UITouch& touch, UIEvent*) {
    trackTo(touch.locationInView(this).x);
    return true;
}

void UISlider::endTrackingWithTouch(UITouch* touch, UIEvent*) {
    if (touch) trackTo(touch->locationInView(this).x);
    if (!_continuous) sendActionsForControlEvents(UIControlEventValueChanged);
}
