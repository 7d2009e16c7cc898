// The blur layer's styles, colour matrix and filter writes.
#include "Support/PlovixTest.h"
#include "Views/BlurView.h"

class BlurViewTest : public PlovixTest {
protected:
    void TearDown() override {
        CAFilter::setAvailable(true);
        PlovixTest::TearDown();
    }
    static std::vector<float> matrixInput(const VRXBlurLayer& layer) {
        return std::get<std::vector<float>>(*layer.colorMatrixFilter()->valueForKey("inputColorMatrix"));
    }
};

TEST_F(BlurViewTest, StylesAndTheirMatrices) {
    struct Case {
        long style;
        double radius, saturation, contrast, brightness;
        float diagonal, offset;
    } cases[] = {
        {0, 5.0, 1.0, 1.0, 1.0, 1.0f, 0.0f},        {1, 30.0, 1.8, 0.7, 2.0, 0.7f, 0.3f},
        {2, 20.0, 1.8, 0.08, 1.94, 0.08f, 0.8924f}, {7, 5.0, 1.0, 1.0, 1.0, 1.0f, 0.0f},
        {-1, 5.0, 1.0, 1.0, 1.0, 1.0f, 0.0f},
    };
    for (auto& c : cases) {
        VRXBlurView view(CGRectMake(0, 0, 320, 64), c.style);
        auto layer = view.blurLayer();
        EXPECT_EQ(layer->blurRadius(), c.radius) << c.style;
        EXPECT_EQ(layer->saturation(), c.saturation) << c.style;
        EXPECT_EQ(layer->contrast(), c.contrast) << c.style;
        EXPECT_EQ(layer->brightness(), c.brightness) << c.style;
        EXPECT_TRUE(layer->masksToBounds());
        auto m = layer->currentColorMatrix();
        VRXColorMatrix expected{};
        expected[0] = expected[6] = expected[12] = c.diagonal;
        expected[4] = expected[9] = expected[14] = static_cast<float>((0.5 - 0.5 * c.contrast) * c.brightness);
        expected[18] = 1;
        EXPECT_EQ(m, expected) << c.style;
        EXPECT_NEAR(m[4], c.offset, 1e-6) << c.style;
        // The filters carry the same values, in the order blur, saturate, matrix.
        auto& filters = layer->backgroundFilters();
        ASSERT_EQ(filters.size(), 3u);
        EXPECT_EQ(filters[0]->type(), "gaussianBlur");
        EXPECT_EQ(filters[1]->type(), "colorSaturate");
        EXPECT_EQ(filters[2]->type(), "colorMatrix");
        EXPECT_EQ(std::get<double>(*filters[0]->valueForKey("inputRadius")), c.radius);
        EXPECT_EQ(std::get<std::string>(*filters[0]->valueForKey("inputQuality")), "default");
        EXPECT_EQ(std::get<double>(*filters[1]->valueForKey("inputAmount")), c.saturation);
        EXPECT_EQ(matrixInput(*layer), std::vector<float>(m.begin(), m.end()));
    }
    EXPECT_EQ(kVRXColorMatrixObjCType, "{?=ffffffffffffffffffff}");
}

TEST_F(BlurViewTest, ChangesWithinTheEpsilonWriteNothing) {
    VRXBlurView view(CGRectMake(0, 0, 10, 10));
    auto layer = view.blurLayer();
    auto matrix = layer->colorMatrixFilter();
    auto writes = matrix->writeCount();
    layer->setContrast(1.0);
    layer->setContrast(1.0000001);
    EXPECT_EQ(matrix->writeCount(), writes);
    EXPECT_EQ(layer->contrast(), 1.0);

    // Brightness moves only the offsets; contrast the diagonal and the offsets.
    layer->setContrast(0.5);
    auto m = matrixInput(*layer);
    EXPECT_FLOAT_EQ(m[0], 0.5f);
    EXPECT_FLOAT_EQ(m[4], 0.25f);
    layer->setBrightness(2.0);
    m = matrixInput(*layer);
    EXPECT_FLOAT_EQ(m[0], 0.5f);
    EXPECT_FLOAT_EQ(m[4], 0.5f);
    EXPECT_EQ(matrix->writeCount(), writes + 2);

    auto blur = layer->gaussianBlurFilter();
    layer->setBlurRadius(12);
    EXPECT_EQ(std::get<double>(*blur->valueForKey("inputRadius")), 12.0);
}

TEST_F(BlurViewTest, WithoutTheFilterClassTheLayerStaysPlain) {
    CAFilter::setAvailable(false);
    for (long style : {0, 1, 2}) {
        VRXBlurView view(CGRectMake(0, 0, 10, 10), style);
        auto layer = view.blurLayer();
        EXPECT_FALSE(layer->gaussianBlurFilter());
        EXPECT_FALSE(layer->colorMatrixFilter());
        EXPECT_TRUE(layer->backgroundFilters().empty());
        layer->setContrast(0.2);  // no filters to write
        EXPECT_EQ(layer->contrast(), 0.2);
    }
    VRXBlurView styled(CGRectZero, 1);
    EXPECT_EQ(styled.blurLayer()->blurRadius(), 30.0);
}
