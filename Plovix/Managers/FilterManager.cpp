/*
 * Builds the catalogue's fetch predicates and sort descriptors from the user's stored choices, and
 * keeps those choices and the two filter value lists in user defaults. Every choice is stored
 * under a key that keyForType fills with the type number, so sorting, year and genre are kept
 * separately for each title type. The predicate and sort builders read the stored choices again on
 * each call, so an update applies from the next fetch on. The year and genre lists are read once
 * at construction and rewritten, in memory and in defaults together, on each update.
 */
#include "FilterManager.h"

#include <algorithm>
#include <functional>
#include <set>

#include "CoreData/Categories/NSManagedObject+FetchRequest.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/Entities/CategoryEntity.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/Singleton.h"

namespace {

// Keeps only the string entries of the stored array; a missing array, or one with no strings,
// yields just {"All"}, so a loaded list is never empty.
std::vector<std::string> storedList(std::string_view key) {
    std::vector<std::string> list;
    if (auto stored = NSUserDefaults::standardUserDefaults().arrayForKey(key)) {
        for (const auto& v : *stored)
            if (v.is_string()) list.push_back(v.get<std::string>());
    }
    if (list.empty()) list.emplace_back(kArtworkFilterAll);
    return list;
}

// "All" is put in front only when absent: ["2021","2019"] is stored as ["All","2021","2019"],
// while ["2019","All"] stays as it is.
void storeList(std::vector<std::string>& list, const std::vector<std::string>& values, std::string_view key) {
    list = values;
    if (std::find(list.begin(), list.end(), kArtworkFilterAll) == list.end())
        list.insert(list.begin(), std::string(kArtworkFilterAll));
    NSUserDefaults::standardUserDefaults().setObject(nlohmann::json(list), key);
}

// With nothing stored under the type's key the fallback applies; type 0 with no sorting chosen yet
// reads "Rating".
std::string storedChoice(std::string_view format, ArtworkType type, std::string_view fallback) {
    auto value = NSUserDefaults::standardUserDefaults().stringForKey(FilterManager::keyForType(format, type));
    return value ? *value : std::string(fallback);
}

}  // namespace

// Input that is not an array gives an empty list.
std::vector<std::string> FilterYearsFromMovies(const nlohmann::json& movies) {
    FilterYearsCollector years;
    if (movies.is_array())
        for (const auto& movie : movies) years.add(movie);
    return years.years();
}

// Entries that are not objects, and years that are not text, are skipped; the descending set drops
// repeats and orders by text, so "2021" comes before "2019".
void FilterYearsCollector::add(const nlohmann::json& movie) {
    if (!movie.is_object()) return;
    auto it = movie.find("year");
    if (it != movie.end() && it->is_string()) _years.insert(it->get<std::string>());
}

// The object's keys are ignored. Names keep their repeats and sort by byte order, so "Zeta"
// precedes "alpha", unlike the localized title order.
std::vector<std::string> FilterGenresFromCategories(const nlohmann::json& categories) {
    std::vector<std::string> genres;
    if (categories.is_object()) {
        for (const auto& [id, name] : categories.items())
            if (name.is_string()) genres.push_back(name.get<std::string>());
    }
    std::sort(genres.begin(), genres.end());
    return genres;
}

std::shared_ptr<FilterManager> FilterManager::shared() { return SharedInstance<FilterManager>::get(); }

FilterManager::FilterManager()
    : _yearsList(storedList(kYearsDataSetStoreKey)), _genresList(storedList(kGenresDataSetStoreKey)) {}

// Only the first "%@" is replaced, and a format without one comes back unchanged:
// (kSortSelectionForTypeKey, 1) gives "sortSelectionForTypeKey_1".
std::string FilterManager::keyForType(std::string_view format, ArtworkType type) {
    std::string key(format);
    if (auto at = key.find("%@"); at != std::string::npos) key.replace(at, 2, std::to_string(type));
    return key;
}

std::vector<std::string> FilterManager::sortingsForArtworkType(ArtworkType type) const {
    // Only type 0 offers the IMDB order.
    if (type == 0)
        return {std::string(kArtworkSortByRating), std::string(kArtworkSortByAZ), std::string(kArtworkSortByAddedDate),
                std::string(kArtworkSortByIMDB)};
    return {std::string(kArtworkSortByRating), std::string(kArtworkSortByAZ), std::string(kArtworkSortByAddedDate)};
}

std::vector<std::string> FilterManager::filtersForArtworkType(ArtworkType type) const {
    // Types other than 0 and 1 have no filters.
    if (type == 0) return {std::string(kArtworkFilterYear), std::string(kArtworkFilterGenre)};
    if (type == 1) return {std::string(kArtworkFilterGenre)};
    return {};
}

NSPredicate FilterManager::listFetchPredicateForArtworkType(ArtworkType type, const std::string& searchText) const {
    std::vector<NSPredicate> parts{NSKeyPath("type") == type && NSKeyPath("isActive") == true};

    const auto genre = getGenreFilterForArtworkType(type);
    // "All" adds no clause.
    if (genre != kArtworkFilterAll) {
        // A stored genre that no longer exists filters nothing.
        if (auto category = fetchOneObjectWithPredicate<CategoryEntity>(NSKeyPath("title") == genre)) {
            parts.push_back(NSAnyKeyPath("categories.title") == category->title());
        }
    }
    const auto year = getYearFilterForArtworkType(type);
    // The year is matched as the stored text.
    if (year != kArtworkFilterAll) parts.push_back(NSKeyPath("year") == year);
    if (!searchText.empty()) {
        parts.push_back(NSKeyPath("title").contains(
            searchText, NSCaseInsensitivePredicateOption | NSDiacriticInsensitivePredicateOption));
    }
    return NSPredicate::andPredicateWithSubpredicates(parts);
}

std::vector<NSSortDescriptor> FilterManager::sortDescriptorsForArtworkType(ArtworkType type) const {
    const auto sorting = getSortingForArtworkType(type);
    // Titles in the order of the user's language, not of code points.
    const NSSortDescriptor byTitle("title", true, NSSortCollation::Localized);
    if (sorting == kArtworkSortByAZ) return {byTitle};
    // Equal IMDB ratings fall back to title order.
    if (sorting == kArtworkSortByIMDB) return {NSSortDescriptor("imdbRating", false), byTitle};
    // "Added" sorts by remoteId, highest first.
    if (sorting == kArtworkSortByAddedDate) return {NSSortDescriptor("remoteId", false)};
    // "Rating", and any name the screens never store.
    return {NSSortDescriptor("rating", false)};
}

NSPredicate FilterManager::videoUnitsPredicateForArtwork(const std::shared_ptr<ArtworkEntity>& artwork) const {
    // A missing artwork matches no unit rather than every unit.
    if (!artwork) return NSPredicate::predicateWithValue(false);
    // Only the units of the artwork's active group number are listed.
    return NSKeyPath("videoGroup.artwork") == artwork && NSKeyPath("videoGroup.number") == artwork->activeGroupNumber();
}

std::vector<NSSortDescriptor> FilterManager::videoUnitsSortDescriptorsForArtwork(
    const std::shared_ptr<ArtworkEntity>& artwork) const {
    // Type 1 orders its units by number, highest first; any other type, or no artwork, orders by
    // year, newest first, then by title.
    if (artwork && artwork->type() == 1) return {NSSortDescriptor("number", false)};
    return {NSSortDescriptor("year", false), NSSortDescriptor("title", true)};
}

NSPredicate FilterManager::favoritesFetchPredicateForArtworkType(ArtworkType type) const {
    return NSKeyPath("type") == type && NSKeyPath("isActive") == true && NSKeyPath("inFavorites") == true;
}

std::vector<NSSortDescriptor> FilterManager::favoritesSortDescriptors() const {
    return {NSSortDescriptor("addedToFavoriteDate", false)};
}

// A sorting name that sortDescriptorsForArtworkType does not know is treated as "Rating".
std::string FilterManager::getSortingForArtworkType(ArtworkType type) const {
    return storedChoice(kSortSelectionForTypeKey, type, kArtworkSortByRating);
}

std::string FilterManager::getYearFilterForArtworkType(ArtworkType type) const {
    return storedChoice(kYearSelectionForTypeKey, type, kArtworkFilterAll);
}

std::string FilterManager::getGenreFilterForArtworkType(ArtworkType type) const {
    return storedChoice(kGenreSelectionForTypeKey, type, kArtworkFilterAll);
}

void FilterManager::updateSorting(const std::string& sorting, ArtworkType type) {
    NSUserDefaults::standardUserDefaults().setString(sorting, keyForType(kSortSelectionForTypeKey, type));
}

void FilterManager::updateYearFilter(const std::string& year, ArtworkType type) {
    NSUserDefaults::standardUserDefaults().setString(year, keyForType(kYearSelectionForTypeKey, type));
}

void FilterManager::updateGenreFilter(const std::string& genre, ArtworkType type) {
    NSUserDefaults::standardUserDefaults().setString(genre, keyForType(kGenreSelectionForTypeKey, type));
}

void FilterManager::updateYearsFilterDataSet(const std::vector<std::string>& years) {
    storeList(_yearsList, years, kYearsDataSetStoreKey);
}

void FilterManager::updateGenresFilterDataSet(const std::vector<std::string>& genres) {
    storeList(_genresList, genres, kGenresDataSetStoreKey);
}
