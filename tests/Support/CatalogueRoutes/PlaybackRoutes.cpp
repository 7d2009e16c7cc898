// Video streams of the catalogue: the video host's embed pages, whose one
// source link names a movie served here (with HEAD and ranges), and the
// trailer service's watch pages with their quality list.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "Support/CatalogueRoutes/CatalogueRoutes.h"
#include "Support/CatalogueRoutes/MovieClips.h"

namespace fixtures {

namespace {

// Where the generated artist answers link their videos.
constexpr const char* kVideoHost = "http://video.plovix.invalid";

// Above the size under which the stream resolution drops a stream.
constexpr std::size_t kServedMovieSize = 3'200'000;

// gClipMutex guards gServedClip only; the pace is atomic and read once per request.
std::mutex gClipMutex;
MovieClipOptions gServedClip;
std::atomic<int> gStreamPace{0};
// Largest write per paced provider call.
constexpr std::size_t kPacedPiece = 64 * 1024;

// Copies the options under gClipMutex, then pads that clip to kServedMovieSize once per option
// set. An unavailable clip is cached as an empty string, which the stream route answers with 404.
// The second lock is held while ffmpeg runs.
std::string servedMovie() {
    MovieClipOptions options;
    {
        std::lock_guard lock(gClipMutex);
        options = gServedClip;
    }
    static std::mutex mutex;
    static std::map<MovieClipOptions, std::string> padded;
    std::lock_guard lock(mutex);
    auto it = padded.find(options);
    if (it == padded.end()) {
        auto clip = movieClip(options);
        it = padded.emplace(options, clip ? paddedMovie(*clip, kServedMovieSize) : std::string()).first;
    }
    return it->second;
}

// Keeps only letters, digits, '-' and '_', so the name fits the stream route's pattern: "a/b c"
// gives "abc", and text with none of them gives "video".
std::string safeName(const std::string& text) {
    std::string out;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') out += c;
    return out.empty() ? "video" : out;
}

}  // namespace

// Rewrites only string links starting with the video host and a slash, keeping their path, so
// <video host>/video_ext.php?oid=1 becomes <rootURL>/video_ext.php?oid=1. An answer without a
// videos array is left alone.
void serveVideoPagesFrom(nlohmann::json& answer, const std::string& rootURL) {
    const std::string from = std::string(kVideoHost) + "/";
    if (!answer.is_object() || !answer.contains("videos") || !answer["videos"].is_array()) return;
    for (auto& video : answer["videos"]) {
        if (!video.is_object() || !video.contains("link") || !video["link"].is_string()) continue;
        const auto link = video["link"].get<std::string>();
        if (link.rfind(from, 0) == 0) video["link"] = rootURL + "/" + link.substr(from.size());
    }
}

void setServedMovieClip(const MovieClipOptions& options) {
    std::lock_guard lock(gClipMutex);
    gServedClip = options;
}

// Negative values are clamped to 0, which means unpaced.
void setStreamPace(int milliseconds) { gStreamPace = std::max(0, milliseconds); }

void addPlaybackRoutes(httplib::Server& server, const CatalogueServer& catalogue) {
    // The embed page: the 720-line link; the resolution derives the others.
    server.Get("/+video_ext\\.php", [&catalogue](const httplib::Request& req, httplib::Response& res) {
        // All three parameters must be present; their values are not checked further.
        if (!req.has_param("oid") || !req.has_param("id") || !req.has_param("hash")) {
            res.status = 404;
            return;
        }
        // oid=12 and id=34 give the link <root>/media/streams/12_34.720.mp4.
        const std::string name = safeName(req.get_param_value("oid")) + "_" + safeName(req.get_param_value("id"));
        const std::string link = catalogue.rootURL() + "/media/streams/" + name + ".720.mp4";
        std::string escaped;
        // Slashes appear as \/ in the page, so a reader has to unescape them to get the link.
        for (char c : link) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
        res.set_content(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
            "<video><source src=\"" +
                escaped + "\" type=\"video/mp4\"></video></body></html>",
            "text/html; charset=utf-8");
    });
    // Every stream and trailer plays the same movie; GET and HEAD, with ranges.
    server.Get("/+media/(streams|trailers)/[A-Za-z0-9_-]+(\\.[0-9]+)?\\.mp4",
               [](const httplib::Request&, httplib::Response& res) {
                   auto movie = servedMovie();
                   if (movie.empty()) {
                       res.status = 404;
                       return;
                   }
                   const auto pace = std::chrono::milliseconds(gStreamPace.load());
                   // Unpaced, the whole movie is set as plain content, leaving HEAD and Range
                   // answers to httplib.
                   if (pace.count() == 0) return res.set_content(movie, "video/mp4");
                   // The shared pointer keeps the movie alive as long as the provider is held.
                   auto body = std::make_shared<std::string>(std::move(movie));
                   res.set_content_provider(body->size(), "video/mp4",
                                            [body, pace](size_t offset, size_t length, httplib::DataSink& sink) {
                                                // Sleeps before every piece, the first included: a
                                                // 3.2 MB movie in 64 KiB pieces at 10 ms takes about
                                                // 49 pieces, roughly half a second.
                                                std::this_thread::sleep_for(pace);
                                                return sink.write(body->data() + offset, std::min(length, kPacedPiece));
                                            });
               });
    server.Get("/+media/broken\\.mp4", [](const httplib::Request&, httplib::Response& res) {
        // 4096 bytes of 'x' under a video type, which no player can decode.
        res.set_content(std::string(4096, 'x'), "video/mp4");
    });
    // The trailer service's watch page: its streams by quality name.
    server.Get("/+watch", [&catalogue](const httplib::Request& req, httplib::Response& res) {
        // A missing or empty v gives 404; any other text passes through safeName, so every
        // non-empty id gets streams.
        const std::string id = req.has_param("v") ? req.get_param_value("v") : "";
        if (id.empty()) {
            res.status = 404;
            return;
        }
        const std::string base = catalogue.rootURL() + "/media/trailers/" + safeName(id);
        // The three quality names point at .720, .480 and .360 links, all served by the stream
        // route, which plays the same movie for each.
        nlohmann::json streams{
            {"hd720", base + ".720.mp4"}, {"medium", base + ".480.mp4"}, {"small", base + ".360.mp4"}};
        res.set_content(nlohmann::json{{"streams", streams}}.dump(), "application/json");
    });
}

}  // namespace fixtures
