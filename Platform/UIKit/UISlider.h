#pragma once
// A slider: a value between a minimum and a maximum, per-state track and
// thumb images, and tracking: a touch on the slider moves the value along its
// width and sends value-changed (while moving when continuous, else at the end).
#include <map>
#include <memory>

#include "UIControl.h"
#include "UIImage.h"

class UISlider : public UIControl {
public:
    explicit UISlider(CGRect frame = CGRectZero);

    float value() const { return _value; }
    virtual void setValue(float v, bool animated = false);
    float minimumValue() const { return _min; }
    void setMinimumValue(float v);
    float maximumValue() const { return _max; }
    void setMaximumValue(float v);
    bool isContinuous() const { return _continuous; }
    void setContinuous(bool c) { _continuous = c; }

    void setMinimumTrackImage(std::shared_ptr<UIImage> image, unsigned state);
    std::shared_ptr<UIImage> minimumTrackImageForState(unsigned state) const;
    void setMaximumTrackImage(std::shared_ptr<UIImage> image, unsigned state);
    std::shared_ptr<UIImage> maximumTrackImageForState(unsigned state) const;
    void setThumbImage(std::shared_ptr<UIImage> image, unsigned state);
    std::shared_ptr<UIImage> thumbImageForState(unsigned state) const;
    std::shared_ptr<UIImage> currentThumbImage() const { return thumbImageForState(state()); }
    std::optional<UIColor> minimumTrackTintColor() const { return _minTint; }
    void setMinimumTrackTintColor(std::optional<UIColor> c) { _minTint = c; }
    std::optional<UIColor> maximumTrackTintColor() const { return _maxTint; }
    void setMaximumTrackTintColor(std::optional<UIColor> c) { _maxTint = c; }
    std::optional<UIColor> thumbTintColor() const { return _thumbTint; }
    void setThumbTintColor(std::optional<UIColor> c) { _thumbTint = c; }

    bool beginTrackingWithTouch(UITouch& touch, UIEvent* event) override;
    bool continueTrackingWithTouch(UITouch& touch, UIEvent* event) override;
    void endTrackingWithTouch(UITouch* touch, UIEvent* event) override;
    CGSize sizeThatFits(CGSize size) const override { return {size.width, 34}; }
    // The two tracks (images or tinted lines) either side of the thumb.
    void drawRect(CGRect rect) override;

private:
    void trackTo(CGFloat x);
    static std::shared_ptr<UIImage> lookup(const std::map<unsigned, std::shared_ptr<UIImage>>& m, unsigned state);

    float _value = 0, _min = 0, _max = 1;
    bool _continuous = true;
    std::map<unsigned, std::shared_ptr<UIImage>> _minTrack, _maxTrack, _thumb;
    std::optional<UIColor> _minTint, _maxTint, _thumbTint;
};
