// What pictures from outside cost in memory, through the real paths: eight
// decompression bombs (8 KB PNGs of 8192 x 8192) through the image loader, the
// same bomb as an ad creative, eight pictures at the decoder's budget that
// are decoded (plain, interlaced and progressive, whose decoders hold the
// whole picture), and real pictures (a 12-megapixel photo through the loader,
// eight of them as posters of a list's cells, a creative twice the banner's
// size). Each run measures how far the process's
// peak resident size (VmHWM, reset before the run) rises above where it started
// while the pictures it got are held. The first picture of a run (the HTTP
// client, the worker threads) is loaded before any measure.
#include <httplib.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/Singleton.h"
#include "Services/Ads/AdServer.h"
#include "Services/ImageLoader/SDWebImageManager.h"
#include "Support/BombPicture.h"
#include "UIKit/ImageDecoder.h"
#include "UIKit/UIImage.h"

namespace {

constexpr double kMB = 1024.0 * 1024.0;

std::string photoJPEG(std::size_t w, std::size_t h) {
    std::vector<std::uint8_t> rgba(w * h * 4);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            std::uint8_t* p = rgba.data() + (y * w + x) * 4;
            p[0] = static_cast<std::uint8_t>(x * 255 / w);
            p[1] = static_cast<std::uint8_t>(y * 255 / h);
            p[2] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
            p[3] = 255;
        }
    return *detail::encodeJPEG(rgba, w, h, 0.85);
}

// Pictures on 127.0.0.1: /bomb/<n>.png, /wide/<n>.png, /interlaced/<n>.png,
// /progressive/<n>.jpg, /photo.jpg (and /photo/<n>.jpg), /tiny.png and
// /ads/<network>/<format>.
class PictureServer {
public:
    PictureServer()
        : _bomb(fixtures::bombPNG(8192, 8192)),
          _wide(fixtures::bombPNG(8192, 4096)),
          _interlaced(fixtures::bombPNG(4096, 4096, true)),
          _progressive(fixtures::progressiveJPEG(8192, 4096)),
          _photo(photoJPEG(4000, 3000)),
          _tiny(fixtures::bombPNG(4, 4)),
          _creative(*detail::encodePNG(std::vector<std::uint8_t>(1280 * 200 * 4, 200), 1280, 200)) {
        auto serve = [this](const std::string& pattern, const std::string& body, const char* type) {
            _server.Get(pattern,
                        [&body, type](const httplib::Request&, httplib::Response& r) { r.set_content(body, type); });
        };
        serve(R"(/bomb/\d+\.png)", _bomb, "image/png");
        serve(R"(/wide/\d+\.png)", _wide, "image/png");
        serve(R"(/interlaced/\d+\.png)", _interlaced, "image/png");
        serve(R"(/progressive/\d+\.jpg)", _progressive, "image/jpeg");
        serve("/tiny.png", _tiny, "image/png");
        serve(R"(/photo(/\d+)?\.jpg)", _photo, "image/jpeg");
        serve("/ads/bomb/banner", _bomb, "image/png");
        serve("/ads/real/banner", _creative, "image/png");
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~PictureServer() {
        _server.stop();
        _thread.join();
    }
    std::string root() const { return "http://127.0.0.1:" + std::to_string(_port); }

private:
    httplib::Server _server;
    std::string _bomb, _wide, _interlaced, _progressive, _photo, _tiny, _creative;
    int _port = 0;
    std::thread _thread;
};

PictureServer& server() {
    static auto* instance = new PictureServer();  // lives for the run
    return *instance;
}

// Loads the paths through the shared image loader, for views whose longer
// side is `drawnSide` pixels (0: not known); the images it answered.
std::vector<std::shared_ptr<UIImage>> loadThroughImageLoader(const std::vector<std::string>& paths,
                                                             std::size_t drawnSide = 0) {
    std::vector<std::shared_ptr<UIImage>> images;
    std::size_t answered = 0;
    for (const auto& path : paths)
        SDWebImageManager::sharedManager()->downloadImageWithURL(
            server().root() + path, 0, drawnSide, nullptr,
            [&](std::shared_ptr<UIImage> image, std::optional<NSError>, SDImageCacheType, bool, const std::string&) {
                ++answered;
                if (image) images.push_back(std::move(image));
            });
    NSRunLoop::mainRunLoop().runUntil([&] { return answered == paths.size(); }, 120);
    return images;
}

std::optional<AdCreative> loadCreative(const std::string& network) {
    AdServer::setAdHost(server().root());
    std::optional<AdCreative> creative;
    bool answered = false;
    AdServer::loadCreative(network, "unit", AdFormat::Banner, CGSizeMake(320, 50),
                           [&](std::optional<AdCreative> c, std::optional<NSError>) {
                               creative = std::move(c);
                               answered = true;
                           });
    NSRunLoop::mainRunLoop().runUntil([&] { return answered; }, 120);
    return creative;
}

struct Measure {
    Scratch scratch{"plovix-picture-bench"};
    long startKB = 0;
    Measure() {
        NSFileManager::setSandboxRoot(scratch.path());
        // The server's pictures, the HTTP client and the worker threads are
        // made by a first picture and creative, before the measure starts.
        static const bool warm = [] {
            // Blocks past 128 KB always come from the system and go back to
            // it, so what one run freed does not hide the next one's growth.
            mallopt(M_MMAP_THRESHOLD, 128 * 1024);
            loadThroughImageLoader({"/tiny.png"});
            loadCreative("real");
            return true;
        }();
        (void)warm;
        resetAllSingletons();
        NSFileManager::setSandboxRoot(scratch.path());
        malloc_trim(0);
        resetPeakResident();
        startKB = statusKB("VmRSS");
    }
    double growthMB() const { return static_cast<double>(statusKB("VmHWM") - startKB) * 1024.0 / kMB; }
    ~Measure() { resetAllSingletons(); }
};

void imageLoaderRun(benchmark::State& state, const std::vector<std::string>& paths, std::size_t drawnSide = 0) {
    double growth = 0;
    std::size_t decoded = 0, pixels = 0;
    for (auto _ : state) {
        Measure measure;
        auto images = loadThroughImageLoader(paths, drawnSide);
        growth = measure.growthMB();
        decoded = images.size();
        pixels = 0;
        for (const auto& image : images) pixels += image->CGImage()->width() * image->CGImage()->height();
    }
    state.counters["peak_rss_growth_MB"] = growth;
    state.counters["pictures_decoded"] = static_cast<double>(decoded);
    state.counters["decoded_megapixels"] = static_cast<double>(pixels) / 1e6;
}

std::vector<std::string> eight(const std::string& folder, const std::string& extension) {
    std::vector<std::string> paths;
    for (int i = 0; i < 8; ++i) paths.push_back("/" + folder + "/" + std::to_string(i) + extension);
    return paths;
}

void BM_EightBombsThroughTheImageLoader(benchmark::State& state) { imageLoaderRun(state, eight("bomb", ".png")); }

void BM_EightWidePicturesThroughTheImageLoader(benchmark::State& state) {
    imageLoaderRun(state, eight("wide", ".png"));
}
void BM_EightInterlacedPicturesThroughTheImageLoader(benchmark::State& state) {
    imageLoaderRun(state, eight("interlaced", ".png"));
}
void BM_EightProgressivePicturesThroughTheImageLoader(benchmark::State& state) {
    imageLoaderRun(state, eight("progressive", ".jpg"));
}
void BM_PhotoThroughTheImageLoader(benchmark::State& state) { imageLoaderRun(state, {"/photo.jpg"}); }
void BM_EightPhotosThroughTheImageLoader(benchmark::State& state) { imageLoaderRun(state, eight("photo", ".jpg")); }
// An iPad list cell's poster: 200 points tall at twice the pixels.
void BM_EightPhotosAsListPosters(benchmark::State& state) { imageLoaderRun(state, eight("photo", ".jpg"), 400); }

void creativeRun(benchmark::State& state, const std::string& network) {
    double growth = 0;
    bool shown = false;
    for (auto _ : state) {
        Measure measure;
        const auto creative = loadCreative(network);
        growth = measure.growthMB();
        shown = creative.has_value();
    }
    state.counters["peak_rss_growth_MB"] = growth;
    state.counters["creative_shown"] = shown ? 1 : 0;
}

void BM_BombAsAnAdCreative(benchmark::State& state) { creativeRun(state, "bomb"); }
void BM_RealAdCreative(benchmark::State& state) { creativeRun(state, "real"); }

}  // namespace

BENCHMARK(BM_EightBombsThroughTheImageLoader)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BombAsAnAdCreative)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EightWidePicturesThroughTheImageLoader)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EightInterlacedPicturesThroughTheImageLoader)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EightProgressivePicturesThroughTheImageLoader)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PhotoThroughTheImageLoader)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EightPhotosThroughTheImageLoader)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EightPhotosAsListPosters)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RealAdCreative)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
