#pragma once
// A stand-in for the shared image loader: records every request and answers
// only when the test says so, in the order the test chooses.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Services/ImageLoader/SDWebImageManager.h"

class FakeImageLoader : public SDWebImageManager {
public:
    struct Request {
        std::string url;
        std::size_t drawnSide = 0;
        SDWebImageCompletionWithFinishedBlock completed;
        std::shared_ptr<SDWebImageOperation> operation;
    };

    // Puts a new fake in place of the shared manager.
    static std::shared_ptr<FakeImageLoader> install();
    // Puts the real manager back.
    static void uninstall();

    using SDWebImageManager::downloadImageWithURL;
    std::shared_ptr<SDWebImageOperation> downloadImageWithURL(const std::string& url, unsigned options,
                                                              std::size_t drawnSide,
                                                              SDWebImageDownloaderProgressBlock progress,
                                                              SDWebImageCompletionWithFinishedBlock completed) override;

    const std::vector<Request>& requests() const { return _requests; }
    // Answers request `index` (none: a failed load); a cancelled one stays silent.
    void complete(std::size_t index, std::shared_ptr<UIImage> image);
    // A 1 x 1 image to answer with.
    static std::shared_ptr<UIImage> image(std::size_t width = 1, std::size_t height = 1);

private:
    std::vector<Request> _requests;
};
