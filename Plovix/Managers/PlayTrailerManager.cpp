/*
 * Turns a trailer id into the service's watch page, resolves the page's H.264 streams in the
 * background, then plays the best one full screen on completion. The resolved map is shared
 * through a shared pointer: the background block fills it and the completion block reads it.
 */
#include "Managers/PlayTrailerManager.h"

#include <memory>

#include "Helpers/GCDHelper.h"
#include "Helpers/PresentingScreen.h"
#include "MediaPlayer/AVAudioSession.h"
#include "MediaPlayer/MPMoviePlayerController.h"
#include "Network/URLUtilities.h"
#include "Services/Trailers/VideoPageStreamResolver.h"
#include "UIKit/UIViewController.h"

std::optional<std::string> PlayTrailerManager::preferredStream(const std::map<std::string, std::string>& streams) {
    // Checks qualities best first and passes over a present key with an empty address, e.g. an
    // empty "hd1080" beside a set "hd720" gives "hd720".
    for (const char* quality : {"hd1080", "hd720", "medium", "small"}) {
        auto it = streams.find(quality);
        if (it != streams.end() && !it->second.empty()) return it->second;
    }
    return std::nullopt;
}

void PlayTrailerManager::playTrailerWithId(const std::string& trailerId, std::function<void()> parseFinishBlock) {
    // The id goes into the page's query escaped: it cannot change the address.
    const std::string page = std::string(kYoutubeHost) + URLPercentEncode(trailerId);
    auto streams = std::make_shared<std::map<std::string, std::string>>();
    GCDHelper::performTaskInBackgroundWithBlock(
        [page, streams] { *streams = VideoPageStreamResolver::h264videosWithPageURL(page); },
        [streams, block = std::move(parseFinishBlock)] {
            // Only an address URLIsHTTP accepts plays; without one, or without a presenting
            // screen, nothing shows but the block still runs.
            if (auto address = preferredStream(*streams); address && URLIsHTTP(*address)) {
                AVAudioSession::sharedInstance()->setCategory(AVAudioSessionCategoryPlayback);
                auto screen = std::make_shared<MPMoviePlayerVC>(*address);
                screen->moviePlayer()->prepareToPlay();
                screen->moviePlayer()->setAllowsAirPlay(true);
                if (auto root = presentingScreen()) presentMoviePlayerViewControllerAnimated(*root, screen);
            }
            if (block) block();
        });
}
