/*
 * Tests UIImage and the bitmap drawing beneath it: decoding PNG and JPEG data into CGImages,
 * loading named images from a main bundle written into the test sandbox, and deriving images with
 * other rendering modes and caps. It also draws through UIGraphics image contexts and raw
 * CGBitmapContexts. Source images come from solid, which fills a bitmap context and snapshots it.
 * pixelAt counts rows from the top, while fill rects use y-up coordinates.
 */
#include <filesystem>
#include <fstream>

#include "Foundation/NSBundle.h"
#include "UIKit/CGContext.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKitTest.h"

namespace {
// A w x h image filled with one colour (straight RGBA 0...255).
std::shared_ptr<CGImage> solid(std::size_t w, std::size_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                               std::uint8_t a = 255) {
    // Rows are w x 4 bytes: eight bits for each of four channels, with alpha last and the colour
    // premultiplied.
    auto ctx = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, kCGImageAlphaPremultipliedLast);
    CGContextSetFillColorWithColor(ctx, UIColor(r / 255.0, g / 255.0, b / 255.0, a / 255.0));
    CGContextFillRect(ctx, CGRectMake(0, 0, static_cast<CGFloat>(w), static_cast<CGFloat>(h)));
    return CGBitmapContextCreateImage(ctx);
}

void write(const std::string& path, const std::string& bytes) {
    // Binary mode writes the encoded bytes unchanged.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}
}  // namespace

class UIImageTest : public UIKitTest {
protected:
    void TearDown() override {
        // Resets the main bundle before the base teardown, so a sandbox bundle set by one test
        // does not carry into later tests.
        NSBundle::setMainBundlePath("");
        UIKitTest::TearDown();
    }
};

TEST_F(UIImageTest, DecodesPngAndJpegAndRejectsGarbage) {
    // Half-transparent red, with alpha 128.
    auto png = solid(4, 2, 255, 0, 0, 128)->pngData();
    ASSERT_TRUE(png);
    auto image = UIImage::imageWithData(*png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), CGSizeMake(4, 2));
    EXPECT_EQ(image->CGImage()->bitsPerPixel(), 32u);
    auto p = image->CGImage()->pixelAt(1, 1);
    EXPECT_EQ(p.a, 128);
    // 255 premultiplied by 128 / 255 is 128.
    EXPECT_NEAR(p.r, 128, 1);  // premultiplied

    auto jpeg = solid(8, 8, 0, 0, 255)->jpegData(0.9);
    ASSERT_TRUE(jpeg);
    // A scale of 2 halves the point size, so 8 x 8 pixels become 4 x 4 points.
    auto j = UIImage::imageWithData(*jpeg, 2);
    ASSERT_TRUE(j);
    EXPECT_EQ(j->size(), CGSizeMake(4, 4));        // scale 2
    EXPECT_EQ(j->CGImage()->bitsPerPixel(), 24u);  // no alpha
    // JPEG is lossy, so blue only has to be above 240.
    EXPECT_GT(j->CGImage()->pixelAt(3, 3).b, 240);

    EXPECT_FALSE(UIImage::imageWithData(""));
    EXPECT_FALSE(UIImage::imageWithData("not an image at all"));
    EXPECT_FALSE(UIImage::imageWithData(png->substr(0, png->size() / 2)));  // truncated
}

TEST_F(UIImageTest, NamedImagesComeFromTheBundleWithTheirScale) {
    std::string bundle = sandbox() + "/bundle";
    std::filesystem::create_directories(bundle + "/Images");
    // The @2x suffix gives scale 2, so 40 x 20 pixels are 20 x 10 points.
    write(bundle + "/icon@2x.png", *solid(40, 20, 0, 255, 0)->pngData());
    write(bundle + "/Images/plain.png", *solid(3, 3, 0, 0, 0)->pngData());
    write(bundle + "/broken.png", "junk");
    NSBundle::setMainBundlePath(bundle);
    auto icon = UIImage::imageNamed("icon");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->scale(), 2);
    EXPECT_EQ(icon->size(), CGSizeMake(20, 10));
    EXPECT_EQ(icon->name(), std::optional<std::string>("icon"));
    EXPECT_EQ(UIImage::imageNamed("icon"), icon);  // cached
    // This one is found in the Images subfolder, with its extension given in the name.
    EXPECT_TRUE(UIImage::imageNamed("plain.png"));
    EXPECT_FALSE(UIImage::imageNamed("missing"));
    // A file that exists but does not decode gives no image, just like a missing one.
    EXPECT_FALSE(UIImage::imageNamed("broken"));
    EXPECT_FALSE(UIImage::imageNamed(""));
}

TEST_F(UIImageTest, RenderingModeAndCapsMakeNewImages) {
    auto image = UIImage::imageWithCGImage(solid(31, 20, 1, 2, 3));
    auto tmpl = image->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate);
    EXPECT_EQ(image->renderingMode(), UIImageRenderingModeAutomatic);
    EXPECT_EQ(tmpl->renderingMode(), UIImageRenderingModeAlwaysTemplate);
    // The new image shares the same bitmap; only the mode differs.
    EXPECT_EQ(tmpl->CGImage(), image->CGImage());
    // Caps of 15 and 10 on a 31 x 20 image leave one stretching pixel each way: right 31 - 15 - 1
    // = 15 and bottom 20 - 10 - 1 = 9.
    auto stretched = image->stretchableImageWithLeftCapWidth(15, 10);
    EXPECT_EQ(stretched->leftCapWidth(), 15);
    EXPECT_EQ(stretched->topCapHeight(), 10);
    EXPECT_EQ(stretched->capInsets(), UIEdgeInsetsMake(10, 15, 9, 15));
    EXPECT_EQ(stretched->resizingMode(), UIImageResizingModeStretch);
    auto resizable = image->resizableImageWithCapInsets(UIEdgeInsetsZero);
    EXPECT_EQ(resizable->capInsets(), UIEdgeInsetsZero);
    // A left orientation turns the image a quarter, so 10 x 20 reports 20 x 10.
    EXPECT_EQ(UIImage::imageWithCGImage(solid(10, 20, 0, 0, 0), 1, UIImageOrientationLeft)->size(), CGSizeMake(20, 10));
}

TEST_F(UIImageTest, ImageContextDrawsWithAlphaAndBlendMode) {
    UIGraphicsBeginImageContextWithOptions({4, 4}, false, 0);  // the main screen's scale: 2
    auto ctx = UIGraphicsGetCurrentContext();
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ctx->width(), 8u);
    auto red = UIImage::imageWithCGImage(solid(2, 2, 255, 0, 0));
    red->drawInRect(CGRectMake(0, 0, 2, 2));  // the top-left quarter, in points
    red->drawInRect(CGRectMake(2, 2, 2, 2), kCGBlendModeNormal, 0.5);
    auto out = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    EXPECT_FALSE(UIGraphicsGetCurrentContext());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->scale(), 2);
    EXPECT_EQ(out->size(), CGSizeMake(4, 4));
    // Points 0...2 cover pixels 0...4 at scale 2, so pixel (1, 1) is red. The top-right pixel (6,
    // 1) was never drawn and stays transparent.
    EXPECT_EQ(out->CGImage()->pixelAt(1, 1), (CGImage::Pixel{255, 0, 0, 255}));
    EXPECT_EQ(out->CGImage()->pixelAt(6, 1).a, 0);
    // The bottom-right quarter was drawn at opacity 0.5.
    auto half = out->CGImage()->pixelAt(6, 6);
    EXPECT_NEAR(half.a, 128, 1);
    // Copy replaces what is there, alpha included.
    UIGraphicsBeginImageContextWithOptions({2, 2}, false, 1);
    red->drawInRect(CGRectMake(0, 0, 2, 2));
    // A fully transparent blue drawn with copy leaves alpha 0 where the red was.
    UIImage::imageWithCGImage(solid(2, 2, 0, 0, 255, 0))->drawInRect(CGRectMake(0, 0, 2, 2), kCGBlendModeCopy, 1);
    EXPECT_EQ(UIGraphicsGetImageFromCurrentImageContext()->CGImage()->pixelAt(0, 0).a, 0);
    UIGraphicsEndImageContext();
    // A zero-width size makes no context, so none is current.
    UIGraphicsBeginImageContextWithOptions({0, 5}, false, 1);
    EXPECT_FALSE(UIGraphicsGetCurrentContext());
}

TEST_F(UIImageTest, BitmapContextsDrawImagesUprightInCoreGraphicsSpace) {
    // A 1 x 2 image: red on top, blue below.
    auto src = CGBitmapContextCreate(nullptr, 1, 2, 8, 4, kCGImageAlphaPremultipliedLast);
    CGContextSetFillColorWithColor(src, UIColor::redColor());
    CGContextFillRect(src, CGRectMake(0, 1, 1, 1));  // y up: the top row
    CGContextSetFillColorWithColor(src, UIColor::blueColor());
    CGContextFillRect(src, CGRectMake(0, 0, 1, 1));
    auto image = CGBitmapContextCreateImage(src);
    // pixelAt counts rows from the top, so row 0 is the red fill at y 1.
    EXPECT_EQ(image->pixelAt(0, 0).r, 255);
    EXPECT_EQ(image->pixelAt(0, 1).b, 255);
    // Drawn into another bitmap context it stays upright...
    auto dst = CGBitmapContextCreate(nullptr, 1, 2, 8, 4, kCGImageAlphaPremultipliedLast);
    CGContextDrawImage(dst, CGRectMake(0, 0, 1, 2), image);
    EXPECT_EQ(CGBitmapContextCreateImage(dst)->pixelAt(0, 0).r, 255);
    // ...and flipped by the usual scale(1, -1) + translate it turns over.
    auto flipped = CGBitmapContextCreate(nullptr, 1, 2, 8, 4, kCGImageAlphaPremultipliedLast);
    // Translating and then scaling maps y to 2 - y, so the image lands upside down and blue
    // reaches the top row.
    CGContextTranslateCTM(flipped, 0, 2);
    CGContextScaleCTM(flipped, 1, -1);
    CGContextDrawImage(flipped, CGRectMake(0, 0, 1, 2), image);
    EXPECT_EQ(CGBitmapContextCreateImage(flipped)->pixelAt(0, 0).b, 255);
    // A zero width and 16 bits per component are both refused.
    EXPECT_FALSE(CGBitmapContextCreate(nullptr, 0, 2, 8, 0, kCGImageAlphaPremultipliedLast));
    EXPECT_FALSE(CGBitmapContextCreate(nullptr, 2, 2, 16, 0, kCGImageAlphaPremultipliedLast));
}
