#pragma once
// Movies for player tests: the 2-second clip written into the sandbox, and a
// recorder of a movie player's notifications.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Support/CatalogueRoutes/MovieClips.h"

class MPMoviePlayerController;

// Writes the clip to "<sandbox>/Library/<name>"; the file's path, or empty
// when no clip can be made.
std::string writeMovieClip(const std::string& name, const fixtures::MovieClipOptions& options = {});

// Records "load:N", "state:N" and "finish:R" for one player, in order, and
// whether each arrived on the thread that made the recorder.
class MoviePlayerEvents {
public:
    explicit MoviePlayerEvents(const std::shared_ptr<MPMoviePlayerController>& player);
    ~MoviePlayerEvents();
    MoviePlayerEvents(const MoviePlayerEvents&) = delete;
    MoviePlayerEvents& operator=(const MoviePlayerEvents&) = delete;

    const std::vector<std::string>& events() const { return _events; }
    bool contains(const std::string& event) const;
    int finishCount() const;
    int lastFinishReason() const { return _lastReason; }
    bool allOnMainThread() const { return _allOnMain; }

private:
    std::vector<std::string> _events;
    int _lastReason = -1;
    bool _allOnMain = true;
    std::thread::id _main = std::this_thread::get_id();
};
