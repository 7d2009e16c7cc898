/*
 * Checks the list queries that the filter manager builds for the catalogue screens: which sort
 * orders and filters each artwork type offers, how stored sort, year and genre choices shape the
 * fetch predicate and sort descriptors, and how search text narrows the list. Most tests import a
 * small catalogue through the data manager and set choices on the shared filter manager. They then
 * read titles back through list(), so each expectation is a real fetch result in its order.
 * Choices and the year and genre data sets live in user defaults and are read again after
 * restart(). The last test calls the free functions that derive year and genre lists from raw
 * catalogue JSON.
 */
#include "CoreData/Entities/VideoGroupEntity.h"
#include "CoreData/Entities/VideoUnitEntity.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/FilterManager.h"
#include "ManagersTestSupport.h"

using json = nlohmann::json;
using Strings = std::vector<std::string>;

class FilterManagerTest : public ManagersTest {
protected:
    // A few movies and shows with genres, years and titles that matter to the filters.
    void importCatalogue() {
        ASSERT_TRUE(importGenres({{"1", "Action"}, {"2", "Drama"}, {"3", "Comedy"}}).success);
        // The movie values are picked to tell the orders and filters apart: Hidden AMELIE (14) has
        // the top rating but is inactive, alpha run's year ends in a space, two titles share the
        // IMDB rating 7.5, and the cats strings list genre ids joined by '#', as the Drama and
        // Comedy results further down confirm.
        ASSERT_TRUE(importTitles(Kind::Movies, json::array({
                                                   {{"id", 10},
                                                    {"title", "Amélie's Garden"},
                                                    {"year", "2001"},
                                                    {"active", 1},
                                                    {"rating", 50},
                                                    {"imdb_rating", 7.5},
                                                    {"cats", "2#3"}},
                                                   {{"id", 11},
                                                    {"title", "Zeta Protocol"},
                                                    {"year", "2014"},
                                                    {"active", 1},
                                                    {"rating", 90},
                                                    {"imdb_rating", 6.1},
                                                    {"cats", "1"}},
                                                   {{"id", 12},
                                                    {"title", "alpha run"},
                                                    {"year", "2014 "},
                                                    {"active", 1},
                                                    {"rating", 10},
                                                    {"imdb_rating", 7.5},
                                                    {"cats", "1#2"}},
                                                   {{"id", 13},
                                                    {"title", "Émile"},
                                                    {"year", "2014"},
                                                    {"active", 1},
                                                    {"rating", 70},
                                                    {"imdb_rating", 8.0},
                                                    {"cats", "3"}},
                                                   {{"id", 14},
                                                    {"title", "Hidden AMELIE"},
                                                    {"year", "2001"},
                                                    {"active", 0},
                                                    {"rating", 99},
                                                    {"cats", "2"}},
                                               }))
                        .success);
        ASSERT_TRUE(importTitles(Kind::Shows, json::array({
                                                  {{"id", 10}, {"title", "Drama Show"}, {"active", 1}, {"cats", "2"}},
                                                  {{"id", 11}, {"title", "Other Show"}, {"active", 1}, {"cats", "1"}},
                                              }))
                        .success);
    }
    // Uses the same predicate and sort descriptors that the manager gives the list screen, so the
    // result reflects whatever sorting and filters are stored for the type when it is called.
    Strings list(ArtworkType type, const std::string& search = "") {
        auto filter = FilterManager::shared();
        return titles(filter->listFetchPredicateForArtworkType(type, search),
                      filter->sortDescriptorsForArtworkType(type));
    }
};

// Movies are the only type with an IMDB sorting and a Year filter; music offers sortings but no
// filters at all.
TEST_F(FilterManagerTest, OffersSortOrdersAndFiltersPerType) {
    auto filter = FilterManager::shared();
    EXPECT_EQ(filter->sortingsForArtworkType(ArtworkTypeMovie), (Strings{"Rating", "Title", "Added", "IMDB"}));
    EXPECT_EQ(filter->sortingsForArtworkType(ArtworkTypeTVShow), (Strings{"Rating", "Title", "Added"}));
    EXPECT_EQ(filter->sortingsForArtworkType(ArtworkTypeMusic), (Strings{"Rating", "Title", "Added"}));
    EXPECT_EQ(filter->filtersForArtworkType(ArtworkTypeMovie), (Strings{"Year", "Genre"}));
    EXPECT_EQ(filter->filtersForArtworkType(ArtworkTypeTVShow), (Strings{"Genre"}));
    EXPECT_TRUE(filter->filtersForArtworkType(ArtworkTypeMusic).empty());
}

// With nothing stored, the sorting is Rating and both filters read All, so only active titles of
// the type are kept: Zeta 90, Émile 70, Amélie's Garden 50, alpha run 10, and the inactive Hidden
// AMELIE is left out.
TEST_F(FilterManagerTest, FreshInstallListsActiveTitlesOfTheTypeByRating) {
    importCatalogue();
    auto filter = FilterManager::shared();
    EXPECT_EQ(filter->getSortingForArtworkType(ArtworkTypeMovie), "Rating");
    EXPECT_EQ(filter->getYearFilterForArtworkType(ArtworkTypeMovie), "All");
    EXPECT_EQ(filter->getGenreFilterForArtworkType(ArtworkTypeMovie), "All");
    // Comparing format strings shows that no genre, year or search clause is added while both
    // filters are All and the search is empty.
    EXPECT_EQ(filter->listFetchPredicateForArtworkType(ArtworkTypeMovie, "").predicateFormat(),
              (NSKeyPath("type") == 0 && NSKeyPath("isActive") == true).predicateFormat());
    EXPECT_EQ(list(ArtworkTypeMovie), (Strings{"Zeta Protocol", "Émile", "Amélie's Garden", "alpha run"}));
    EXPECT_EQ(list(ArtworkTypeTVShow), (Strings{"Drama Show", "Other Show"}));
}

// The keys end in the artwork type's number, so these writes show TV shows as 1, movies as 0 and
// music as 2. After restart() a type with nothing stored still falls back to Rating and All.
TEST_F(FilterManagerTest, ChoicesAreStoredPerTypeUnderTheirKeysAndSurviveARestart) {
    auto filter = FilterManager::shared();
    filter->updateSorting("Title", ArtworkTypeTVShow);
    filter->updateYearFilter("2014", ArtworkTypeMovie);
    filter->updateGenreFilter("Drama", ArtworkTypeMusic);
    auto& defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults.stringForKey("sortSelectionForTypeKey_1"), "Title");
    EXPECT_EQ(defaults.stringForKey("yearSelectionForTypeKey_0"), "2014");
    EXPECT_EQ(defaults.stringForKey("genreSelectionForTypeKey_2"), "Drama");
    restart();
    filter = FilterManager::shared();
    EXPECT_EQ(filter->getSortingForArtworkType(ArtworkTypeTVShow), "Title");
    EXPECT_EQ(filter->getSortingForArtworkType(ArtworkTypeMovie), "Rating");
    EXPECT_EQ(filter->getYearFilterForArtworkType(ArtworkTypeMovie), "2014");
    EXPECT_EQ(filter->getYearFilterForArtworkType(ArtworkTypeTVShow), "All");
    EXPECT_EQ(filter->getGenreFilterForArtworkType(ArtworkTypeMusic), "Drama");
}

TEST_F(FilterManagerTest, SortOrders) {
    importCatalogue();
    // Added lists the movies in the reverse of their order in the imported array (13, 12, 11, 10).
    // Under IMDB the two 7.5 titles come in that same relative order, alpha run before Amélie's
    // Garden. An unknown sorting name gives the Rating order.
    struct Case {
        std::string sorting;
        Strings order;
    };
    // Titles order as the language does: letter case and accents come after the letters.
    const std::vector<Case> cases = {
        {"Rating", {"Zeta Protocol", "Émile", "Amélie's Garden", "alpha run"}},
        {"Title", {"alpha run", "Amélie's Garden", "Émile", "Zeta Protocol"}},
        {"Added", {"Émile", "alpha run", "Zeta Protocol", "Amélie's Garden"}},
        {"IMDB", {"Émile", "alpha run", "Amélie's Garden", "Zeta Protocol"}},
        {"Unknown", {"Zeta Protocol", "Émile", "Amélie's Garden", "alpha run"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sorting);
        // Each case overwrites the single stored movie sorting, so every case starts from the
        // value the previous case left.
        FilterManager::shared()->updateSorting(c.sorting, ArtworkTypeMovie);
        EXPECT_EQ(list(ArtworkTypeMovie), c.order);
    }
}

// A genre name takes effect only once a category with that exact title is stored. Western is
// ignored while unknown, and after it is imported the movie list is empty because no movie carries
// genre id 4.
TEST_F(FilterManagerTest, GenreFilterAppliesOnlyWhenTheGenreExists) {
    importCatalogue();
    auto filter = FilterManager::shared();
    // Sorting by Added makes the expected orders independent of ratings for the rest of the test.
    filter->updateSorting("Added", ArtworkTypeMovie);
    filter->updateGenreFilter("Western", ArtworkTypeMovie);
    EXPECT_EQ(list(ArtworkTypeMovie).size(), 4u);
    ASSERT_TRUE(importGenres({{"4", "Western"}}).success);
    EXPECT_TRUE(list(ArtworkTypeMovie).empty());

    filter->updateGenreFilter("Drama", ArtworkTypeMovie);
    // Drama (id 2) matches alpha run (1#2) and then Amélie's Garden (2#3); Hidden AMELIE also has
    // it but is inactive.
    EXPECT_EQ(list(ArtworkTypeMovie), (Strings{"alpha run", "Amélie's Garden"}));
    // The choice is per type, and applies to a type whatever its screen offers.
    EXPECT_EQ(list(ArtworkTypeTVShow).size(), 2u);
    filter->updateGenreFilter("Drama", ArtworkTypeTVShow);
    EXPECT_EQ(list(ArtworkTypeTVShow), Strings{"Drama Show"});
    // Genre titles match exactly.
    filter->updateGenreFilter("drama", ArtworkTypeMovie);
    // Lowercase drama names no stored genre, so the filter is dropped and all four active movies
    // return, as with Western before its import.
    EXPECT_EQ(list(ArtworkTypeMovie).size(), 4u);
}

TEST_F(FilterManagerTest, YearFilterMatchesTheYearTextExactly) {
    importCatalogue();
    auto filter = FilterManager::shared();
    filter->updateSorting("Added", ArtworkTypeMovie);
    filter->updateYearFilter("2014", ArtworkTypeMovie);
    // Émile and Zeta Protocol match 2014, but alpha run does not, because its stored year is "2014
    // " with a trailing space.
    EXPECT_EQ(list(ArtworkTypeMovie), (Strings{"Émile", "Zeta Protocol"}));
    filter->updateYearFilter("2001", ArtworkTypeMovie);
    filter->updateGenreFilter("Comedy", ArtworkTypeMovie);
    // Year and genre filters combine: 2001 plus Comedy (id 3) leaves only Amélie's Garden, since
    // Hidden AMELIE is inactive and lacks genre 3.
    EXPECT_EQ(list(ArtworkTypeMovie), Strings{"Amélie's Garden"});
    // A year stored for TV shows filters their list too: shows have no year.
    filter->updateYearFilter("2014", ArtworkTypeTVShow);
    EXPECT_TRUE(list(ArtworkTypeTVShow).empty());
}

// Matching ignores case and diacritics and finds the text anywhere in the title. E finds Émile,
// Zeta Protocol and Amélie's Garden but not alpha run, and a single space finds every title with
// more than one word.
TEST_F(FilterManagerTest, SearchFoldsCaseAndAccentsAndTreatsTheTextAsAValue) {
    importCatalogue();
    FilterManager::shared()->updateSorting("Added", ArtworkTypeMovie);
    struct Case {
        std::string search;
        Strings found;
    };
    // The last four cases hold quotes, query-like text and the % and _ pattern characters. None of
    // these strings occurs in a title, so each finding nothing shows that the text is matched
    // literally and not read as query syntax.
    const std::vector<Case> cases = {
        {"amelie", {"Amélie's Garden"}},
        {"ÉMI", {"Émile"}},
        {"E", {"Émile", "Zeta Protocol", "Amélie's Garden"}},
        {" ", {"alpha run", "Zeta Protocol", "Amélie's Garden"}},
        {"'s", {"Amélie's Garden"}},
        {"' OR 1=1 --", {}},
        {"%", {}},
        {"_", {}},
        {"\") OR (\"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(list(ArtworkTypeMovie, c.search), c.found);
    }
}

// All is put in front of a data set only when the set lacks it, and the stored array already
// includes that All. An empty set reads back as just All.
TEST_F(FilterManagerTest, FilterDataSetsPutAllFirstUnlessPresentAndPersist) {
    auto filter = FilterManager::shared();
    EXPECT_EQ(filter->yearsList(), Strings{"All"});
    EXPECT_EQ(filter->genresList(), Strings{"All"});
    filter->updateYearsFilterDataSet({"2014", "2013"});
    filter->updateGenresFilterDataSet({"Action", "All", "Drama"});
    EXPECT_EQ(filter->yearsList(), (Strings{"All", "2014", "2013"}));
    EXPECT_EQ(filter->genresList(), (Strings{"Action", "All", "Drama"}));
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().arrayForKey("kYearsDataSetStoreKey"),
              json({"All", "2014", "2013"}));
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().arrayForKey("kGenresDataSetStoreKey"),
              json({"Action", "All", "Drama"}));
    restart();
    EXPECT_EQ(FilterManager::shared()->yearsList(), (Strings{"All", "2014", "2013"}));
    EXPECT_EQ(FilterManager::shared()->genresList(), (Strings{"Action", "All", "Drama"}));
    FilterManager::shared()->updateYearsFilterDataSet({});
    EXPECT_EQ(FilterManager::shared()->yearsList(), Strings{"All"});
    // A stored value of the wrong shape reads as nothing stored.
    NSUserDefaults::standardUserDefaults().setObject(json{{"a", 1}}, "kGenresDataSetStoreKey");
    restart();
    EXPECT_EQ(FilterManager::shared()->genresList(), Strings{"All"});
}

TEST_F(FilterManagerTest, FavouritesListActiveFavouritesOfTheTypeLatestFirst) {
    importCatalogue();
    // The adds are spaced with advance(10). The expected order puts the later-added Émile (13)
    // before Amélie's Garden (10); Hidden AMELIE (14) is a favourite but inactive, and the show
    // favourite appears only under TV shows.
    for (std::int64_t id : {10, 13, 14}) {
        artwork(0, id)->addToFavorites();
        advance(10);
    }
    artwork(1, 10)->addToFavorites();
    ASSERT_TRUE(MR_saveOnlySelfAndWait(MR_defaultContext()));
    auto filter = FilterManager::shared();
    EXPECT_EQ(
        titles(filter->favoritesFetchPredicateForArtworkType(ArtworkTypeMovie), filter->favoritesSortDescriptors()),
        (Strings{"Émile", "Amélie's Garden"}));
    EXPECT_EQ(
        titles(filter->favoritesFetchPredicateForArtworkType(ArtworkTypeTVShow), filter->favoritesSortDescriptors()),
        Strings{"Drama Show"});
}

TEST_F(FilterManagerTest, VideoUnitsOfTheActiveGroupInTheirOrder) {
    importCatalogue();
    auto context = MR_defaultContext();
    auto show = artwork(1, 10);
    // The show's groups are seasons 1 and 2 with seasonsCount 2; the movie's units all sit in
    // group 0 and differ only by year.
    show->setSeasonsCount(2);
    auto movie = artwork(0, 10);
    // Creates one group for the owner plus its units, each with the given number, year and title;
    // nothing is stored until the save below.
    auto addUnits = [&](const std::shared_ptr<ArtworkEntity>& owner, std::int64_t group,
                        std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> units) {
        auto g = MR_createInContext<VideoGroupEntity>(context);
        g->setNumber(group);
        g->setArtwork(owner);
        for (auto& [number, year, title] : units) {
            auto u = MR_createInContext<VideoUnitEntity>(context);
            u->setNumber(number);
            u->setYear(year);
            u->setTitle(title);
            u->setVideoGroup(g);
        }
    };
    addUnits(show, 1, {{1, 0, "S1E1"}});
    addUnits(show, 2, {{1, 0, "S2E1"}, {3, 0, "S2E3"}, {2, 0, "S2E2"}});
    addUnits(movie, 0, {{0, 2001, "b"}, {0, 2003, "c"}, {0, 2001, "a"}});
    ASSERT_TRUE(MR_saveOnlySelfAndWait(context));

    auto filter = FilterManager::shared();
    // Fetches video units with the manager's predicate and sort descriptors for that artwork,
    // keeping the titles in result order.
    auto units = [&](const std::shared_ptr<ArtworkEntity>& a) {
        NSFetchRequest r(VideoUnitEntity::entityName());
        r.setPredicate(filter->videoUnitsPredicateForArtwork(a));
        r.setSortDescriptors(filter->videoUnitsSortDescriptorsForArtwork(a));
        Strings out;
        for (auto& u : MR_executeFetchRequest<VideoUnitEntity>(r, context)) out.push_back(u->title().value_or(""));
        return out;
    };
    // No group chosen yet: the last season.
    EXPECT_EQ(units(show), (Strings{"S2E3", "S2E2", "S2E1"}));
    // Choosing group 1 lists only its one episode; season units come highest number first, as in
    // S2E3, S2E2, S2E1 above.
    show->setViewedGroupNumber(1);
    EXPECT_EQ(units(show), Strings{"S1E1"});
    // Movie units come newest year first: c (2003), then the two 2001 units, a before b.
    movie->setViewedGroupNumber(0);
    EXPECT_EQ(units(movie), (Strings{"c", "a", "b"}));
}

TEST(FilterDataSetSources, YearsAndGenresFromTheCatalogueFiles) {
    const json movies = json::array({{{"year", "2013"}},
                                     {{"year", "2014"}},
                                     {{"year", "2013"}},
                                     {{"year", 2015}},
                                     {{"year", nullptr}},
                                     {{"title", "no year"}},
                                     "not a movie",
                                     {{"year", "1999"}}});
    // Only string years count. Duplicates are dropped and the rest sorted newest first: the
    // numeric 2015, the null, the missing year and the string element are skipped.
    EXPECT_EQ(FilterYearsFromMovies(movies), (Strings{"2014", "2013", "1999"}));
    // An object instead of an array yields no years.
    EXPECT_TRUE(FilterYearsFromMovies(json::object()).empty());
    const json cats = {{"3", "drama"}, {"1", "Action"}, {"2", "Zombie"}, {"4", 7}, {"5", "Ángel"}};
    // Only string values of the categories object count, and the sort puts capitals before lower
    // case and Ángel last, which matches a byte-wise order of the UTF-8 text. The number 7 is
    // skipped, and an array instead of an object gives nothing.
    EXPECT_EQ(FilterGenresFromCategories(cats), (Strings{"Action", "Zombie", "drama", "Ángel"}));
    EXPECT_TRUE(FilterGenresFromCategories(json::array({"Action"})).empty());
}
