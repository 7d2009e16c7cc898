/*
 * Loads a remote image into an image view through the shared manager, and keeps one running load
 * per view in a main-thread table. setImageWithURL cancels the view's previous load, records a new
 * entry with a fresh serial, then asks the manager. The completion acts only while that serial is
 * still the view's entry, so an earlier load's answer is dropped. cancelCurrentImageLoad and the
 * reset hook remove entries and cancel their operations. currentImageURL reads the table and
 * prunes entries whose view is gone.
 */
#include "Services/ImageLoader/UIImageView+WebCache.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Foundation/Dispatch.h"
#include "Foundation/NSError.h"
#include "Foundation/Singleton.h"
#include "UIKit/UIScreen.h"

namespace {
struct Load {
    std::weak_ptr<UIImageView> view;
    std::shared_ptr<SDWebImageOperation> operation;
    std::string url;
    unsigned long serial = 0;
};

// Main thread only. Keyed by the view's address; the weak pointer tells a
// freed view from a new one at the same address.
std::unordered_map<const UIImageView*, Load>& loads() {
    static std::unordered_map<const UIImageView*, Load> table;
    return table;
}

// The table is moved out and then cleared, since a moved-from map is only valid, not surely empty.
// The operations are cancelled after the table is already empty.
const GlobalStateReset kImageViewLoadsReset(ResetStage::State, [] {
    auto running = std::move(loads());
    loads().clear();
    for (auto& [view, load] : running)
        if (load.operation) load.operation->cancel();
});

const Load* liveLoad(const UIImageView& view) {
    auto it = loads().find(&view);
    if (it == loads().end()) return nullptr;
    // A freed view's entry is dropped here, so a later view at the same address does not inherit
    // its URL.
    if (it->second.view.expired()) {
        loads().erase(it);
        return nullptr;
    }
    return &it->second;
}
}  // namespace

void cancelCurrentImageLoad(const UIImageView& imageView) {
    auto it = loads().find(&imageView);
    if (it == loads().end()) return;
    // The operation is taken and the entry erased before cancel runs, so the view has no load by
    // the time the operation hears of it.
    auto operation = std::move(it->second.operation);
    loads().erase(it);
    if (operation) operation->cancel();
}

std::optional<std::string> currentImageURL(const UIImageView& imageView) {
    if (auto load = liveLoad(imageView)) return load->url;
    return std::nullopt;
}

std::size_t drawnSideOf(const UIView& view) {
    // A view that draws pictures at their own size shows all of a larger one.
    const auto mode = view.contentMode();
    if (mode != UIViewContentModeScaleToFill && mode != UIViewContentModeScaleAspectFit &&
        mode != UIViewContentModeScaleAspectFill)
        return 0;
    const CGSize size = view.bounds().size;
    // Example: bounds of 160 by 90 points on a scale-2 screen give max(160, 90) * 2 = 320 pixels,
    // returned as 320. A zero-size view gives 0.
    const double side = std::max(size.width, size.height) * UIScreen::mainScreen()->scale();
    // Past any screen (or not a number): as good as unknown.
    return side >= 1 && side < 1e6 ? static_cast<std::size_t>(std::ceil(side)) : 0;
}

void setImageWithURL(const std::shared_ptr<UIImageView>& imageView, const std::optional<std::string>& url,
                     std::shared_ptr<UIImage> placeholder, SDWebImageCompletionWithFinishedBlock completed,
                     unsigned options) {
    if (!imageView) return;
    cancelCurrentImageLoad(*imageView);
    imageView->setImage(std::move(placeholder));

    // An absent or empty URL leaves the placeholder shown and records no load. It reports error
    // code -1 with finished set, from the main queue rather than at once.
    if (!url || url->empty()) {
        if (!completed) return;
        dispatch_async(dispatch_get_main_queue(), [completed, u = url.value_or("")] {
            completed(nullptr,
                      NSError::make(std::string(SDWebImageErrorDomain), -1,
                                    {{NSLocalizedDescriptionKey, "Trying to load a nil url"}}),
                      SDImageCacheTypeNone, true, u);
        });
        return;
    }

    static unsigned long nextSerial = 0;
    unsigned long serial = ++nextSerial;
    const UIImageView* key = imageView.get();
    std::weak_ptr<UIImageView> weak = imageView;
    // The entry is written before the manager is called because a memory hit runs the completion
    // inside that call, and the completion must find this serial.
    auto& load = loads()[key];
    load = Load{weak, nullptr, *url, serial};

    auto operation = SDWebImageManager::sharedManager()->downloadImageWithURL(
        *url, options, drawnSideOf(*imageView), nullptr,
        [weak, key, serial, completed](std::shared_ptr<UIImage> image, std::optional<NSError> error,
                                       SDImageCacheType type, bool finished, const std::string& imageURL) {
            auto view = weak.lock();
            if (!view) return;
            auto it = loads().find(key);
            // Only the view's current load may touch it.
            if (it == loads().end() || it->second.serial != serial) return;
            // A finished load leaves the table before the image and completion are applied, so the
            // completion may start the view's next load.
            if (finished) loads().erase(it);
            if (image) view->setImage(image);
            if (completed) completed(std::move(image), std::move(error), type, finished, imageURL);
        });
    // A memory hit has finished already and removed its entry.
    auto it = loads().find(key);
    // The operation is stored only if the entry still belongs to this serial; otherwise the load
    // has already ended or been replaced.
    if (it != loads().end() && it->second.serial == serial) it->second.operation = operation;
}
