/*
 * Stores, for each title, the time its details were last imported, keyed by the title's id and,
 * for seasons and artist groups, a second key, in a user-defaults dictionary. The needUpdate calls
 * compare that time with the hour-long cache interval, the Updated calls write it, and the
 * WasUpdated calls ask only whether a readable time exists.
 */
#include "Managers/UpdateCacheManager.h"

#include <string>

#include <nlohmann/json.hpp>

#include "Foundation/NSDate.h"
#include "Foundation/NSUserDefaults.h"

namespace {

using json = nlohmann::json;

// Each missing level gives nothing: no dictionary, no entry for the item, an entry that is not an
// object when a group is asked for, or no inner entry.
std::optional<NSDate> recordedDate(std::string_view key, const std::string& item,
                                   const std::optional<std::string>& inner = std::nullopt) {
    auto top = NSUserDefaults::standardUserDefaults().dictionaryForKey(key);
    if (!top) return std::nullopt;
    auto it = top->find(item);
    if (it == top->end()) return std::nullopt;
    const json* value = &*it;
    if (inner) {
        if (!value->is_object()) return std::nullopt;
        auto in = value->find(*inner);
        if (in == value->end()) return std::nullopt;
        value = &*in;
    }
    return NSUserDefaults::asDate(*value);
}

bool isDue(const std::optional<NSDate>& recorded) {
    if (!recorded) return true;
    const auto now = NSDate::date();
    // A mark from the future cannot be trusted: the clock was set back.
    if (*recorded > now) return true;
    // Due when the mark is at least an hour old: marked at 10:00:00, at 11:00:00 now minus 3600 is
    // 10:00:00, not earlier than the mark, so it is due; at 10:59:59 it is not.
    return !(now.dateByAddingTimeInterval(-kDetailsCacheInterval) < *recorded);
}

void record(std::string_view key, const std::string& item, const std::optional<std::string>& inner = std::nullopt) {
    auto& defaults = NSUserDefaults::standardUserDefaults();
    json top = defaults.dictionaryForKey(key).value_or(json::object());
    const json now = NSUserDefaults::dateValue(NSDate::date());
    if (inner) {
        // An earlier entry under the item that is not an object is replaced by a new group holding
        // only this mark.
        json group = top.contains(item) && top[item].is_object() ? top[item] : json::object();
        group[*inner] = now;
        top[item] = group;
    } else {
        top[item] = now;
    }
    // The whole dictionary is read, changed and written back, then synchronized.
    defaults.setObject(top, key);
    defaults.synchronize();
}

// Dictionary keys are strings, so ids and group numbers are stored as their decimal text: -5
// becomes "-5".
std::string text(std::int64_t n) { return std::to_string(n); }

}  // namespace

bool UpdateCacheManager::needUpdateForMovieId(std::optional<std::int64_t> movieId) {
    if (!movieId) return true;
    return isDue(recordedDate(kMoviesUpdatesKey, text(*movieId)));
}

void UpdateCacheManager::movieUpdated(std::optional<std::int64_t> movieId) {
    // Without an id nothing is recorded; needUpdateForMovieId answers true for a missing id
    // anyway.
    if (movieId) record(kMoviesUpdatesKey, text(*movieId));
}

bool UpdateCacheManager::movieWasUpdated(std::optional<std::int64_t> movieId) {
    return movieId && recordedDate(kMoviesUpdatesKey, text(*movieId)).has_value();
}

bool UpdateCacheManager::needUpdateForTVShowId(std::optional<std::int64_t> showId,
                                               std::optional<std::int64_t> seasonNumber) {
    if (!showId || !seasonNumber) return true;
    return isDue(recordedDate(kTVShowUpdatesKey, text(*showId), text(*seasonNumber)));
}

void UpdateCacheManager::tvShowUpdated(std::optional<std::int64_t> showId, std::optional<std::int64_t> seasonNumber) {
    if (showId && seasonNumber) record(kTVShowUpdatesKey, text(*showId), text(*seasonNumber));
}

bool UpdateCacheManager::tvShowWasUpdated(std::optional<std::int64_t> showId,
                                          std::optional<std::int64_t> seasonNumber) {
    return showId && seasonNumber && recordedDate(kTVShowUpdatesKey, text(*showId), text(*seasonNumber)).has_value();
}

bool UpdateCacheManager::needUpdateForArtistId(std::optional<std::int64_t> artistId, std::int64_t videoGroup) {
    if (!artistId) return true;
    // The video group is part of the key, so each group of one artist has its own mark.
    return isDue(recordedDate(kArtistUpdatesKey, text(*artistId), text(videoGroup)));
}

void UpdateCacheManager::artistInfoUpdated(std::optional<std::int64_t> artistId, std::int64_t videoGroup) {
    if (artistId) record(kArtistUpdatesKey, text(*artistId), text(videoGroup));
}

bool UpdateCacheManager::artistInfoWasUpdated(std::optional<std::int64_t> artistId, std::int64_t videoGroup) {
    return artistId && recordedDate(kArtistUpdatesKey, text(*artistId), text(videoGroup)).has_value();
}
