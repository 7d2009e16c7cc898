// What pictures from outside cost in memory, through the real paths: eight
// decompression bombs (8 KB PNGs of 8192 x 8192) through the image loader, the
// same bomb as an ad creative, and real pictures (a 12-megapixel photo through
// the loader, a creative twice the banner's size). Each run measures how far
// the process's peak resident size (VmHWM, reset before the run) rises above
// where it started while the pictures it got are held.
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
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

long statusKB(const char* field) {
    long kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t n = std::strlen(field);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
                kb = std::strtol(line + n + 1, nullptr, 10);
                break;
            }
        std::fclose(f);
    }
    return kb;
}

void resetPeakResident() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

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

// Pictures on 127.0.0.1: /bomb/<n>.png, /photo.jpg and /ads/<network>/<format>.
class PictureServer {
public:
    PictureServer() : _bomb(fixtures::bombPNG(8192, 8192)), _photo(photoJPEG(4000, 3000)) {
        _server.Get(R"(/bomb/\d+\.png)",
                    [this](const httplib::Request&, httplib::Response& r) { r.set_content(_bomb, "image/png"); });
        _server.Get("/photo.jpg",
                    [this](const httplib::Request&, httplib::Response& r) { r.set_content(_photo, "image/jpeg"); });
        _server.Get("/ads/bomb/banner",
                    [this](const httplib::Request&, httplib::Response& r) { r.set_content(_bomb, "image/png"); });
        _server.Get("/ads/real/banner", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(*detail::encodePNG(std::vector<std::uint8_t>(1280 * 200 * 4, 200), 1280, 200), "image/png");
        });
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
    std::string _bomb, _photo;
    int _port = 0;
    std::thread _thread;
};

PictureServer& server() {
    static auto* instance = new PictureServer();  // lives for the run
    return *instance;
}

struct Measure {
    Scratch scratch{"plovix-picture-bench"};
    long startKB = 0;
    Measure() {
        NSFileManager::setSandboxRoot(scratch.path());
        resetPeakResident();
        startKB = statusKB("VmRSS");
    }
    double growthMB() const { return static_cast<double>(statusKB("VmHWM") - startKB) * 1024.0 / kMB; }
    ~Measure() { resetAllSingletons(); }
};

// Loads the paths through the shared image loader; the images it answered.
std::vector<std::shared_ptr<UIImage>> loadThroughImageLoader(const std::vector<std::string>& paths) {
    std::vector<std::shared_ptr<UIImage>> images;
    std::size_t answered = 0;
    for (const auto& path : paths)
        SDWebImageManager::sharedManager()->downloadImageWithURL(
            server().root() + path, 0, nullptr,
            [&](std::shared_ptr<UIImage> image, std::optional<NSError>, SDImageCacheType, bool, const std::string&) {
                ++answered;
                if (image) images.push_back(std::move(image));
            });
    NSRunLoop::mainRunLoop().runUntil([&] { return answered == paths.size(); }, 120);
    return images;
}

void imageLoaderRun(benchmark::State& state, const std::vector<std::string>& paths) {
    double growth = 0;
    std::size_t decoded = 0, pixels = 0;
    for (auto _ : state) {
        Measure measure;
        auto images = loadThroughImageLoader(paths);
        growth = measure.growthMB();
        decoded = images.size();
        pixels = 0;
        for (const auto& image : images) pixels += image->CGImage()->width() * image->CGImage()->height();
    }
    state.counters["peak_rss_growth_MB"] = growth;
    state.counters["pictures_decoded"] = static_cast<double>(decoded);
    state.counters["decoded_megapixels"] = static_cast<double>(pixels) / 1e6;
}

void BM_EightBombsThroughTheImageLoader(benchmark::State& state) {
    std::vector<std::string> paths;
    for (int i = 0; i < 8; ++i) paths.push_back("/bomb/" + std::to_string(i) + ".png");
    imageLoaderRun(state, paths);
}

void BM_PhotoThroughTheImageLoader(benchmark::State& state) { imageLoaderRun(state, {"/photo.jpg"}); }

void creativeRun(benchmark::State& state, const std::string& network) {
    double growth = 0;
    bool shown = false;
    for (auto _ : state) {
        Measure measure;
        AdServer::setAdHost(server().root());
        std::optional<AdCreative> creative;
        bool answered = false;
        AdServer::loadCreative(network, "unit", AdFormat::Banner, CGSizeMake(320, 50),
                               [&](std::optional<AdCreative> c, std::optional<NSError>) {
                                   creative = std::move(c);
                                   answered = true;
                               });
        NSRunLoop::mainRunLoop().runUntil([&] { return answered; }, 120);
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
BENCHMARK(BM_PhotoThroughTheImageLoader)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RealAdCreative)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
