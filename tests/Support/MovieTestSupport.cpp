/*
 * Writes a generated movie clip into the sandbox's Library folder and records one player's
 * notifications as short strings. The recorder registers itself with the default centre as the
 * observer of three notifications from that player and removes them all in its destructor. The
 * handlers read the player through a raw pointer, so the player must outlive any notification they
 * handle.
 */
#include "Support/MovieTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Foundation/NSFileManager.h"
#include "Foundation/NSNotificationCenter.h"
#include "MediaPlayer/MPMoviePlayerController.h"

std::string writeMovieClip(const std::string& name, const fixtures::MovieClipOptions& options) {
    auto clip = fixtures::movieClip(options);
    // With no clip, the result is the same empty path as a failed write.
    if (!clip) return {};
    const std::string folder = NSFileManager::defaultManager().libraryPath();
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << *clip;
    // Only the stream's state after writing shows failure; a partly written file stays on disk,
    // but the caller gets an empty path.
    return out ? path : std::string();
}

MoviePlayerEvents::MoviePlayerEvents(const std::shared_ptr<MPMoviePlayerController>& player) {
    auto& center = NSNotificationCenter::defaultCenter();
    const void* object = player.get();
    // _main was taken when the recorder was built. A call from any other thread clears _allOnMain
    // for good.
    auto record = [this](std::string event) {
        if (std::this_thread::get_id() != _main) _allOnMain = false;
        _events.push_back(std::move(event));
    };
    center.addObserver(this, std::string(MPMoviePlayerLoadStateDidChangeNotification), object,
                       [record, player = player.get()](const NSNotification&) {
                           record("load:" + std::to_string(player->loadState()));
                       });
    center.addObserver(this, std::string(MPMoviePlayerPlaybackStateDidChangeNotification), object,
                       [record, player = player.get()](const NSNotification&) {
                           record("state:" + std::to_string(player->playbackState()));
                       });
    center.addObserver(this, std::string(MPMoviePlayerPlaybackDidFinishNotification), object,
                       [this, record](const NSNotification& note) {
                           // A finish note without the reason key records -1, the same value as
                           // "no finish yet".
                           _lastReason =
                               note.userInfo.value(std::string(MPMoviePlayerPlaybackDidFinishReasonUserInfoKey), -1);
                           record("finish:" + std::to_string(_lastReason));
                       });
}

MoviePlayerEvents::~MoviePlayerEvents() { NSNotificationCenter::defaultCenter().removeObserver(this); }

// Matches whole strings only, e.g. "state:1".
bool MoviePlayerEvents::contains(const std::string& event) const {
    return std::find(_events.begin(), _events.end(), event) != _events.end();
}

int MoviePlayerEvents::finishCount() const {
    return static_cast<int>(
        std::count_if(_events.begin(), _events.end(), [](const auto& e) { return e.rfind("finish:", 0) == 0; }));
}
