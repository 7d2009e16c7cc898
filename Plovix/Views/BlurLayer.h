#pragma once
// VRXBlurLayer: blurs, saturates and tints what lies behind it through the
// compositor's background filters (blur, then saturate, then colour matrix).
// Without the filter class it keeps its numbers and draws as a plain layer.
#include <array>
#include <memory>
#include <string_view>

#include "UIKit/CALayer.h"

// The compositor's 4x5 colour matrix, row by row (red, green, blue, alpha).
using VRXColorMatrix = std::array<float, 20>;
// How the matrix value is described to the filter: a structure of twenty floats.
inline constexpr std::string_view kVRXColorMatrixObjCType = "{?=ffffffffffffffffffff}";

class VRXBlurLayer : public CALayer {
public:
    VRXBlurLayer();  // style 0
    explicit VRXBlurLayer(long blurStyle);

    // Sets radius, saturation, contrast and brightness from the style's row
    // (2, 1, or the default for every other value); the style is not kept.
    void setBlurStyle(long style);

    double blurRadius() const { return _blurRadius; }
    void setBlurRadius(double v);
    double saturation() const { return _saturation; }
    void setSaturation(double v);
    double contrast() const { return _contrast; }
    void setContrast(double v);
    double brightness() const { return _brightness; }
    void setBrightness(double v);

    VRXColorMatrix currentColorMatrix() const;

    const std::shared_ptr<CAFilter>& gaussianBlurFilter() const { return _gaussianBlurFilter; }
    void setGaussianBlurFilter(std::shared_ptr<CAFilter> f) { _gaussianBlurFilter = std::move(f); }
    const std::shared_ptr<CAFilter>& colorSaturateFilter() const { return _colorSaturateFilter; }
    void setColorSaturateFilter(std::shared_ptr<CAFilter> f) { _colorSaturateFilter = std::move(f); }
    const std::shared_ptr<CAFilter>& colorMatrixFilter() const { return _colorMatrixFilter; }
    void setColorMatrixFilter(std::shared_ptr<CAFilter> f) { _colorMatrixFilter = std::move(f); }

private:
    void writeColorMatrix();

    double _blurRadius = 0, _saturation = 0, _contrast = 0, _brightness = 0;
    std::shared_ptr<CAFilter> _gaussianBlurFilter, _colorSaturateFilter, _colorMatrixFilter;
};
