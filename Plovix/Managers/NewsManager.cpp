/*
 * Keeps the movie and TV-show news lists in memory and, on each hand-over, counts on a background
 * queue (one job at a time) how many new entries the stored lists lack. It then writes the
 * per-type and total badge counters and, when asked, stores the new lists in the user defaults.
 * Entries are compared as JSON values through sameValue and valueHash, so a hash set of the stored
 * list answers each lookup. Notifications follow on the main queue once the background step is
 * done. The updates screen's rows join the stored list of one type with matching active artwork
 * records inside a database save block.
 */
#include "NewsManager.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <string>
#include <unordered_set>

#include "CoreData/Categories/NSManagedObject+FetchRequest.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Lenient.h"
#include "Foundation/NSFormatters.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/Singleton.h"

namespace {

// Any type other than movie maps to the show key; the storage methods guard with isNewsType before
// using it.
std::string_view listKey(ArtworkType type) {
    return type == ArtworkTypeMovie ? kMovieUpdatesStorageKey : kShowUpdatesStorageKey;
}
std::string_view counterKey(ArtworkType type) {
    return type == ArtworkTypeMovie ? kMovieUpdatesBadgeCounterStorageKey : kShowUpdatesBadgeCounterStorageKey;
}
// Only these two types have stored lists and counters; saveUpdates, restoreUpdatesForArtworkType
// and saveBadgeCounter return early for every other type.
bool isNewsType(ArtworkType type) { return type == ArtworkTypeMovie || type == ArtworkTypeTVShow; }

using json = nlohmann::json;

// Two entries are the same when they are equal as dictionaries: numbers by
// value (1 and 1.0 alike), everything else by type and content.
bool sameValue(const json& a, const json& b) {
    if (a.is_number() && b.is_number()) {
        // Any float side makes the comparison a double one: integer 1 and float 1.0 both read as
        // 1.0 and compare equal.
        if (a.is_number_float() || b.is_number_float()) return a.get<double>() == b.get<double>();
        if (a.is_number_unsigned() && b.is_number_unsigned()) return a.get<std::uint64_t>() == b.get<std::uint64_t>();
        // One unsigned and one signed value: a negative signed value never matches, otherwise it
        // is widened to unsigned, so -1 never equals the unsigned value with all bits set.
        if (a.is_number_unsigned() || b.is_number_unsigned()) {
            const json& u = a.is_number_unsigned() ? a : b;
            const json& i = a.is_number_unsigned() ? b : a;
            return i.get<std::int64_t>() >= 0 &&
                   static_cast<std::uint64_t>(i.get<std::int64_t>()) == u.get<std::uint64_t>();
        }
        return a.get<std::int64_t>() == b.get<std::int64_t>();
    }
    // Past numbers, differing JSON types are unequal, e.g. the string "1" and the number 1.
    if (a.type() != b.type()) return false;
    // Equal sizes plus every key of a found in b with a matching value means the key sets are the
    // same, since object keys are unique.
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto other = b.find(it.key());
            if (other == b.end() || !sameValue(*it, *other)) return false;
        }
        return true;
    }
    // Arrays match element by element, in order.
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!sameValue(a[i], b[i])) return false;
        }
        return true;
    }
    // Strings, booleans, nulls and the other remaining kinds fall back to the library's own
    // equality.
    return a == b;
}

// Folds h into seed with shifts and an added constant, so the same hashes combined in another
// order give another result.
void combine(std::size_t& seed, std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

// Agrees with sameValue: equal numbers have equal doubles.
std::size_t valueHash(const json& v) {
    // Every number starts from seed 0 whatever its kind, so integer 1 and float 1.0 begin alike;
    // other values start from their type tag.
    std::size_t seed = v.is_number() ? 0 : static_cast<std::size_t>(v.type());
    if (v.is_number()) {
        const double d = v.get<double>();
        // Hashing the value as a double keeps equal numbers equal here; -0.0 is mapped to 0.0
        // because the two compare equal. Distinct large integers that round to one double only
        // share a hash.
        combine(seed, std::hash<double>{}(d == 0 ? 0.0 : d));
    } else if (v.is_string()) {
        combine(seed, std::hash<std::string>{}(v.get_ref<const std::string&>()));
    } else if (v.is_boolean()) {
        combine(seed, v.get<bool>() ? 1 : 2);
    } else if (v.is_object()) {
        // Object members fold in iteration order; nlohmann::json's default object keeps keys
        // sorted, so equal objects fold the same pairs in the same order.
        for (auto it = v.begin(); it != v.end(); ++it) {
            combine(seed, std::hash<std::string>{}(it.key()));
            combine(seed, valueHash(*it));
        }
    } else if (v.is_array()) {
        // Array elements fold in order, matching sameValue's element-by-element check.
        for (const auto& item : v) combine(seed, valueHash(item));
    }
    return seed;
}

// The set holds pointers into the stored list, so hashing and equality look through the pointer
// instead of comparing addresses.
struct EntryHash {
    std::size_t operator()(const json* v) const { return valueHash(*v); }
};
struct EntryEqual {
    bool operator()(const json* a, const json* b) const { return sameValue(*a, *b); }
};

// A null pointer, a non-array value and an empty array all count as having no entries.
bool hasEntries(const json* list) { return list && list->is_array() && !list->empty(); }

// Entries of `fresh` that `stored` does not hold; every entry when nothing is stored.
std::int64_t countNew(const json* fresh, const json& stored) {
    // Example: fresh [{"id":1},{"id":2}] against stored [{"id":1.0}] gives 1, since 1 and 1.0
    // match.
    if (!hasEntries(fresh)) return 0;
    // Nothing stored, including data that failed to decode, makes every fresh entry new.
    if (stored.empty()) return static_cast<std::int64_t>(fresh->size());
    // The set points into stored, which outlives it here; duplicates in stored collapse into one
    // key, while each duplicate in fresh is counted.
    std::unordered_set<const json*, EntryHash, EntryEqual> known;
    known.reserve(stored.size());
    for (const auto& entry : stored) known.insert(&entry);
    return std::count_if(fresh->begin(), fresh->end(), [&](const json& entry) { return !known.contains(&entry); });
}

// Whatever integer the defaults hold, e.g. -5, reads back within 0..kMaxBadgeCounter.
std::int64_t storedCounter(std::string_view key) {
    return std::clamp<std::int64_t>(NSUserDefaults::standardUserDefaults().integerForKey(key), 0, kMaxBadgeCounter);
}

// Recounts run one at a time, in the order asked, on the global queue, whose
// work the program's exit waits for.
class RecountQueue {
public:
    // A drain is dispatched only when none runs, so at most one drain loop exists and jobs keep
    // their order; a job queued during a drain is taken by that same loop.
    void async(std::function<void()> job) {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
        if (_draining) return;
        _draining = true;
        dispatch_async(dispatch_get_global_queue(), [this] { drain(); });
    }
    // Returns once a drain has found the queue empty; a job queued afterwards starts a new drain
    // this wait does not cover.
    void waitIdle() {
        std::unique_lock lock(_mutex);
        _idle.wait(lock, [this] { return !_draining; });
    }

private:
    // Each job runs outside the lock, so a job may queue more work. The empty check, clearing
    // _draining and the notify share one locked section, so async never skips dispatch for a drain
    // that is about to stop.
    void drain() {
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard lock(_mutex);
                if (_jobs.empty()) {
                    _draining = false;
                    _idle.notify_all();
                    return;
                }
                job = std::move(_jobs.front());
                _jobs.pop_front();
            }
            job();
        }
    }

    std::mutex _mutex;
    std::condition_variable _idle;
    std::deque<std::function<void()>> _jobs;
    // True from the dispatch of a drain until that drain finds no job left; guarded by _mutex.
    bool _draining = false;
};

RecountQueue& recountQueue() {
    // Never destroyed: a drain may still run while the process exits.
    static auto* queue = new RecountQueue();
    return *queue;
}

// Dates of the news files are calendar days: read them fixed (POSIX, Gregorian,
// UTC) and show them in UTC, so no device calendar or time zone moves the day.
class NewsDateFormatter {
public:
    NewsDateFormatter() {
        _parser.setLocaleIdentifier("en_US_POSIX");
        _parser.setTimeZoneName("UTC");
        _parser.setDateFormat("yyyy-MM-dd");
        _printer.setTimeZoneName("UTC");
        // Medium date style with no time part, in the printer's default locale.
        _printer.setDateStyle(NSDateFormatterStyle::Medium);
        _printer.setTimeStyle(NSDateFormatterStyle::None);
    }
    // A non-string value and text the parser rejects, e.g. "yesterday", both give an empty string.
    std::string displayDate(const nlohmann::json& date) const {
        if (!date.is_string()) return {};
        auto parsed = _parser.dateFromString(date.get<std::string>());
        return parsed ? _printer.stringFromDate(*parsed) : std::string();
    }

private:
    NSDateFormatter _parser;
    NSDateFormatter _printer;
};

}  // namespace

std::shared_ptr<NewsManager> NewsManager::shared() { return SharedInstance<NewsManager>::get(); }

// Builds a fresh parser and printer for each call; the row builder instead reuses one formatter
// for a whole list.
std::string NewsManager::displayDate(const nlohmann::json& date) { return NewsDateFormatter().displayDate(date); }

void NewsManager::updateMoviesUpdates(std::optional<nlohmann::json> movieUpdates,
                                      std::optional<nlohmann::json> showUpdates) {
    // Moves the caller's array into a shared immutable list; a missing or non-array value becomes
    // null, which clears that in-memory list.
    auto list = [](std::optional<json>& v) -> List {
        return v && v->is_array() ? std::make_shared<const json>(std::move(*v)) : nullptr;
    };
    // The in-memory lists change before the recount is queued, so readers see the new lists at
    // once while the stored ones change later.
    _movieUpdates = list(movieUpdates);
    _showUpdates = list(showUpdates);
    recount(_movieUpdates, _showUpdates, true);
}

// Counts the current lists without storing them, so the stored lists stay the comparison base and
// repeated calls count the same entries as new again.
void NewsManager::calculateBadgeCounter() { recount(_movieUpdates, _showUpdates, false); }

void NewsManager::recount(List movies, List shows, bool storeLists) {
    // The job holds the lists by shared pointer, so a later hand-over replacing _movieUpdates does
    // not change what it counts. It holds the manager only weakly, so a released manager skips the
    // work.
    recountQueue().async([weak = weak_from_this(), movies = std::move(movies), shows = std::move(shows), storeLists] {
        auto self = weak.lock();
        if (!self) return;
        // Compared with the lists stored before this hand-over.
        const std::int64_t newMovies = countNew(movies.get(), self->restoreUpdatesForArtworkType(ArtworkTypeMovie));
        const std::int64_t newShows = countNew(shows.get(), self->restoreUpdatesForArtworkType(ArtworkTypeTVShow));
        const std::int64_t newTotal = newMovies + newShows;

        // A recount replaces a counter with its new entries; none leaves it
        // (unwritten, so a reset made meanwhile on the main thread stands).
        auto& defaults = NSUserDefaults::standardUserDefaults();
        // Example: 3 new movies and 0 new shows write a total of 3 and a movie counter of 3, and
        // leave the show counter alone. With 0 and 0, the total becomes the sum of the stored
        // per-type counters.
        defaults.setInteger(newTotal > 0 ? std::min(newTotal, kMaxBadgeCounter) : self->storedUpdatesBadgeCounter(),
                            kUpdatesBadgeCounterStorageKey);
        if (newMovies > 0) defaults.setInteger(std::min(newMovies, kMaxBadgeCounter), counterKey(ArtworkTypeMovie));
        if (newShows > 0) defaults.setInteger(std::min(newShows, kMaxBadgeCounter), counterKey(ArtworkTypeTVShow));
        // Lists are stored only after counting, so the next recount compares against them; an
        // empty or missing list leaves the stored one in place.
        if (storeLists) {
            if (hasEntries(movies.get())) self->saveUpdates(*movies, ArtworkTypeMovie);
            if (hasEntries(shows.get())) self->saveUpdates(*shows, ArtworkTypeTVShow);
        }
        // Drops the strong reference before leaving the background queue, so this job does not
        // keep the manager alive until the main-queue step.
        self.reset();
        // Posting from the main queue after the counter writes means observers read the new
        // values.
        dispatch_async(dispatch_get_main_queue(), [weak, storeLists] {
            auto self = weak.lock();
            if (!self) return;
            // One post per counter write of the recount, then the hand-over's own.
            for (int i = 0; i < 3; ++i) self->notifyAboutUpdatesBadgeValueChanged();
            // A count-only recount posts no list-changed notification.
            if (!storeLists) return;
            self->notifyAboutUpdatesBadgeValueChanged();
            self->notifyAboutUpdatesChanges();
        });
    });
}

void NewsManager::waitForPendingRecounts() { recountQueue().waitIdle(); }

// Returns a copy of the shared list, so a caller's changes never reach what a queued recount
// counts.
std::optional<nlohmann::json> NewsManager::movieUpdates() const {
    return _movieUpdates ? std::optional<json>(*_movieUpdates) : std::nullopt;
}

std::optional<nlohmann::json> NewsManager::showUpdates() const {
    return _showUpdates ? std::optional<json>(*_showUpdates) : std::nullopt;
}

// Writes 0 for one type only and posts a badge change; the total key keeps its value.
void NewsManager::resetUpdatesBadgeForArtworkType(ArtworkType type) { saveBadgeCounter(0, type); }

std::int64_t NewsManager::storedMoviesBadgeCounter() const { return storedCounter(counterKey(ArtworkTypeMovie)); }

std::int64_t NewsManager::storedTVShowsBadgeCounter() const { return storedCounter(counterKey(ArtworkTypeTVShow)); }

// Both bounded, so the sum cannot overflow.
std::int64_t NewsManager::storedUpdatesBadgeCounter() const {
    return storedMoviesBadgeCounter() + storedTVShowsBadgeCounter();
}

// Empty or non-array input and other artwork types are ignored, so a stored list is never replaced
// by nothing.
void NewsManager::saveUpdates(const nlohmann::json& updates, ArtworkType type) {
    if (!isNewsType(type) || !updates.is_array() || updates.empty()) return;
    NSUserDefaults::standardUserDefaults().setData(NSKeyedArchiver::archivedDataWithRootObject(updates), listKey(type));
}

// Missing, empty or undecodable data and non-array contents all read back as an empty array, which
// countNew treats as nothing stored.
nlohmann::json NewsManager::restoreUpdatesForArtworkType(ArtworkType type) const {
    if (!isNewsType(type)) return nlohmann::json::array();
    auto data = NSUserDefaults::standardUserDefaults().dataForKey(listKey(type));
    if (!data || data->empty()) return nlohmann::json::array();
    auto list = NSKeyedUnarchiver::unarchiveObjectWithData(*data);
    return list && list->is_array() ? std::move(*list) : nlohmann::json::array();
}

// The value is stored as given; storedCounter clamps it when read.
void NewsManager::saveBadgeCounter(std::int64_t counter, ArtworkType type) {
    if (!isNewsType(type)) return;
    NSUserDefaults::standardUserDefaults().setInteger(counter, counterKey(type));
    notifyAboutUpdatesBadgeValueChanged();
}

void NewsManager::saveUpdatesBadgeCounter(std::int64_t counter) {
    NSUserDefaults::standardUserDefaults().setInteger(counter, kUpdatesBadgeCounterStorageKey);
    notifyAboutUpdatesBadgeValueChanged();
}

void NewsManager::notifyAboutUpdatesBadgeValueChanged() {
    NSNotificationCenter::defaultCenter().postNotificationName(std::string(kUpdatesBadgeValueChanged));
}

void NewsManager::notifyAboutUpdatesChanges() {
    NSNotificationCenter::defaultCenter().postNotificationName(std::string(kUpdatesHaveBeenChanged));
}

// An empty stored list completes at once with an empty array, without touching the database;
// otherwise the list and the row array are shared with the save block.
void NewsManager::updatesDataSourceForArtworkType(ArtworkType type, UpdatesBlock completionBlock) {
    auto list = std::make_shared<const nlohmann::json>(restoreUpdatesForArtworkType(type));
    if (list->empty()) {
        if (completionBlock) completionBlock(nlohmann::json::array());
        return;
    }
    auto rows = std::make_shared<nlohmann::json>(nlohmann::json::array());
    MagicalRecord::saveWithBlock(
        [type, list, rows](const std::shared_ptr<NSManagedObjectContext>& localContext) {
            // One formatter serves every entry of this save block.
            const NewsDateFormatter formatter;
            for (const auto& entry : *list) {
                const auto& id = lenient::member(entry, "id");
                // Entries whose id member reads as null are skipped.
                if (id.is_null()) continue;
                const std::int64_t remoteId = lenient::integerValue(id);
                // Only an active artwork with the same remote id and type gives a row, so there
                // can be fewer rows than entries.
                auto artwork = fetchOneObjectWithPredicate<ArtworkEntity>(
                    NSKeyPath("isActive") == true && NSKeyPath("remoteId") == remoteId && NSKeyPath("type") == type,
                    localContext);
                if (!artwork) continue;
                // The record's own remote id and type win, with the entry's values used when
                // unset; the date is the display string, empty when unreadable.
                nlohmann::json row = {{"remoteId", artwork->remoteId().value_or(remoteId)},
                                      {"artworkType", artwork->type().value_or(type)},
                                      {"date", formatter.displayDate(lenient::member(entry, "date"))}};
                // posterURL is set only when the record has one.
                if (auto poster = artwork->posterURL()) row["posterURL"] = *poster;
                rows->push_back(std::move(row));
            }
        },
        [rows, completionBlock = std::move(completionBlock)](bool, std::optional<NSError>) {
            // The completion gets the rows whatever the save reports; its flag and error are
            // ignored.
            if (completionBlock) completionBlock(*rows);
        });
}
