#pragma once
// The kind of a catalogue title, as stored in ArtworkEntity.type and
// DownloadEntity.artworkType. Values outside the three come from stored or
// server data and are carried as they are: callers treat them as "other".
#include <cstdint>
#include <optional>
#include <string_view>

enum ArtworkType : std::int64_t {
    ArtworkTypeMovie = 0,
    ArtworkTypeTVShow = 1,
    ArtworkTypeMusic = 2,
};

// A stored number as a type; absent reads as a movie, as an unset number reads 0.
inline ArtworkType artworkTypeFrom(std::optional<std::int64_t> value) {
    return static_cast<ArtworkType>(value.value_or(0));
}

// The text that requests and report pages carry: "movie", "tv", "music"; empty for any other value.
inline std::string_view artworkTypeText(ArtworkType type) {
    switch (type) {
        case ArtworkTypeMovie:
            return "movie";
        case ArtworkTypeTVShow:
            return "tv";
        case ArtworkTypeMusic:
            return "music";
    }
    return "";
}
