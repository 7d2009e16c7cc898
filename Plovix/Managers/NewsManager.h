#pragma once
// The news lists of recently added movies and TV shows, their badge counters
// and the rows of the updates screens.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Models/ArtworkType.h"

inline constexpr std::string_view kNewsMoviesJSON = "news_movies.json";
inline constexpr std::string_view kNewsTVJSON = "news_tv.json";

inline constexpr std::string_view kMovieUpdatesStorageKey = "kMovieNewsStorageKey";
inline constexpr std::string_view kShowUpdatesStorageKey = "kShowNewsStorageKey";
inline constexpr std::string_view kMovieUpdatesBadgeCounterStorageKey = "kMovieUpdatesBadgeCounterStorageKey";
inline constexpr std::string_view kShowUpdatesBadgeCounterStorageKey = "kShowUpdatesBadgeCounterStorageKey";
inline constexpr std::string_view kUpdatesBadgeCounterStorageKey = "kUpdatesBadgeCounterStorageKey";

inline constexpr std::int64_t kMaxBadgeCounter = 2'147'483'647;

inline constexpr std::string_view kUpdatesBadgeValueChanged = "kUpdatesBadgeValueChanged";
inline constexpr std::string_view kUpdatesHaveBeenChanged = "kUpdatesHaveBeenChanged";

class NewsManager : public std::enable_shared_from_this<NewsManager> {
public:
    // The rows: an array of {"posterURL", "remoteId", "artworkType", "date"}.
    using UpdatesBlock = std::function<void(const nlohmann::json& updates)>;

    static std::shared_ptr<NewsManager> shared();

    // Each list an array of news items, or nothing (a value that is not an
    // array counts as nothing). The in-memory lists change at once; the
    // recount and the storing run off the main thread, one hand-over after
    // the other in the order given, and the notifications follow on the main
    // queue.
    // The lists are taken by value: a caller done with them moves them in.
    void updateMoviesUpdates(std::optional<nlohmann::json> movieUpdates, std::optional<nlohmann::json> showUpdates);
    void resetUpdatesBadgeForArtworkType(ArtworkType type);
    // Counters read as numbers from 0 to kMaxBadgeCounter, whatever is stored.
    std::int64_t storedMoviesBadgeCounter() const;
    std::int64_t storedTVShowsBadgeCounter() const;
    std::int64_t storedUpdatesBadgeCounter() const;
    void updatesDataSourceForArtworkType(ArtworkType type, UpdatesBlock completionBlock);

    void saveUpdates(const nlohmann::json& updates, ArtworkType type);
    nlohmann::json restoreUpdatesForArtworkType(ArtworkType type) const;
    void saveBadgeCounter(std::int64_t counter, ArtworkType type);
    void saveUpdatesBadgeCounter(std::int64_t counter);
    // The recount of the in-memory lists against the stored ones, queued
    // like a hand-over.
    void calculateBadgeCounter();
    void notifyAboutUpdatesBadgeValueChanged();
    void notifyAboutUpdatesChanges();

    std::optional<nlohmann::json> movieUpdates() const;
    std::optional<nlohmann::json> showUpdates() const;

    // Waits until every recount asked for so far has stored its results; their
    // notifications are then on the main queue (tests).
    static void waitForPendingRecounts();

    // "yyyy-MM-dd" read as a UTC day and written in the device locale's
    // medium style; empty when the text is no such date.
    static std::string displayDate(const nlohmann::json& date);

private:
    using List = std::shared_ptr<const nlohmann::json>;
    void recount(List movies, List shows, bool storeLists);

    List _movieUpdates;
    List _showUpdates;
};
