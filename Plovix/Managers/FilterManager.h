#pragma once
// What the catalogue lists show and in which order: sort orders, year and
// genre filters and search, the user's stored choices per title type, and
// the value lists of the two filters.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "CoreData/NSPredicate.h"
#include "CoreData/NSSortDescriptor.h"
#include "Models/ArtworkType.h"

class ArtworkEntity;

inline constexpr std::string_view kArtworkSortByRating = "Rating";
inline constexpr std::string_view kArtworkSortByAZ = "Title";
inline constexpr std::string_view kArtworkSortByAddedDate = "Added";
inline constexpr std::string_view kArtworkSortByIMDB = "IMDB";
inline constexpr std::string_view kArtworkFilterYear = "Year";
inline constexpr std::string_view kArtworkFilterGenre = "Genre";
inline constexpr std::string_view kArtworkFilterAll = "All";

// Filled with the type number.
inline constexpr std::string_view kSortSelectionForTypeKey = "sortSelectionForTypeKey_%@";
inline constexpr std::string_view kYearSelectionForTypeKey = "yearSelectionForTypeKey_%@";
inline constexpr std::string_view kGenreSelectionForTypeKey = "genreSelectionForTypeKey_%@";
inline constexpr std::string_view kYearsDataSetStoreKey = "kYearsDataSetStoreKey";
inline constexpr std::string_view kGenresDataSetStoreKey = "kGenresDataSetStoreKey";

// The value lists as the seed and the catalogue update build them: the
// distinct "year" texts of a movie list, newest first, and the genre names of
// a genre object, in plain text order. Values of other types are left out.
std::vector<std::string> FilterYearsFromMovies(const nlohmann::json& movies);
// The same years from a movie list read one entry at a time.
class FilterYearsCollector {
public:
    void add(const nlohmann::json& movie);
    std::vector<std::string> years() const { return {_years.begin(), _years.end()}; }

private:
    std::set<std::string, std::greater<>> _years;
};
std::vector<std::string> FilterGenresFromCategories(const nlohmann::json& categories);

class FilterManager : public std::enable_shared_from_this<FilterManager> {
public:
    static std::shared_ptr<FilterManager> shared();
    FilterManager();

    std::vector<std::string> sortingsForArtworkType(ArtworkType type) const;
    std::vector<std::string> filtersForArtworkType(ArtworkType type) const;

    // type, active, the stored genre and year, and the search text. Every
    // text is a value of the predicate; search folds case and accents.
    NSPredicate listFetchPredicateForArtworkType(ArtworkType type, const std::string& searchText) const;
    // Titles order as the current locale's language does ("alpha" before "Zeta").
    std::vector<NSSortDescriptor> sortDescriptorsForArtworkType(ArtworkType type) const;
    NSPredicate videoUnitsPredicateForArtwork(const std::shared_ptr<ArtworkEntity>& artwork) const;
    std::vector<NSSortDescriptor> videoUnitsSortDescriptorsForArtwork(
        const std::shared_ptr<ArtworkEntity>& artwork) const;
    NSPredicate favoritesFetchPredicateForArtworkType(ArtworkType type) const;
    std::vector<NSSortDescriptor> favoritesSortDescriptors() const;

    std::string getSortingForArtworkType(ArtworkType type) const;
    std::string getYearFilterForArtworkType(ArtworkType type) const;
    std::string getGenreFilterForArtworkType(ArtworkType type) const;
    void updateSorting(const std::string& sorting, ArtworkType type);
    void updateYearFilter(const std::string& year, ArtworkType type);
    void updateGenreFilter(const std::string& genre, ArtworkType type);

    // Replace the lists; "All" goes first unless the list already holds it.
    void updateYearsFilterDataSet(const std::vector<std::string>& years);
    void updateGenresFilterDataSet(const std::vector<std::string>& genres);
    std::vector<std::string>& yearsList() { return _yearsList; }
    std::vector<std::string>& genresList() { return _genresList; }

    // "sortSelectionForTypeKey_1" and the like.
    static std::string keyForType(std::string_view format, ArtworkType type);

private:
    std::vector<std::string> _yearsList;
    std::vector<std::string> _genresList;
};
