/*
 * Checks the app's button and slider views: how they fade, size themselves to their text and
 * image, draw an underline, spin while disabled and pick their images. Views that set themselves
 * up only when loaded from a nib are built through fromNib, which registers a builder under a nib
 * name, loads it and removes the registration again. A TrailerButton made in code gets no spinner,
 * so this loading path matters. The fixture's metrics give each string a fixed width before
 * layout, so the expected widths can be worked out by hand.
 */
#include <gtest/gtest.h>

#include "Plovix/Views/KitTest.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UINib.h"
#include "Views/ContentFilterButton.h"
#include "Views/HighlightableButton.h"
#include "Views/TrailerButton.h"
#include "Views/UIYelloweSlider.h"
#include "Views/UnderlineButton.h"
#include "Views/VideoGroupSelectorButton.h"

namespace {

// A blank image of a size in points at scale 1.
std::shared_ptr<UIImage> blankImage(CGSize size) {
    // Scale 1 makes the image's pixel size equal to the point size asked for.
    UIGraphicsBeginImageContextWithOptions(size, false, 1);
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

// Loads a one-object nib the way the screens' nibs are loaded.
template <typename T>
std::shared_ptr<T> fromNib(const std::string& name, std::function<std::shared_ptr<T>()> build) {
    UINib::registerNib(name, [build](const std::shared_ptr<UIResponder>&) {
        UINib::Contents c;
        c.topLevelObjects = {build()};
        return c;
    });
    // Loading runs the builder once. The name is unregistered right after, so a later test using
    // the same name registers its own builder.
    auto objects = UINib::loadNibNamed(name, nullptr);
    UINib::unregisterNib(name);
    // An empty load, or an object of another type, gives null; the tests' ASSERT_TRUE then stops
    // the test.
    return objects.empty() ? nullptr : std::dynamic_pointer_cast<T>(objects.front());
}

class ButtonsTest : public KitTest {};

TEST_F(ButtonsTest, TouchFadesTheButtonAndRestoresItsPreviousAlpha) {
    makeWindow();
    auto button = std::make_shared<HighlightableButton>(CGRectMake(10, 10, 100, 40));
    root->view()->addSubview(button);
    button->setAlpha(0.8);
    int taps = 0;
    button->addTarget(
        this, [&](UIControl&) { ++taps; }, UIControlEventTouchUpInside);

    auto touch = window->touchDown(CGPointMake(50, 30));
    // The cached alpha is held as a float, so it is 0.8f widened to double, not exactly 0.8.
    EXPECT_DOUBLE_EQ(button->alphaCachedValue(), static_cast<double>(0.8f));
    // Pressing sets the faded alpha of 0.3 at once. The shown alpha after 0.15 seconds confirms it
    // stays faded while the touch is held.
    EXPECT_NEAR(button->alpha(), 0.3, 1e-6);
    advance(0.15);
    EXPECT_NEAR(shownAlpha(*button), 0.3, 1e-6);
    window->touchUp(touch);
    EXPECT_EQ(taps, 1);  // the platform's actions still run
    advance(0.15);
    // Releasing brings back the alpha cached at touch-down, 0.8, not full opacity.
    EXPECT_NEAR(shownAlpha(*button), 0.8, 1e-6);

    touch = window->touchDown(CGPointMake(50, 30));
    // A cancelled touch restores the cached alpha just as a release does.
    window->touchCancel(touch);
    advance(0.15);
    EXPECT_NEAR(button->alpha(), 0.8, 1e-6);
}

TEST_F(ButtonsTest, PressedTitleKeepsTheNormalColour) {
    auto button = fromNib<HighlightableButton>("EditButton", [] {
        auto b = std::make_shared<HighlightableButton>(CGRectMake(0, 0, 60, 30));
        b->setTitleColor(UIColor::redColor(), UIControlStateNormal);
        return b;
    });
    ASSERT_TRUE(button);
    // After nib loading, the highlighted title colour is the normal one set in the builder, so
    // pressing leaves the title's colour unchanged.
    EXPECT_EQ(button->titleColorForState(UIControlStateHighlighted), UIColor::redColor());
}

TEST_F(ButtonsTest, ContentFilterButtonFollowsItsValueText) {
    auto button = fromNib<ContentFilterButton>(
        "SortButton", [] { return std::make_shared<ContentFilterButton>(CGRectMake(0, 0, 120, 30)); });
    ASSERT_TRUE(button && button->mainLabel() && button->descriptionLabel());
    EXPECT_EQ(button->mainLabel()->frame(), CGRectMake(0, 0, 50, 20));
    EXPECT_EQ(button->mainLabel()->font(), UIFont::fontWithName("HelveticaNeue-Light", 15));
    EXPECT_EQ(button->mainLabel()->textColor(), UIColor::whiteColor());
    EXPECT_EQ(button->mainLabel()->highlightedTextColor(), UIColor::colorWithHexString("3a3a3a"));
    EXPECT_EQ(button->descriptionLabel()->frame(), CGRectMake(0, 17, 90, 13));
    EXPECT_EQ(button->descriptionLabel()->font(), UIFont::fontWithName("HelveticaNeue-Light", 9));
    EXPECT_EQ(button->descriptionLabel()->textColor(), UIColor::colorWithHexString("9d9d9d"));

    metrics->setTextWidth("ALL YEARS", 63.2);
    button->updateMainText("ALL YEARS");
    EXPECT_EQ(button->mainLabel()->text(), "ALL YEARS");
    // The measured width of 63.2 is rounded up to 64. The button is the label's width plus 30: 64
    // + 30 = 94.
    EXPECT_DOUBLE_EQ(button->mainLabel()->frame().size.width, 64);
    EXPECT_DOUBLE_EQ(button->frame().size.width, 94);
    // The description label keeps its frame whatever the main text is.
    EXPECT_EQ(button->descriptionLabel()->frame(), CGRectMake(0, 17, 90, 13));

    button->updateMainText("");
    // Empty text measures 0 wide, leaving the button at the bare 30.
    EXPECT_DOUBLE_EQ(button->mainLabel()->frame().size.width, 0);
    EXPECT_DOUBLE_EQ(button->frame().size.width, 30);
}

TEST_F(ButtonsTest, GroupSelectorFitsTitleAndImage) {
    struct Case {
        UIDeviceSettings device;
        CGFloat width, inset;
    };
    // The title is 80 wide and the image 10 wide. The left image inset puts the image at the
    // button's right edge: 96 = 106 - 10 on iPhone and 105 = 115 - 10 on iPad.
    for (const auto& c : {Case{UIDeviceSettings::iPhone(), 106, 96}, Case{UIDeviceSettings::iPad(), 115, 105}}) {
        useDevice(c.device);
        auto button = std::make_shared<VideoGroupSelectorButton>(CGRectMake(0, 0, 50, 30));
        button->setImage(blankImage(CGSizeMake(10, 10)), UIControlStateNormal);
        metrics->setTextWidth("SEASON 1", 80);
        button->setTitle("SEASON 1");
        EXPECT_EQ(button->titleForState(UIControlStateNormal), "SEASON 1");
        EXPECT_DOUBLE_EQ(button->frame().size.width, c.width);
        EXPECT_EQ(button->imageEdgeInsets(), UIEdgeInsetsMake(0, c.inset, 0, 0));
    }
    auto bare = std::make_shared<VideoGroupSelectorButton>(CGRectMake(0, 0, 50, 30));
    bare->setTitle("SEASON 1");  // no image: width 0
    // This runs on the iPad, the last device the loop configured. The width is the title's 80 plus
    // 15.
    EXPECT_DOUBLE_EQ(bare->frame().size.width, 80 + 15);
}

std::shared_ptr<UnderlineButton> underline(long tag) {
    return fromNib<UnderlineButton>("WatchButton", [tag] {
        auto b = std::make_shared<UnderlineButton>(CGRectMake(0, 0, 100, 40));
        b->setTag(tag);
        b->setTitleColor(UIColor::colorWithHexString("ffc801"), UIControlStateNormal);
        // The underline takes this shadow colour, not the title colour.
        b->setTitleShadowColor(UIColor::colorWithHexString("efc000"), UIControlStateNormal);
        return b;
    });
}

TEST_F(ButtonsTest, UnderlineThicknessComesFromTheTag) {
    auto button = underline(2);
    ASSERT_TRUE(button && button->lineView());
    // Tag 2 gives a 2-point line along the bottom: y = 40 - 2 = 38, across the full 100-point
    // width.
    EXPECT_EQ(button->lineView()->frame(), CGRectMake(0, 38, 100, 2));
    EXPECT_EQ(button->lineView()->backgroundColor(), UIColor::colorWithHexString("efc000"));
    EXPECT_EQ(button->lineView()->autoresizingMask(), 0u);
    // Tag 0 gives a line of zero height.
    EXPECT_DOUBLE_EQ(underline(0)->lineView()->frame().size.height, 0);
}

TEST_F(ButtonsTest, DisablingAnUnderlineButtonHalvesItsColoursAndEnablingRestoresThem) {
    auto button = underline(1);
    UIColor text = UIColor::colorWithHexString("ffc801"), line = UIColor::colorWithHexString("efc000");
    button->setEnabled(false);
    // Disabling sets both the title colour and the line colour to half alpha. Enabling gives back
    // the exact originals.
    EXPECT_EQ(button->titleColorForState(UIControlStateNormal), text.colorWithAlphaComponent(0.5));
    EXPECT_EQ(button->lineView()->backgroundColor(), line.colorWithAlphaComponent(0.5));
    button->setEnabled(true);
    EXPECT_EQ(button->titleColorForState(UIControlStateNormal), text);
    EXPECT_EQ(button->lineView()->backgroundColor(), line);
}

TEST_F(ButtonsTest, DisabledTrailerButtonSpinsAtItsRightEdgeWithAGreyTitle) {
    auto image = blankImage(CGSizeMake(20, 12));
    auto button = fromNib<TrailerButton>("TrailerButton", [image] {
        auto b = std::make_shared<TrailerButton>(CGRectMake(0, 0, 140, 40));
        b->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
        b->setImage(image, UIControlStateNormal);
        b->setTitle(std::string("TRAILER"), UIControlStateNormal);
        return b;
    });
    ASSERT_TRUE(button && button->indicatorView());
    auto spinner = button->indicatorView();
    EXPECT_EQ(spinner->activityIndicatorViewStyle(), UIActivityIndicatorViewStyleGray);
    EXPECT_EQ(spinner->color(), UIColor::colorWithHexString("acabab"));
    // The spinner's right edge meets the button's 140-point width, and its centre sits at half the
    // 40-point height.
    EXPECT_DOUBLE_EQ(CGRectGetMaxX(spinner->frame()), 140);
    EXPECT_DOUBLE_EQ(spinner->center().y, 20);
    ASSERT_TRUE(button->dummyImage());
    EXPECT_EQ(button->dummyImage()->size(), image->size());
    // The dummy matches the real image's size but is transparent, so swapping it in hides the
    // picture without changing the image size.
    EXPECT_EQ(button->dummyImage()->CGImage()->pixelAt(5, 5).a, 0);

    button->setEnabled(false);
    EXPECT_TRUE(spinner->isAnimating());
    // While disabled, the dummy replaces the image and the title takes the spinner's grey.
    EXPECT_EQ(button->imageForState(UIControlStateNormal), button->dummyImage());
    EXPECT_EQ(button->titleColorForState(UIControlStateNormal), UIColor::colorWithHexString("acabab"));

    button->setEnabled(true);
    EXPECT_FALSE(spinner->isAnimating());
    // Enabling restores the image and title colour set before.
    EXPECT_EQ(button->imageForState(UIControlStateNormal), image);
    EXPECT_EQ(button->titleColorForState(UIControlStateNormal), UIColor::whiteColor());
}

TEST_F(ButtonsTest, TrailerButtonMadeInCodeHasOnlyTheBaseSetUp) {
    auto button = std::make_shared<TrailerButton>(CGRectMake(0, 0, 100, 40));
    // Built in code rather than from a nib, the button gets no spinner, yet enabling and disabling
    // still work.
    EXPECT_FALSE(button->indicatorView());
    button->setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(ButtonsTest, SliderTakesTheYellowImagesWithTheirNamesCrossed) {
    auto slider = fromNib<UIYelloweSlider>("PlayerSlider",
                                           [] { return std::make_shared<UIYelloweSlider>(CGRectMake(0, 0, 200, 34)); });
    ASSERT_TRUE(slider);
    EXPECT_TRUE(slider->didInit());
    auto left = slider->minimumTrackImageForState(UIControlStateNormal);
    auto right = slider->maximumTrackImageForState(UIControlStateNormal);
    ASSERT_TRUE(left && right);
    // The track images are crossed: the minimum track uses the image named Max and the maximum
    // track the one named Min.
    EXPECT_EQ(left->name(), "YellowSliderTrackMax");
    EXPECT_EQ(right->name(), "YellowSliderTrackMin");
    EXPECT_EQ(left->capInsets(), UIEdgeInsetsMake(0, 0, 0, 0));
    auto thumb = slider->thumbImageForState(UIControlStateNormal);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->name(), "YellowSliderThumb");
    // The highlighted thumb is the very same image object as the normal one.
    EXPECT_EQ(slider->thumbImageForState(UIControlStateHighlighted), thumb);
    EXPECT_EQ(thumb->size(), CGSizeMake(22, 22));
}

}  // namespace
