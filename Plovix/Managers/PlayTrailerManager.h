#pragma once
// A movie's trailer: its id becomes the trailer service's watch page, whose
// best stream ("hd1080", else "hd720", "medium", "small") plays in the
// platform's full-screen movie screen over the window's root.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "MediaPlayer/MPMoviePlayerViewController.h"

// The trailer service's watch-page prefix; the escaped trailer id follows.
inline constexpr std::string_view kYoutubeHost = "http://trailers.plovix.invalid/watch?v=";

// The trailer screen: every orientation.
class MPMoviePlayerVC : public MPMoviePlayerViewController {
public:
    using MPMoviePlayerViewController::MPMoviePlayerViewController;
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskAll; }
};

class PlayTrailerManager {
public:
    PlayTrailerManager() = delete;

    // Returns at once; the block runs once on the main queue when the work is
    // done, whether a trailer played or not.
    static void playTrailerWithId(const std::string& trailerId, std::function<void()> parseFinishBlock);

    // The first of "hd1080", "hd720", "medium", "small" present.
    static std::optional<std::string> preferredStream(const std::map<std::string, std::string>& streams);
};
