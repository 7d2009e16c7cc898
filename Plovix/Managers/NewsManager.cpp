#include "NewsManager.h"

#include <algorithm>
#include <string>

#include "CoreData/Categories/NSManagedObject+FetchRequest.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "Foundation/Lenient.h"
#include "Foundation/NSFormatters.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/Singleton.h"

namespace {

std::string_view listKey(ArtworkType type) {
    return type == ArtworkTypeMovie ? kMovieUpdatesStorageKey : kShowUpdatesStorageKey;
}
std::string_view counterKey(ArtworkType type) {
    return type == ArtworkTypeMovie ? kMovieUpdatesBadgeCounterStorageKey : kShowUpdatesBadgeCounterStorageKey;
}
bool isNewsType(ArtworkType type) { return type == ArtworkTypeMovie || type == ArtworkTypeTVShow; }

std::optional<nlohmann::json> arrayOrNothing(const std::optional<nlohmann::json>& list) {
    if (list && list->is_array()) return *list;
    return std::nullopt;
}

bool hasEntries(const std::optional<nlohmann::json>& list) { return list && list->is_array() && !list->empty(); }

// Entries of `fresh` that `stored` does not hold; every entry when nothing is stored.
std::int64_t countNew(const std::optional<nlohmann::json>& fresh, const nlohmann::json& stored) {
    if (!hasEntries(fresh)) return 0;
    if (stored.empty()) return static_cast<std::int64_t>(fresh->size());
    return std::count_if(fresh->begin(), fresh->end(), [&](const nlohmann::json& entry) {
        return std::find(stored.begin(), stored.end(), entry) == stored.end();
    });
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
        _printer.setDateStyle(NSDateFormatterStyle::Medium);
        _printer.setTimeStyle(NSDateFormatterStyle::None);
    }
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

std::string NewsManager::displayDate(const nlohmann::json& date) { return NewsDateFormatter().displayDate(date); }

void NewsManager::updateMoviesUpdates(const std::optional<nlohmann::json>& movieUpdates,
                                      const std::optional<nlohmann::json>& showUpdates) {
    _movieUpdates = arrayOrNothing(movieUpdates);
    _showUpdates = arrayOrNothing(showUpdates);
    // Compared with the lists stored before this hand-over.
    calculateBadgeCounter();
    if (hasEntries(_movieUpdates)) saveUpdates(*_movieUpdates, ArtworkTypeMovie);
    if (hasEntries(_showUpdates)) saveUpdates(*_showUpdates, ArtworkTypeTVShow);
    notifyAboutUpdatesBadgeValueChanged();
    notifyAboutUpdatesChanges();
}

void NewsManager::calculateBadgeCounter() {
    std::int64_t total = storedMoviesBadgeCounter() + storedTVShowsBadgeCounter();
    std::int64_t movies = storedMoviesBadgeCounter();
    std::int64_t shows = storedTVShowsBadgeCounter();

    const std::int64_t newMovies = countNew(_movieUpdates, restoreUpdatesForArtworkType(ArtworkTypeMovie));
    const std::int64_t newShows = countNew(_showUpdates, restoreUpdatesForArtworkType(ArtworkTypeTVShow));
    const std::int64_t newTotal = newMovies + newShows;

    // A recount replaces a counter with its new entries; none leaves it.
    if (newTotal > 0) total = newTotal;
    if (newMovies > 0) movies = newMovies;
    if (newShows > 0) shows = newShows;

    saveUpdatesBadgeCounter(total);
    saveBadgeCounter(movies, ArtworkTypeMovie);
    saveBadgeCounter(shows, ArtworkTypeTVShow);
}

void NewsManager::resetUpdatesBadgeForArtworkType(ArtworkType type) { saveBadgeCounter(0, type); }

std::int64_t NewsManager::storedMoviesBadgeCounter() const {
    return NSUserDefaults::standardUserDefaults().integerForKey(kMovieUpdatesBadgeCounterStorageKey);
}

std::int64_t NewsManager::storedTVShowsBadgeCounter() const {
    return NSUserDefaults::standardUserDefaults().integerForKey(kShowUpdatesBadgeCounterStorageKey);
}

std::int64_t NewsManager::storedUpdatesBadgeCounter() const {
    return storedMoviesBadgeCounter() + storedTVShowsBadgeCounter();
}

void NewsManager::saveUpdates(const nlohmann::json& updates, ArtworkType type) {
    if (!isNewsType(type) || !updates.is_array() || updates.empty()) return;
    NSUserDefaults::standardUserDefaults().setData(NSKeyedArchiver::archivedDataWithRootObject(updates), listKey(type));
}

nlohmann::json NewsManager::restoreUpdatesForArtworkType(ArtworkType type) const {
    if (!isNewsType(type)) return nlohmann::json::array();
    auto data = NSUserDefaults::standardUserDefaults().dataForKey(listKey(type));
    if (!data || data->empty()) return nlohmann::json::array();
    auto list = NSKeyedUnarchiver::unarchiveObjectWithData(*data);
    return list && list->is_array() ? std::move(*list) : nlohmann::json::array();
}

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

void NewsManager::updatesDataSourceForArtworkType(ArtworkType type, UpdatesBlock completionBlock) {
    auto list = std::make_shared<const nlohmann::json>(restoreUpdatesForArtworkType(type));
    if (list->empty()) {
        if (completionBlock) completionBlock(nlohmann::json::array());
        return;
    }
    auto rows = std::make_shared<nlohmann::json>(nlohmann::json::array());
    MagicalRecord::saveWithBlock(
        [type, list, rows](const std::shared_ptr<NSManagedObjectContext>& localContext) {
            const NewsDateFormatter formatter;
            for (const auto& entry : *list) {
                const auto& id = lenient::member(entry, "id");
                if (id.is_null()) continue;
                const std::int64_t remoteId = lenient::integerValue(id);
                auto artwork = fetchOneObjectWithPredicate<ArtworkEntity>(
                    NSKeyPath("isActive") == true && NSKeyPath("remoteId") == remoteId && NSKeyPath("type") == type,
                    localContext);
                if (!artwork) continue;
                nlohmann::json row = {{"remoteId", artwork->remoteId().value_or(remoteId)},
                                      {"artworkType", artwork->type().value_or(type)},
                                      {"date", formatter.displayDate(lenient::member(entry, "date"))}};
                if (auto poster = artwork->posterURL()) row["posterURL"] = *poster;
                rows->push_back(std::move(row));
            }
        },
        [rows, completionBlock = std::move(completionBlock)](bool, std::optional<NSError>) {
            if (completionBlock) completionBlock(*rows);
        });
}
