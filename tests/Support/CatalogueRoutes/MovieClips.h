#pragma once
// Small MP4 movies for the player: made by ffmpeg (a test picture with a
// silent or sounding audio track), once per process and kind, and kept in
// memory only.
#include <cstddef>
#include <optional>
#include <string>
#include <tuple>

namespace fixtures {

struct MovieClipOptions {
    int seconds = 2;
    int width = 64, height = 36;
    bool tone = false;  // a 440 Hz tone instead of silence
    bool operator<(const MovieClipOptions& o) const {
        return std::tie(seconds, width, height, tone) < std::tie(o.seconds, o.width, o.height, o.tone);
    }
};

// The clip's bytes; nothing when ffmpeg is missing or fails.
std::optional<std::string> movieClip(const MovieClipOptions& options = {});
// The movie followed by an MP4 "free" box, so that the whole is at least
// `size` bytes (a stream large enough for the stream resolution to keep it).
std::string paddedMovie(std::string mp4, std::size_t size);

}  // namespace fixtures
