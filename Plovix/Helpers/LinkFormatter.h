#pragma once
// Builds the embed-page address of a movie's or an episode's language version
// from the language record of a detail answer.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

class VideoUnitEntity;

// Added to both numbers of a movie's embed address; it has to match what the
// catalogue server sends in "apple" and "google" for movies. A program
// setting: setMovieAddend(), else $PLOVIX_MOVIE_ADDEND, else this default.
inline constexpr std::int64_t kDefaultMovieAddend = 0;
// The video host of the embed pages: setVideoHost(), else $PLOVIX_VIDEO_HOST,
// else this default (reserved domain: nothing leaves the machine unconfigured).
inline constexpr const char* kDefaultVideoHost = "video.plovix.invalid";

class LinkFormatter {
public:
    LinkFormatter() = delete;

    // "http://<host>/video_ext.php?oid=<n1>&id=<n2>&hash=<microsoft>"; nothing
    // when the unit has no title.
    static std::optional<std::string> vkLinkFromLanguageInfo(const nlohmann::json& languageInfo,
                                                             const std::shared_ptr<VideoUnitEntity>& videoUnit);

    static std::int64_t movieAddend();
    // nullopt: back to $PLOVIX_MOVIE_ADDEND or the default.
    static void setMovieAddend(std::optional<std::int64_t> addend);

    static std::string videoHost();
    // A host with an optional port ("host", "127.0.0.1:8080"); false, and
    // nothing changed, for anything else. nullopt: back to the environment or the default.
    static bool setVideoHost(std::optional<std::string> host);
    static bool isAcceptableHost(const std::string& host);
};
