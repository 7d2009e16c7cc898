#pragma once
// When the details of a movie, a TV-show season or a music-artist group were
// last imported, so the details screens fetch them at most once an hour. The
// marks live in three user-defaults dictionaries that only grow.
#include <cstdint>
#include <optional>
#include <string_view>

inline constexpr std::string_view kMoviesUpdatesKey = "movies_updates";
inline constexpr std::string_view kTVShowUpdatesKey = "tvShow_updates";
inline constexpr std::string_view kArtistUpdatesKey = "artist_updates";
// Details younger than this are fresh.
inline constexpr double kDetailsCacheInterval = 3600;

class UpdateCacheManager {
public:
    UpdateCacheManager() = delete;

    // Due: nothing recorded, recorded an hour ago or earlier, or recorded in
    // the future (a clock that was set back).
    static bool needUpdateForMovieId(std::optional<std::int64_t> movieId);
    static void movieUpdated(std::optional<std::int64_t> movieId);
    static bool movieWasUpdated(std::optional<std::int64_t> movieId);

    static bool needUpdateForTVShowId(std::optional<std::int64_t> showId, std::optional<std::int64_t> seasonNumber);
    static void tvShowUpdated(std::optional<std::int64_t> showId, std::optional<std::int64_t> seasonNumber);
    static bool tvShowWasUpdated(std::optional<std::int64_t> showId, std::optional<std::int64_t> seasonNumber);

    static bool needUpdateForArtistId(std::optional<std::int64_t> artistId, std::int64_t videoGroup);
    static void artistInfoUpdated(std::optional<std::int64_t> artistId, std::int64_t videoGroup);
    static bool artistInfoWasUpdated(std::optional<std::int64_t> artistId, std::int64_t videoGroup);
};
