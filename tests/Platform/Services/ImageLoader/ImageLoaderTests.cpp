/*
 * Exercises the web image loader end to end against a local fixture server: first download, memory
 * and disk cache hits, failure answers, a slow-dripping response, view-bound loads that are
 * replaced, cancelled or orphaned, LRU eviction, and decode-size limits. Most tests go through
 * `load`, which starts a download on the shared manager with a completion from `recordInto` and
 * runs the loop until it fires. The `Result` that completion fills is shared between the test and
 * the callback. SetUp registers three fixture responses per test. TearDown waits for the HTTP
 * client to go idle before destroying the server, so no request in flight outlives it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/NSFileManager.h"
#include "Network/HTTPClient.h"
#include "Services/ImageLoader/SDWebImageManager.h"
#include "Services/ImageLoader/UIImageView+WebCache.h"
#include "Support/BombPicture.h"
#include "Support/FixtureServer.h"
#include "Support/PlovixTest.h"
#include "UIKit/CGImage.h"
#include "UIKit/ImageDecoder.h"
#include "UIKit/UIScreen.h"

namespace {
// A PNG of w x h opaque pixels.
std::string png(std::size_t w, std::size_t h) {
    // Four bytes per pixel, all 0xFF, so every pixel is opaque white; a 2 x 3 picture gives 24
    // bytes.
    std::vector<std::uint8_t> pixels(w * h * 4, 0xFF);
    // The 32 bits per pixel and the row stride of w * 4 bytes must match the buffer size above, or
    // the image would not describe it.
    CGImage image(w, h, 32, w * 4, kCGImageAlphaPremultipliedLast, std::move(pixels));
    return *image.pngData();
}

// What one completion reported. `calls` lets a test tell "not yet answered" from "answered", and
// check that a load answered exactly once.
struct Result {
    std::shared_ptr<UIImage> image;
    std::optional<NSError> error;
    SDImageCacheType type = SDImageCacheTypeNone;
    std::string url;
    int calls = 0;
};

// The block holds the shared_ptr by value, so the Result lives as long as the manager keeps the
// block. Each call overwrites the fields with the latest answer and counts itself. The unnamed
// bool is ignored.
SDWebImageCompletionWithFinishedBlock recordInto(const std::shared_ptr<Result>& r) {
    return [r](std::shared_ptr<UIImage> image, std::optional<NSError> error, SDImageCacheType type, bool,
               const std::string& url) {
        r->image = std::move(image);
        r->error = std::move(error);
        r->type = type;
        r->url = url;
        ++r->calls;
    };
}

class ImageLoaderTest : public PlovixTest {
protected:
    // `small` (2 x 3) and `wide` (5 x 1) are real PNGs; `garbage` is served as image/png but
    // cannot decode, for the failure test.
    void SetUp() override {
        PlovixTest::SetUp();
        server = std::make_unique<FixtureServer>();
        server->get("/small.png", FixtureServer::Response::text(png(2, 3), 200, "image/png"));
        server->get("/wide.png", FixtureServer::Response::text(png(5, 1), 200, "image/png"));
        server->get("/garbage.png", FixtureServer::Response::text("not an image", 200, "image/png"));
    }
    // Waiting for idle before resetting `server` keeps any outstanding request from reaching a
    // destroyed server; the base teardown runs last.
    void TearDown() override {
        HTTPClientWaitForIdle();
        server.reset();
        PlovixTest::TearDown();
    }
    // Options 0 and no progress block. EXPECT rather than ASSERT, so a load that never answers is
    // recorded as a failure but still returns a Result with calls == 0.
    std::shared_ptr<Result> load(const std::string& url) {
        auto r = std::make_shared<Result>();
        SDWebImageManager::sharedManager()->downloadImageWithURL(url, 0, nullptr, recordInto(r));
        EXPECT_TRUE(runUntil([&] { return r->calls > 0; }));
        return r;
    }
    std::unique_ptr<FixtureServer> server;
};
}  // namespace

TEST_F(ImageLoaderTest, DownloadsOnceThenAnswersFromMemoryAndAfterARestartFromDisk) {
    auto url = server->url("/small.png");
    auto first = load(url);
    ASSERT_TRUE(first->image);
    EXPECT_FALSE(first->error);
    EXPECT_EQ(first->type, SDImageCacheTypeNone);
    EXPECT_EQ(first->url, url);
    EXPECT_TRUE(CGSizeEqualToSize(first->image->size(), CGSizeMake(2, 3)));
    // rfind(prefix, 0) == 0 on the next line is a starts-with test: the disk file must live under
    // the caches directory.
    EXPECT_TRUE(std::filesystem::exists(SDImageCache::cachePathForKey(url)));
    EXPECT_EQ(SDImageCache::cachePathForKey(url).rfind(NSFileManager::defaultManager().cachesPath(), 0), 0u);

    // A memory hit answers at once, on the caller's turn of the loop.
    auto second = std::make_shared<Result>();
    SDWebImageManager::sharedManager()->downloadImageWithURL(url, 0, nullptr, recordInto(second));
    // No loop was run, so calls == 1 here proves a memory hit answers synchronously.
    EXPECT_EQ(second->calls, 1);
    EXPECT_EQ(second->type, SDImageCacheTypeMemory);
    EXPECT_EQ(second->image, first->image);

    // The third load reports Disk, not Memory, so the memory cache is empty after restart() and
    // the file written above is read back.
    restart();
    auto third = load(url);
    ASSERT_TRUE(third->image);
    EXPECT_EQ(third->type, SDImageCacheTypeDisk);
    // One request over three loads: neither cache hit went to the network.
    EXPECT_EQ(server->requestCount("/small.png"), 1u);
}

TEST_F(ImageLoaderTest, FailuresAnswerWithAnErrorAndCacheNothing) {
    struct Case {
        std::string url;
        std::string domain;
        bool reachesServer;
    };
    // Only the 404 and the undecodable body reach the server; the other schemes and the
    // unparseable string are refused before any request. Decode failures report
    // SDWebImageErrorDomain, every other failure here NSURLErrorDomain.
    const std::vector<Case> cases = {
        {server->url("/missing.png"), NSURLErrorDomain, true},
        {server->url("/garbage.png"), std::string(SDWebImageErrorDomain), true},
        {"ftp://127.0.0.1/small.png", NSURLErrorDomain, false},
        {"file:///etc/passwd", NSURLErrorDomain, false},
        {"not a url", NSURLErrorDomain, false},
    };
    for (const auto& c : cases) {
        // Cleared per case, so requests().size() counts only this case's traffic.
        server->clearLog();
        auto r = load(c.url);
        EXPECT_FALSE(r->image) << c.url;
        ASSERT_TRUE(r->error) << c.url;
        EXPECT_EQ(r->error->domain, c.domain) << c.url;
        EXPECT_EQ(r->calls, 1) << c.url;
        EXPECT_EQ(server->requests().size(), c.reachesServer ? 1u : 0u) << c.url;
        EXPECT_FALSE(std::filesystem::exists(SDImageCache::cachePathForKey(c.url))) << c.url;
    }
}

// 100 000 bytes one at a time, 50 ms apart, would take about 5000 s. Since no gap exceeds 50 ms,
// only a timeout counted from the start of the request can end it after the 1 s set below.
TEST_F(ImageLoaderTest, ADrippingPictureFailsAtItsTimeOutCountedFromTheStart) {
    // The headers of a large picture, then a byte every 50 ms: never silent for long.
    auto drip = FixtureServer::Response::text(std::string(100'000, 'p'), 200, "image/png");
    drip.chunkSize = 1;
    drip.chunkDelay = 0.05;
    server->get("/drip.png", drip);
    SDWebImageManager::sharedManager()->setDownloadTimeout(1);
    const auto started = std::chrono::steady_clock::now();
    auto r = load(server->url("/drip.png"));
    // A bound only a hang reaches.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(9));
    EXPECT_FALSE(r->image);
    ASSERT_TRUE(r->error);
    EXPECT_EQ(r->error->code, NSURLErrorTimedOut);
    // The partial download must not reach the disk cache.
    EXPECT_FALSE(std::filesystem::exists(SDImageCache::cachePathForKey(server->url("/drip.png"))));
}

TEST_F(ImageLoaderTest, AnImageViewShowsOnlyTheLastURLItAskedFor) {
    auto slow = FixtureServer::Response::text(png(2, 3), 200, "image/png");
    // The 0.3 s delay lets the second request below finish first.
    slow.delay = 0.3;
    server->get("/slow.png", slow);
    auto view = std::make_shared<UIImageView>(CGRectMake(0, 0, 10, 10));
    // A 1 x 1 image shows whether starting a load clears what was there.
    view->setImage(UIImage::imageWithData(png(1, 1)));

    auto first = std::make_shared<Result>(), second = std::make_shared<Result>();
    setImageWithURL(view, server->url("/slow.png"), nullptr, recordInto(first));
    EXPECT_FALSE(view->image());  // no placeholder clears the old image
    EXPECT_EQ(currentImageURL(*view), server->url("/slow.png"));
    // A second request on the same view replaces the pending one.
    setImageWithURL(view, server->url("/wide.png"), nullptr, recordInto(second));
    ASSERT_TRUE(runUntil([&] { return second->calls > 0; }));
    ASSERT_TRUE(view->image());
    EXPECT_TRUE(CGSizeEqualToSize(view->image()->size(), CGSizeMake(5, 1)));
    // The pending URL is cleared once the load it names has finished.
    EXPECT_FALSE(currentImageURL(*view));

    // After all traffic ends and a further 0.2 s passes, the replaced request's completion has
    // still not run and the view keeps the 5 x 1 image.
    HTTPClientWaitForIdle();
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(first->calls, 0);
    EXPECT_TRUE(CGSizeEqualToSize(view->image()->size(), CGSizeMake(5, 1)));
}

TEST_F(ImageLoaderTest, CancelledAndEmptyLoads) {
    auto view = std::make_shared<UIImageView>();
    auto cancelled = std::make_shared<Result>();
    setImageWithURL(view, server->url("/small.png"), nullptr, recordInto(cancelled));
    // Cancelled before the loop ever runs.
    cancelCurrentImageLoad(*view);

    auto empty = std::make_shared<Result>();
    auto placeholder = UIImage::imageWithData(png(1, 1));
    // A missing URL shows the placeholder and answers with an error, but only on a later turn of
    // the loop, hence runUntil.
    setImageWithURL(view, std::nullopt, placeholder, recordInto(empty));
    ASSERT_TRUE(runUntil([&] { return empty->calls > 0; }));
    EXPECT_TRUE(empty->error);
    EXPECT_EQ(view->image(), placeholder);

    HTTPClientWaitForIdle();
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(cancelled->calls, 0);
    EXPECT_EQ(view->image(), placeholder);

    // A view freed before its image arrives is left alone.
    auto gone = std::make_shared<Result>();
    {
        // The only strong reference to the view dies at the end of this block, before the response
        // arrives, and the completion is never called.
        auto temporary = std::make_shared<UIImageView>();
        setImageWithURL(temporary, server->url("/wide.png"), nullptr, recordInto(gone));
    }
    HTTPClientWaitForIdle();
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(gone->calls, 0);
}

TEST_F(ImageLoaderTest, MemoryCacheDropsTheLeastRecentlyUsedPastItsLimit) {
    SDImageCache cache;
    auto a = UIImage::imageWithData(png(10, 10)), b = UIImage::imageWithData(png(10, 10)),
         c = UIImage::imageWithData(png(10, 10));
    // Each 10 x 10 image costs 10 * 10 * 4 = 400, so the limit of 800 holds exactly two.
    cache.setMaxMemoryCost(2 * 10 * 10 * 4);
    cache.storeImageInMemory(a, "a");
    cache.storeImageInMemory(b, "b");
    EXPECT_EQ(cache.imageFromMemoryCacheForKey("a"), a);  // a is now the most recent
    // Reading `a` made `b` the least recently used, so adding `c` evicts `b`; 400 + 400 = 800
    // remains.
    cache.storeImageInMemory(c, "c");
    EXPECT_EQ(cache.imageFromMemoryCacheForKey("b"), nullptr);
    EXPECT_EQ(cache.imageFromMemoryCacheForKey("a"), a);
    EXPECT_EQ(cache.imageFromMemoryCacheForKey("c"), c);
    EXPECT_EQ(cache.memoryCost(), 800u);
}

TEST_F(ImageLoaderTest, PicturesPastTheBudgetFailAndLargeOnesAreDecodedToAScreensPixels) {
    server->get("/bomb.png", FixtureServer::Response::text(fixtures::bombPNG(8192, 8192), 200, "image/png"));
    server->get("/banner.png", FixtureServer::Response::text(fixtures::bombPNG(4096, 1024), 200, "image/png"));
    server->get("/huffman.jpg", FixtureServer::Response::text(fixtures::oversizedHuffmanJPEG(), 200, "image/jpeg"));
    // A valid 2 x 2 PNG followed by kMaxImageBytes zero bytes, so the body exceeds kMaxImageBytes
    // by the PNG's own length.
    server->get("/endless.png",
                FixtureServer::Response::text(png(2, 2) + std::string(detail::kMaxImageBytes, '\0'), 200, "image/png"));
    auto& cache = SDWebImageManager::sharedManager()->imageCache();

    for (const char* path : {"/bomb.png", "/huffman.jpg", "/endless.png"}) {
        auto r = load(server->url(path));
        EXPECT_FALSE(r->image) << path;
        EXPECT_TRUE(r->error) << path;
        EXPECT_FALSE(std::filesystem::exists(SDImageCache::cachePathForKey(server->url(path)))) << path;
    }
    // None of the failures left anything in memory either.
    EXPECT_EQ(cache.memoryCost(), 0u);

    auto banner = load(server->url("/banner.png"));
    ASSERT_TRUE(banner->image);
    // The 4096 x 1024 banner keeps its 4 : 1 ratio: width kMaxDecodedSide, height a quarter of it.
    // Its memory cost is width * height * 4 bytes.
    EXPECT_EQ(banner->image->CGImage()->width(), SDWebImageManager::kMaxDecodedSide);
    EXPECT_EQ(banner->image->CGImage()->height(), SDWebImageManager::kMaxDecodedSide / 4);
    EXPECT_EQ(cache.memoryCost(), SDWebImageManager::kMaxDecodedSide * SDWebImageManager::kMaxDecodedSide / 4 * 4);

    // A bomb that reached the disk cache (an older build kept it) is never decoded either.
    const auto url = server->url("/cached-bomb.png");
    // Written straight to the cache path, so the load below takes the disk branch with no download
    // at all.
    ASSERT_TRUE(SDImageCache::storeDataToDiskAtPath(fixtures::bombPNG(8192, 8192), SDImageCache::cachePathForKey(url)));
    auto cached = load(url);
    EXPECT_FALSE(cached->image);
    EXPECT_TRUE(cached->error);
}

TEST_F(ImageLoaderTest, PicturesAreDecodedDownToTheViewTheyAreDrawnIn) {
    // Views of about one size share a decode with room to grow; near the screen's size only the cap holds.
    const std::pair<std::size_t, std::size_t> sides[] = {{0, 0},     {1, 128},  {102, 128}, {104, 256},
                                                         {400, 512}, {1600, 0}, {2048, 0},  {100000, 0}};
    // Here 102 drawn pixels still share the 128 decode but 104 does not. A drawn side of 0,
    // meaning no view, gets 0, and so do sides of 1600 and above.
    for (const auto& [drawn, decoded] : sides) EXPECT_EQ(SDWebImageManager::decodedSideFor(drawn), decoded) << drawn;

    // A 1200 x 800 picture in a view of 60 x 40 points, in another of that
    // size turned, in a larger one, and asked for without a view.
    server->get("/photo.png", FixtureServer::Response::text(png(1200, 800), 200, "image/png"));
    const auto url = server->url("/photo.png");
    // Loads into a fresh view of the given frame and checks the view shows the very image the
    // completion received.
    auto loadInto = [&](CGSize size) {
        auto view = std::make_shared<UIImageView>(CGRectMake(0, 0, size.width, size.height));
        auto r = std::make_shared<Result>();
        setImageWithURL(view, url, nullptr, recordInto(r));
        EXPECT_TRUE(runUntil([&] { return r->calls > 0; }));
        EXPECT_EQ(view->image(), r->image);
        return r;
    };
    // The photo is 1200 x 800, so the shorter side is capped at 800 and the width is 3/2 of the
    // height; a side of 256 gives 384 x 256.
    auto expectShorterSide = [](const Result& r, std::size_t side) {
        ASSERT_TRUE(r.image);
        side = std::min<std::size_t>(side, 800);
        EXPECT_EQ(r.image->CGImage()->height(), side);
        EXPECT_EQ(r.image->CGImage()->width(), side * 3 / 2);
    };
    const double scale = UIScreen::mainScreen()->scale();
    UIImageView sized(CGRectMake(0, 0, 40, 60)), unsized;
    // A 40 x 60 frame is measured by its longer side in pixels: at scale 2 that is ceil(120) =
    // 120.
    EXPECT_EQ(drawnSideOf(sized), static_cast<std::size_t>(std::ceil(60 * scale)));
    EXPECT_EQ(drawnSideOf(unsized), 0u);
    sized.setContentMode(UIViewContentModeCenter);  // drawn at its own size: all of it is wanted
    EXPECT_EQ(drawnSideOf(sized), 0u);

    // The first load fetches over the network, so its type is None.
    const auto small = loadInto(CGSizeMake(60, 40));
    expectShorterSide(*small, SDWebImageManager::decodedSideFor(static_cast<std::size_t>(std::ceil(60 * scale))));
    EXPECT_EQ(small->type, SDImageCacheTypeNone);

    // The turned view has the same longer side and so the same decode size, which the memory cache
    // answers with the identical image.
    const auto same = loadInto(CGSizeMake(40, 60));
    EXPECT_EQ(same->type, SDImageCacheTypeMemory);
    EXPECT_EQ(same->image, small->image);

    // A larger view needs a larger decode; it is made from the disk copy, not from the smaller
    // memory image or a new download.
    const auto large = loadInto(CGSizeMake(200, 120));
    expectShorterSide(*large, SDWebImageManager::decodedSideFor(static_cast<std::size_t>(std::ceil(200 * scale))));
    EXPECT_NE(large->image, small->image);
    EXPECT_EQ(large->type, SDImageCacheTypeDisk);

    // With no view the whole picture is decoded, so the shorter side is the full 800.
    const auto whole = load(url);
    expectShorterSide(*whole, 800);
    EXPECT_EQ(whole->type, SDImageCacheTypeDisk);
    EXPECT_EQ(server->requestCount("/photo.png"), 1u);
}
