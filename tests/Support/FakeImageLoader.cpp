/*
 * Stands in for the shared image manager: each download request is stored with its completion and
 * a cancellable operation, and nothing is answered until the test calls complete(). A test
 * installs the fake, drives the code under test, inspects requests(), then answers the requests it
 * picks in any order. uninstall() hands null to setSharedManager.
 */
#include "Support/FakeImageLoader.h"

#include "Foundation/NSError.h"
#include "UIKit/CGImage.h"

namespace {
class FakeOperation : public SDWebImageOperation {
public:
    // The operation only records the cancel; complete() checks the flag before answering.
    void cancel() override { _cancelled = true; }
    bool isCancelled() const override { return _cancelled; }

private:
    bool _cancelled = false;
};
}  // namespace

std::shared_ptr<FakeImageLoader> FakeImageLoader::install() {
    auto fake = std::make_shared<FakeImageLoader>();
    SDWebImageManager::setSharedManager(fake);
    return fake;
}

void FakeImageLoader::uninstall() { SDWebImageManager::setSharedManager(nullptr); }

std::shared_ptr<SDWebImageOperation> FakeImageLoader::downloadImageWithURL(
    const std::string& url, unsigned, std::size_t drawnSide, SDWebImageDownloaderProgressBlock,
    SDWebImageCompletionWithFinishedBlock completed) {
    auto op = std::make_shared<FakeOperation>();
    // Requests are kept in arrival order, and the position in this vector is the index complete()
    // takes.
    _requests.push_back({url, drawnSide, std::move(completed), op});
    return op;
}

void FakeImageLoader::complete(std::size_t index, std::shared_ptr<UIImage> image) {
    // An index past the end throws std::out_of_range from at().
    auto& r = _requests.at(index);
    // Each request answers at most once: the completion is moved out and cleared, so a second
    // complete() for the same index does nothing.
    if (r.operation->isCancelled() || !r.completed) return;
    auto completed = std::move(r.completed);
    r.completed = nullptr;
    std::optional<NSError> error;
    // A null image is reported as a failed load with NSURLErrorDomain code -1011; every answer
    // passes cache type none and finished true.
    if (!image) error = NSError::make(NSURLErrorDomain, -1011);
    completed(std::move(image), error, SDImageCacheTypeNone, true, r.url);
}

std::shared_ptr<UIImage> FakeImageLoader::image(std::size_t width, std::size_t height) {
    // Four bytes per pixel, all 0xFF, with a row stride of width * 4; a 2 x 3 image has 24 bytes.
    std::vector<std::uint8_t> pixels(width * height * 4, 0xFF);
    auto cg =
        std::make_shared<CGImage>(width, height, 32, width * 4, kCGImageAlphaPremultipliedLast, std::move(pixels));
    return UIImage::imageWithCGImage(cg);
}
