/*
 * Tests AdServer, which fetches ad creatives from a local FixtureServer and decodes each image no
 * larger than it will be drawn, in pixels. It also tests that an image too large to decode, or a
 * malformed one, ends as an error with no creative. The fixture points the ad host at the server
 * and waits for idle HTTP traffic before tearing the server down. load() blocks until the
 * completion has run. A separate test resizes a host view back and forth and checks that
 * AdInterstitialOverlay lays out its picture and "Close" button again each time.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "Network/HTTPClient.h"
#include "Services/Ads/AdServer.h"
#include "Support/BombPicture.h"
#include "Support/FakeImageLoader.h"
#include "Support/FixtureServer.h"
#include "Support/PlovixTest.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIView.h"

namespace {
// The completion and the test share this result holder. calls counts how many times the completion
// ran, so a test can require exactly one call.
struct Loaded {
    std::optional<AdCreative> creative;
    std::optional<NSError> error;
    int calls = 0;
};

class AdServerTest : public PlovixTest {
protected:
    void SetUp() override {
        PlovixTest::SetUp();
        server = std::make_unique<FixtureServer>();
        ASSERT_TRUE(AdServer::setAdHost(server->baseURL()));
    }
    void TearDown() override {
        // In-flight requests finish before the server they target is destroyed.
        HTTPClientWaitForIdle();
        server.reset();
        PlovixTest::TearDown();
    }
    // The tests register responses at /ads/<network>/<format>, which matches the network and
    // format passed here.
    std::shared_ptr<Loaded> load(const std::string& network, AdFormat format, CGSize size) {
        auto loaded = std::make_shared<Loaded>();
        AdServer::loadCreative(network, "unit", format, size,
                               [loaded](std::optional<AdCreative> creative, std::optional<NSError> error) {
                                   loaded->creative = std::move(creative);
                                   loaded->error = std::move(error);
                                   ++loaded->calls;
                               });
        // EXPECT rather than ASSERT: on a timeout, load still returns the empty holder, and the
        // caller's own assertions then fail.
        EXPECT_TRUE(runUntil([&] { return loaded->calls > 0; }));
        return loaded;
    }
    std::unique_ptr<FixtureServer> server;
};
}  // namespace

TEST_F(AdServerTest, CreativesAreDecodedAtMostAtTheSizeTheyAreDrawn) {
    auto creative = FixtureServer::Response::text(fixtures::bombPNG(3200, 500), 200, "image/png");
    // The X-Ad-Click response header comes back as the creative's clickURL.
    creative.headers.setValue("http://ads.example/go", "X-Ad-Click");
    server->get("/ads/admob/banner", creative);
    server->get("/ads/revmob/interstitial",
                FixtureServer::Response::text(fixtures::bombPNG(6000, 3000), 200, "image/png"));
    const CGFloat scale = UIScreen::mainScreen()->scale();

    auto banner = load("admob", AdFormat::Banner, CGSizeMake(320, 50));
    ASSERT_TRUE(banner->creative);
    EXPECT_EQ(banner->creative->clickURL, "http://ads.example/go");
    // The 3200×500 image is 6.4:1, the same as 320×50 points, so it decodes at exactly the slot
    // size times the screen scale. At scale 2, that is 640×100 pixels.
    EXPECT_EQ(banner->creative->image->CGImage()->width(), static_cast<std::size_t>(320 * scale));
    EXPECT_EQ(banner->creative->image->CGImage()->height(), static_cast<std::size_t>(50 * scale));

    // Full screen: it fits the window whichever way the device turns.
    auto full = load("revmob", AdFormat::Interstitial, CGSizeMake(320, 480));
    ASSERT_TRUE(full->creative);
    // The larger side of 320×480, which is 480, bounds both turns. The 2:1 image therefore fits
    // 480×240 points, multiplied by the scale in pixels.
    EXPECT_EQ(full->creative->image->CGImage()->width(), static_cast<std::size_t>(480 * scale));
    EXPECT_EQ(full->creative->image->CGImage()->height(), static_cast<std::size_t>(240 * scale));
}

TEST_F(AdServerTest, ABombOrAMalformedCreativeIsNoAd) {
    // Both bodies must come back as kAdErrorInvalidCreative with no creative: a huge 8192×8192
    // PNG, and a JPEG with an oversized Huffman table.
    server->get("/ads/admob/banner", FixtureServer::Response::text(fixtures::bombPNG(8192, 8192), 200, "image/png"));
    server->get("/ads/revmob/banner",
                FixtureServer::Response::text(fixtures::oversizedHuffmanJPEG(), 200, "image/jpeg"));
    for (const char* network : {"admob", "revmob"}) {
        auto loaded = load(network, AdFormat::Banner, CGSizeMake(728, 90));
        EXPECT_FALSE(loaded->creative) << network;
        ASSERT_TRUE(loaded->error) << network;
        EXPECT_EQ(loaded->error->code, kAdErrorInvalidCreative) << network;
        // The completion fires exactly once on failure, too.
        EXPECT_EQ(loaded->calls, 1);
    }
}

namespace {
class AdInterstitialOverlayTest : public PlovixTest {};

// The picture frame has half-point origins such as 31.5, so it is compared within a tolerance
// instead of exactly.
void expectNear(CGRect actual, CGRect expected) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-6);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-6);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-6);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-6);
}
}  // namespace

// A full-screen ad follows its host through every turn: the creative as large
// as fits inside the margins and under the "Close" bar, in its proportions,
// "Close" at the top right, as an ad opened at that size shows them.
TEST_F(AdInterstitialOverlayTest, TheAdIsLaidOutAgainForTheHostsNewSize) {
    auto host = std::make_shared<UIView>(CGRectMake(0, 0, 768, 1024));
    int clicks = 0, closes = 0;
    const AdCreative creative{FakeImageLoader::image(600, 800), ""};
    auto overlay = AdInterstitialOverlay::show(
        *host, creative, [&] { ++clicks; }, [&] { ++closes; });
    std::shared_ptr<UIButton> picture, close;
    for (auto& v : overlay->subviews())
        if (auto b = std::dynamic_pointer_cast<UIButton>(v)) (b->titleLabel()->text() ? close : picture) = b;
    ASSERT_TRUE(picture && close);
    struct Case {
        CGSize host;
        CGRect picture, close;
    };
    // Room: the host less 20 points a side and the 44-point bar; 600 x 800 scaled to fit it.
    const Case portrait{{768, 1024}, CGRectMake(31.5, 64, 705, 940), CGRectMake(678, 4, 80, 36)};
    // Landscape: 768 − 64 − 20 = 684 high, giving 513 wide. x is (1024 − 513)/2 = 255.5, and Close
    // is at 1024 − 90 = 934.
    const Case landscape{{1024, 768}, CGRectMake(255.5, 64, 513, 684), CGRectMake(934, 4, 80, 36)};
    // Going through each orientation twice checks that a repeated layout lands on the same frames.
    for (const auto& c : {portrait, landscape, portrait, landscape}) {
        SCOPED_TRACE(c.host.width);
        host->setFrame(CGRectMake(0, 0, c.host.width, c.host.height));
        host->layoutIfNeeded();
        // After every resize, the overlay fills exactly the host's bounds.
        EXPECT_EQ(overlay->frame(), host->bounds());
        expectNear(picture->frame(), c.picture);
        EXPECT_EQ(close->frame(), c.close);
    }
    picture->sendActionsForControlEvents(UIControlEventTouchUpInside);
    close->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // Each tap runs only its own callback, and only once.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(closes, 1);
}
