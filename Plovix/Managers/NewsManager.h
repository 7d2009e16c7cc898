#pragma once
// The news lists of recently added movies and TV shows, their badge counters
// and the rows of the updates screens.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Models/ArtworkType.h"

inline constexpr std::string_view kNewsMoviesJSON = "news_movies.json";
inline constexpr std::string_view kNewsTVJSON = "news_tv.json";

inline constexpr std::string_view kMovieUpdatesStorageKey = "kMovieNewsStorageKey";
inline constexpr std::string_view kShowUpdatesStorageKey = "kShowNewsStorageKey";
inline constexpr std::string_view kMovieUpdatesBadgeCounterStorageKey = "kMovieUpdatesBadgeCounterStorageKey";
inline constexpr std::string_view kShowUpdatesBadgeCounterStorageKey = "kShowUpdatesBadgeCounterStorageKey";
inline constexpr std::string_view kUpdatesBadgeCounterStorageKey = "kUpdatesBadgeCounterStorageKey";

inline constexpr std::string_view kUpdatesBadgeValueChanged = "kUpdatesBadgeValueChanged";
inline constexpr std::string_view kUpdatesHaveBeenChanged = "kUpdatesHaveBeenChanged";

class NewsManager : public std::enable_shared_from_this<NewsManager> {
public:
    // The rows: an array of {"posterURL", "remoteId", "artworkType", "date"}.
    using UpdatesBlock = std::function<void(const nlohmann::json& updates)>;

    static std::shared_ptr<NewsManager> shared();

    // Each list an array of news items, or nothing (a value that is not an
    // array counts as nothing).
    void updateMoviesUpdates(const std::optional<nlohmann::json>& movieUpdates,
                             const std::optional<nlohmann::json>& showUpdates);
    void resetUpdatesBadgeForArtworkType(ArtworkType type);
    std::int64_t storedMoviesBadgeCounter() const;
    std::int64_t storedTVShowsBadgeCounter() const;
    std::int64_t storedUpdatesBadgeCounter() const;
    void updatesDataSourceForArtworkType(ArtworkType type, UpdatesBlock completionBlock);

    void saveUpdates(const nlohmann::json& updates, ArtworkType type);
    nlohmann::json restoreUpdatesForArtworkType(ArtworkType type) const;
    void saveBadgeCounter(std::int64_t counter, ArtworkType type);
    void saveUpdatesBadgeCounter(std::int64_t counter);
    void calculateBadgeCounter();
    void notifyAboutUpdatesBadgeValueChanged();
    void notifyAboutUpdatesChanges();

    const std::optional<nlohmann::json>& movieUpdates() const { return _movieUpdates; }
    const std::optional<nlohmann::json>& showUpdates() const { return _showUpdates; }

    // "yyyy-MM-dd" read as a UTC day and written in the device locale's
    // medium style; empty when the text is no such date.
    static std::string displayDate(const nlohmann::json& date);

private:
    std::optional<nlohmann::json> _movieUpdates;
    std::optional<nlohmann::json> _showUpdates;
};
