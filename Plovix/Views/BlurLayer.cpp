/*
 * Each setter ignores a change smaller than float precision, stores the value and writes only the
 * filter it feeds. Radius goes to the blur filter and saturation to the saturate filter, while
 * contrast and brightness both rebuild the colour matrix. When the filters cannot be made, the
 * pointers stay null and the setters only store values.
 */
#include "Views/BlurLayer.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {
struct StyleValues {
    double radius, saturation, contrast, brightness;
};

// Rows are radius, saturation, contrast, brightness. Style 0 and every unknown value get neutral
// 1.0 factors and a radius of 5.
StyleValues valuesForStyle(long style) {
    switch (style) {
        case 2:
            return {20.0, 1.8, 0.08, 1.94};
        case 1:
            return {30.0, 1.8, 0.7, 2.0};
        default:
            return {5.0, 1.0, 1.0, 1.0};
    }
}

// Changes smaller than a float can tell apart are not worth a filter write.
bool same(double a, double b) { return std::fabs(a - b) < std::numeric_limits<float>::epsilon(); }
}  // namespace

VRXBlurLayer::VRXBlurLayer() : VRXBlurLayer(0) {}

VRXBlurLayer::VRXBlurLayer(long blurStyle) {
    setMasksToBounds(true);
    // The style is applied while the filters are still null, so the setters only store values.
    // Every field starts at 0 and every style value differs from 0, so none is skipped. The
    // filters are then seeded from the stored fields.
    setBlurStyle(blurStyle);
    if (!CAFilter::isAvailable()) return;
    _gaussianBlurFilter = CAFilter::filterWithType("gaussianBlur");
    _colorSaturateFilter = CAFilter::filterWithType("colorSaturate");
    _colorMatrixFilter = CAFilter::filterWithType("colorMatrix");
    // If any of the three filter types is missing, all three are dropped, so the layer never runs
    // a partial chain.
    if (!_gaussianBlurFilter || !_colorSaturateFilter || !_colorMatrixFilter) {
        _gaussianBlurFilter = _colorSaturateFilter = _colorMatrixFilter = nullptr;
        return;
    }
    _gaussianBlurFilter->setValue(_blurRadius, "inputRadius");
    _gaussianBlurFilter->setValue(std::string("default"), "inputQuality");
    _colorSaturateFilter->setValue(_saturation, "inputAmount");
    writeColorMatrix();
    setBackgroundFilters({_gaussianBlurFilter, _colorSaturateFilter, _colorMatrixFilter});
}

void VRXBlurLayer::setBlurStyle(long style) {
    auto v = valuesForStyle(style);
    setBlurRadius(v.radius);
    setSaturation(v.saturation);
    setContrast(v.contrast);
    setBrightness(v.brightness);
}

void VRXBlurLayer::setBlurRadius(double v) {
    if (same(v, _blurRadius)) return;
    _blurRadius = v;
    if (_gaussianBlurFilter) _gaussianBlurFilter->setValue(v, "inputRadius");
}

void VRXBlurLayer::setSaturation(double v) {
    if (same(v, _saturation)) return;
    _saturation = v;
    if (_colorSaturateFilter) _colorSaturateFilter->setValue(v, "inputAmount");
}

void VRXBlurLayer::setContrast(double v) {
    if (same(v, _contrast)) return;
    _contrast = v;
    writeColorMatrix();
}

void VRXBlurLayer::setBrightness(double v) {
    if (same(v, _brightness)) return;
    _brightness = v;
    writeColorMatrix();
}

VRXColorMatrix VRXBlurLayer::currentColorMatrix() const {
    double c = _contrast;
    // t is the offset added to each colour channel so that contrast pivots around mid-grey, scaled
    // by brightness. Style 1: c 0.7, t = (0.5 - 0.35) * 2.0 = 0.3. Style 2: c 0.08, t = 0.46 *
    // 1.94 = 0.8924.
    double t = (0.5 - 0.5 * c) * _brightness;
    VRXColorMatrix m{};
    // In the row-major 4x5 matrix, 0, 6 and 12 are the red, green and blue diagonal, 4, 9 and 14
    // their constant column, and 18 keeps alpha unchanged.
    m[0] = m[6] = m[12] = static_cast<float>(c);
    m[4] = m[9] = m[14] = static_cast<float>(t);
    m[18] = 1;
    return m;
}

void VRXBlurLayer::writeColorMatrix() {
    if (!_colorMatrixFilter) return;
    auto m = currentColorMatrix();
    _colorMatrixFilter->setValue(std::vector<float>(m.begin(), m.end()), "inputColorMatrix");
}
