/*
 * Tests DataManager's list imports of movies, shows, music and genres from JSON, using the
 * ManagersTest helpers. importTitles and importGenres run one import and return a result holding
 * success, the error and two item counts. artwork, artworks and genreIds read the stored titles
 * back. The cases pin down four areas: lenient field conversion, how reimports merge with stored
 * titles, what empty or malformed input does, and how saves behave. For saves, they cover a store
 * file that cannot grow, saves abandoned at exit and a list saved in parts.
 */
#include <algorithm>
#include <cstdio>
#include <shared_mutex>

#include "CoreData/NSPersistentStoreCoordinator.h"
#include "ManagersTestSupport.h"
#include "StoreFileProbe.h"

using json = nlohmann::json;

namespace {

// Four genres with string keys 1, 3, 7 and 9. They are imported before the title lists so that
// cats pieces have genres to link to.
const json kGenres = {{"1", "Action"}, {"3", "Animation"}, {"7", "Drama"}, {"9", "Fantasy"}};

}  // namespace

class DataManagerTest : public ManagersTest {};

TEST_F(DataManagerTest, MovieImportWritesEveryFieldAndLinksGenres) {
    ASSERT_TRUE(importGenres(kGenres).success);
    // Two movies. In cats "3#7#" the trailing separator's empty piece is ignored, and the unknown
    // member is not stored.
    auto result =
        importTitles(Kind::Movies, json::array({
                                       {{"id", 1004},
                                        {"title", "The Lantern Keeper"},
                                        {"poster", "http://img/p1.jpg"},
                                        {"year", "2014"},
                                        {"active", true},
                                        {"rating", 17},
                                        {"imdb_rating", 8.1},
                                        {"cats", "3#7#"},
                                        {"unknown", "ignored"}},
                                       {{"id", 1005}, {"title", "Copper Tides"}, {"active", 0}, {"cats", "9"}},
                                   }));
    ASSERT_TRUE(result.success);
    EXPECT_FALSE(result.error.has_value());
    EXPECT_EQ(result.items, 2);
    EXPECT_EQ(result.itemsAtCompletion, 2);

    auto lantern = artwork(0, 1004);
    ASSERT_TRUE(lantern);
    EXPECT_EQ(lantern->title(), "The Lantern Keeper");
    EXPECT_EQ(lantern->posterURL(), "http://img/p1.jpg");
    EXPECT_EQ(lantern->year(), "2014");
    EXPECT_EQ(lantern->isActive(), true);
    EXPECT_EQ(lantern->rating(), 17);
    EXPECT_FLOAT_EQ(*lantern->imdbRating(), 8.1f);
    EXPECT_EQ(lantern->type(), 0);
    // A freshly imported title has viewedGroupNumber -1.
    EXPECT_EQ(lantern->viewedGroupNumber(), -1);
    EXPECT_EQ(genreIds(lantern), (std::vector<std::int64_t>{3, 7}));

    // Inactive titles are stored all the same; missing fields read as 0 / empty.
    auto copper = artwork(0, 1005);
    ASSERT_TRUE(copper);
    EXPECT_EQ(copper->isActive(), false);
    // A missing imdb_rating is stored as 0 rather than left empty.
    EXPECT_EQ(copper->imdbRating(), 0.0f);
    EXPECT_EQ(copper->rating(), 0);
    EXPECT_FALSE(copper->year().has_value());
    EXPECT_FALSE(copper->posterURL().has_value());
    EXPECT_EQ(genreIds(copper), std::vector<std::int64_t>{9});
}

TEST_F(DataManagerTest, TVShowAndMusicImportsWriteTheirOwnFields) {
    ASSERT_TRUE(importGenres(kGenres).success);
    // active "YES" reads as true, and seasons "4" reads as 4.
    ASSERT_TRUE(importTitles(Kind::Shows, json::array({{{"id", 7},
                                                        {"title", "Harbour Lights"},
                                                        {"active", "YES"},
                                                        {"seasons", "4"},
                                                        {"zero_season", 1},
                                                        {"cats", "1"}}}))
                    .success);
    ASSERT_TRUE(
        importTitles(
            Kind::Music,
            json::array({{{"id", 7}, {"title", "Velvet Marsh"}, {"active", true}, {"seasons", 9}, {"cats", "1#3"}}}))
            .success);
    auto show = artwork(1, 7);
    auto artist = artwork(2, 7);
    ASSERT_TRUE(show && artist);
    // The same id in two types is two titles.
    EXPECT_EQ(show->title(), "Harbour Lights");
    EXPECT_EQ(show->seasonsCount(), 4);
    EXPECT_EQ(show->hasZeroSeason(), true);
    EXPECT_EQ(show->isActive(), true);
    EXPECT_EQ(genreIds(show), std::vector<std::int64_t>{1});
    EXPECT_EQ(artist->title(), "Velvet Marsh");
    EXPECT_EQ(artist->seasonsCount(), 3);
    // The artist gets no genre links from its cats.
    EXPECT_TRUE(artist->categories().empty());
}

// Each row: the JSON given for a field, and what is stored.
TEST_F(DataManagerTest, FieldConversionsFollowTheLenientRules) {
    // Each case is imported as one title: the item JSON plus the expected rating, imdb rating,
    // active flag and title.
    struct Case {
        const char* name;
        json item;
        std::int64_t rating;
        float imdb;
        bool active;
        std::optional<std::string> title;
    };
    // Worked rows for numbers: 42.9 truncates to 42, and "  -12abc" skips the spaces and reads the
    // signed digits as -12. "6.25 stars" gives 6.25. For active, "yes" and "007" are true, while
    // "no" and "0" are false. An empty title stays "", but a null or numeric title stays unset.
    // Nulls and wrong types read as 0 or false.
    const std::vector<Case> cases = {
        {"numbers", {{"rating", 42.9}, {"imdb_rating", 7}, {"active", 2}, {"title", "T"}}, 42, 7.0f, true, "T"},
        {"texts",
         {{"rating", "  -12abc"}, {"imdb_rating", "6.25 stars"}, {"active", "yes"}, {"title", ""}},
         -12,
         6.25f,
         true,
         ""},
        {"no digits", {{"rating", "abc"}, {"imdb_rating", "x"}, {"active", "no"}}, 0, 0.0f, false, std::nullopt},
        {"zeros", {{"rating", "007"}, {"active", "007"}}, 7, 0.0f, true, std::nullopt},
        {"true text", {{"active", "true"}}, 0, 0.0f, true, std::nullopt},
        {"false text", {{"active", "0"}}, 0, 0.0f, false, std::nullopt},
        {"nulls",
         {{"rating", nullptr}, {"imdb_rating", nullptr}, {"active", nullptr}, {"title", nullptr}},
         0,
         0.0f,
         false,
         std::nullopt},
        {"wrong types",
         {{"rating", json::array({5})}, {"imdb_rating", json::object()}, {"active", json::array()}, {"title", 12}},
         0,
         0.0f,
         false,
         std::nullopt},
    };
    json items = json::array();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        json item = cases[i].item;
        // Ids 100, 101 and so on keep each case in its own title.
        item["id"] = 100 + static_cast<int>(i);
        items.push_back(item);
    }
    ASSERT_TRUE(importTitles(Kind::Movies, items).success);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Names the case in any failure message.
        SCOPED_TRACE(cases[i].name);
        auto a = artwork(0, 100 + static_cast<std::int64_t>(i));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->rating(), cases[i].rating);
        // value_or(-1) would expose an unset imdb rating, since every row expects at least 0.
        EXPECT_FLOAT_EQ(a->imdbRating().value_or(-1), cases[i].imdb);
        EXPECT_EQ(a->isActive(), cases[i].active);
        EXPECT_EQ(a->title(), cases[i].title);
    }
}

TEST_F(DataManagerTest, IdsAreReadAsIntegersFromNumbersAndTexts) {
    // "  15th" reads as 15 after its leading spaces, and 16.7 truncates to 16.
    ASSERT_TRUE(
        importTitles(Kind::Movies, json::array({{{"id", "  15th"}, {"title", "A"}}, {{"id", 16.7}, {"title", "B"}}}))
            .success);
    ASSERT_TRUE(artwork(0, 15));
    ASSERT_TRUE(artwork(0, 16));
    EXPECT_EQ(artwork(0, 15)->title(), "A");
}

TEST_F(DataManagerTest, EmptyTitleListCompletesBeforeReturningWithoutSaving) {
    int saves = 0;
    // An empty array, null, an object and a string all count as no items.
    for (const json& empty : {json::array(), json(nullptr), json::object(), json("text")}) {
        bool called = false, ok = false;
        DataManager::shared()->saveMovies(
            empty, [] { ADD_FAILURE() << "no items"; },
            [&](bool success, std::optional<NSError> error) {
                called = true;
                ok = success && !error;
            });
        EXPECT_TRUE(called) << empty.dump();
        EXPECT_TRUE(ok);
        // Null callbacks are accepted.
        DataManager::shared()->saveTVShows(empty, nullptr, [&](bool, std::optional<NSError>) { ++saves; });
        DataManager::shared()->saveMusic(empty, nullptr, nullptr);
    }
    // saveTVShows gives one completion per input, four in all.
    EXPECT_EQ(saves, 4);
    EXPECT_TRUE(artworks(0).empty());
}

TEST_F(DataManagerTest, EmptyGenreObjectStillSavesAndCompletesLater) {
    bool called = false;
    // The genre completion is asynchronous even when the object is empty, so it has not run yet on
    // return.
    DataManager::shared()->saveCategories(json::object(), [&](bool ok, std::optional<NSError>) { called = ok; });
    EXPECT_FALSE(called);
    EXPECT_TRUE(runUntil([&] { return called; }));
}

TEST_F(DataManagerTest, GenreImportRenamesKeepsMissingAndSkipsUnusableMembers) {
    ASSERT_TRUE(importGenres(kGenres).success);
    // Not an object: nothing changes, the save still reports success.
    EXPECT_TRUE(importGenres(json::array({"Action"})).success);
    EXPECT_EQ(MR_findAllInContext<CategoryEntity>(MR_defaultContext()).size(), 4u);

    ASSERT_TRUE(
        importGenres(
            {{"7", "Drama Classics"}, {"12", "Music"}, {"", "Empty"}, {"abc", "Letters"}, {"13", nullptr}, {"14", 5}})
            .success);
    auto genre = [](std::int64_t id) {
        return fetchOneObjectWithPredicate<CategoryEntity>(NSKeyPath("remoteId") == id, MR_defaultContext());
    };
    EXPECT_EQ(genre(7)->title(), "Drama Classics");
    EXPECT_EQ(genre(1)->title(), "Action");
    EXPECT_EQ(genre(12)->title(), "Music");
    // A name of the wrong type counts as missing: the genre has no title.
    ASSERT_TRUE(genre(13));
    EXPECT_FALSE(genre(13)->title().has_value());
    EXPECT_FALSE(genre(14)->title().has_value());
    // Member names without digits are no genre, not genre 0.
    EXPECT_FALSE(genre(0));
    // The four earlier genres plus 12, 13 and 14.
    EXPECT_EQ(MR_findAllInContext<CategoryEntity>(MR_defaultContext()).size(), 7u);
}

TEST_F(DataManagerTest, EmptyOrNonNumericCatsPiecesNeverReachGenreZero) {
    // Genre 0 exists here, so any stray piece read as 0 would show up as a link.
    ASSERT_TRUE(importGenres({{"0", "Zero"}, {"3", "Animation"}, {"7", "Drama"}}).success);
    // "#abc# #x7" has no piece that starts with digits. " 7b#+3" gives 7 and 3: a leading space or
    // plus sign is accepted and trailing letters are ignored. A number or an array in cats links
    // nothing.
    ASSERT_TRUE(importTitles(Kind::Movies, json::array({
                                               {{"id", 1}, {"cats", "3#7#"}},
                                               {{"id", 2}, {"cats", ""}},
                                               {{"id", 3}, {"cats", "#abc# #x7"}},
                                               {{"id", 4}, {"cats", "0#99"}},
                                               {{"id", 5}, {"cats", " 7b#+3"}},
                                               {{"id", 6}, {"cats", 37}},
                                               {{"id", 7}, {"cats", json::array({3, 7})}},
                                           }))
                    .success);
    EXPECT_EQ(genreIds(artwork(0, 1)), (std::vector<std::int64_t>{3, 7}));
    EXPECT_TRUE(genreIds(artwork(0, 2)).empty());
    EXPECT_TRUE(genreIds(artwork(0, 3)).empty());
    // An explicit 0 is a genre id like any other; an unknown id is skipped.
    EXPECT_EQ(genreIds(artwork(0, 4)), std::vector<std::int64_t>{0});
    EXPECT_EQ(genreIds(artwork(0, 5)), (std::vector<std::int64_t>{3, 7}));
    EXPECT_TRUE(genreIds(artwork(0, 6)).empty());
    EXPECT_TRUE(genreIds(artwork(0, 7)).empty());
}

TEST_F(DataManagerTest, ReimportUpdatesListedTitlesAndLeavesEverythingElse) {
    ASSERT_TRUE(importGenres(kGenres).success);
    ASSERT_TRUE(
        importTitles(Kind::Movies, json::array({
                                       {{"id", 1}, {"title", "First"}, {"active", 1}, {"rating", 5}, {"cats", "1#3"}},
                                       {{"id", 2}, {"title", "Second"}, {"active", 1}, {"rating", 9}, {"year", "2001"}},
                                   }))
            .success);
    // What the details and the user add to a title.
    auto first = artwork(0, 1);
    first->setDesc("A description");
    first->setBannerURL("http://img/banner.jpg");
    first->setTrailerId("trailer");
    first->setRecommended("2,3");
    first->setViewedGroupNumber(0);
    first->addToFavorites();
    // Saved directly so that the reimport starts from the stored values.
    ASSERT_TRUE(MR_saveOnlySelfAndWait(MR_defaultContext()));

    auto result = importTitles(
        Kind::Movies, json::array({
                          {{"id", 1}, {"title", "First, renamed"}, {"active", false}, {"rating", 6}, {"cats", "7"}},
                          {{"id", 3}, {"title", "Third"}, {"active", true}},
                      }));
    ASSERT_TRUE(result.success);
    EXPECT_EQ(result.items, 2);
    first = artwork(0, 1);
    // Fields in the list are overwritten, including active changing to false.
    EXPECT_EQ(first->title(), "First, renamed");
    EXPECT_EQ(first->isActive(), false);
    EXPECT_EQ(first->rating(), 6);
    // Genres only ever gain links.
    EXPECT_EQ(genreIds(first), (std::vector<std::int64_t>{1, 3, 7}));
    EXPECT_EQ(first->desc(), "A description");
    EXPECT_EQ(first->bannerURL(), "http://img/banner.jpg");
    EXPECT_EQ(first->trailerId(), "trailer");
    EXPECT_EQ(first->recommended(), "2,3");
    EXPECT_EQ(first->viewedGroupNumber(), 0);
    EXPECT_EQ(first->inFavorites(), true);
    // A title the new list leaves out keeps every value.
    auto second = artwork(0, 2);
    EXPECT_EQ(second->title(), "Second");
    EXPECT_EQ(second->isActive(), true);
    EXPECT_EQ(second->year(), "2001");
    // Titles 1 and 2 from the first import plus the new title 3.
    EXPECT_EQ(artworks(0).size(), 3u);
}

TEST_F(DataManagerTest, RepeatedIdInOneListLeavesOneTitleWithTheLaterValues) {
    auto result = importTitles(Kind::Shows, json::array({
                                                {{"id", 5}, {"title", "Early"}, {"seasons", 1}},
                                                {{"id", 5}, {"title", "Late"}, {"seasons", 2}},
                                            }));
    ASSERT_TRUE(result.success);
    // items counts both entries even though only one title results.
    EXPECT_EQ(result.items, 2);
    ASSERT_EQ(artworks(1).size(), 1u);
    EXPECT_EQ(artwork(1, 5)->title(), "Late");
    EXPECT_EQ(artwork(1, 5)->seasonsCount(), 2);
}

TEST_F(DataManagerTest, ItemsThatAreNotObjectsAreSkippedButCounted) {
    auto result =
        importTitles(Kind::Movies, json::array({nullptr, 5, "text", json::array({1}), {{"id", 8}, {"title", "Real"}}}));
    ASSERT_TRUE(result.success);
    // items counts all five entries, the non-objects included.
    EXPECT_EQ(result.items, 5);
    ASSERT_EQ(artworks(0).size(), 1u);
    EXPECT_EQ(artworks(0).front()->title(), "Real");
}

TEST_F(DataManagerTest, FailedSaveIsReportedAndWritesNothing) {
    ASSERT_TRUE(importTitles(Kind::Movies, json::array({{{"id", 1}, {"title", "Kept"}}})).success);
    // A one-page limit keeps the store file from growing, so the large import's save fails.
    MagicalRecord::defaultStoreCoordinator()->setMaximumPageCount(1);
    json items = json::array();
    // 3000 titles of 300 characters each go far beyond one page.
    for (int i = 0; i < 3000; ++i) items.push_back({{"id", 10 + i}, {"title", std::string(300, 'x')}, {"active", 1}});
    auto result = importTitles(Kind::Movies, items);
    EXPECT_TRUE(result.called);
    EXPECT_FALSE(result.success);
    ASSERT_TRUE(result.error.has_value());
    // The completion still sees all 3000 items.
    EXPECT_EQ(result.itemsAtCompletion, 3000);

    bool genresOk = true;
    std::optional<NSError> genresError;
    bool genresDone = false;
    // A single genre name of 200000 characters also exceeds the limit.
    DataManager::shared()->saveCategories(json{{"1", std::string(200000, 'g')}},
                                          [&](bool ok, std::optional<NSError> e) {
                                              genresOk = ok;
                                              genresError = e;
                                              genresDone = true;
                                          });
    ASSERT_TRUE(runUntil([&] { return genresDone; }));
    EXPECT_FALSE(genresOk);
    EXPECT_TRUE(genresError.has_value());

    // The limit is raised again before the checks. Only the first title is stored, and no genre.
    MagicalRecord::defaultStoreCoordinator()->setMaximumPageCount(1'000'000);
    EXPECT_EQ(artworks(0).size(), 1u);
    EXPECT_TRUE(MR_findAllInContext<CategoryEntity>(MR_defaultContext()).empty());
}

// A program that ends during an import: the list imports give up and write
// nothing; the next start imports again.
TEST_F(DataManagerTest, ImportsAbandonedAtExitWriteNothingUntilTheNextStart) {
    ASSERT_TRUE(importTitles(Kind::Movies, json::array({{{"id", 1}, {"title", "Kept"}}})).success);
    // From here on saves give up, so the list import and the genre import fail with an error and
    // write nothing.
    MagicalRecord::abandonSavesForExit();
    json items = json::array();
    for (int i = 0; i < 300; ++i) items.push_back({{"id", 10 + i}, {"title", "Lost"}});
    auto movies = importTitles(Kind::Movies, items);
    EXPECT_TRUE(movies.called);
    EXPECT_FALSE(movies.success);
    EXPECT_TRUE(movies.error.has_value());
    EXPECT_FALSE(importGenres(json{{"1", "Drama"}}).success);
    EXPECT_EQ(artworks(0).size(), 1u);
    EXPECT_TRUE(MR_findAllInContext<CategoryEntity>(MR_defaultContext()).empty());

    // Closing and reopening the store ends the abandoned state. The same list then imports all 300
    // titles alongside the kept one.
    MagicalRecord::cleanUp();
    openStore();
    EXPECT_TRUE(importTitles(Kind::Movies, items).success);
    EXPECT_EQ(artworks(0).size(), 301u);
}

namespace {

// Reads the coordinator's version under a shared lock on its cache mutex. The parts test expects
// the version to grow by one per save.
std::uint64_t storeVersion() {
    auto store = MagicalRecord::defaultStoreCoordinator();
    std::shared_lock lock(store->cacheMutex());
    return store->version();
}

}  // namespace

// A movie list saved in parts ends as one save would leave it, whatever the
// size of the parts: repeated ids across parts give one title with the later
// values, stored titles are updated rather than copied, genres are linked.
TEST_F(DataManagerTest, MoviesSavedInPartsEndAsOneSaveWouldLeaveThem) {
    const json list = json::array({
        {{"id", 2}, {"title", "A"}, {"cats", "1#3"}},
        {{"id", 3}, {"title", "B"}, {"year", "1999"}},
        {{"id", 1}, {"title", "Renamed"}, {"cats", "7"}},
        {{"id", 2}, {"title", "A again"}, {"cats", "9"}},
        "not an object",
        {{"id", 4}, {"title", "C"}},
        {{"id", 5}, {"title", "D"}, {"active", 0}},
    });
    // Each part size starts from a new store file, and the -wal and -shm companion files are
    // removed with it.
    for (std::size_t titlesPerSave : {1, 2, 3, 100}) {
        SCOPED_TRACE(titlesPerSave);
        MagicalRecord::cleanUp();
        for (const char* suffix : {"", "-wal", "-shm"}) std::remove((PlovixStorePath() + suffix).c_str());
        openStore();
        ASSERT_TRUE(importGenres(kGenres).success);
        // Title 1 is already stored with genre 1, so the list's "Renamed" entry must update it.
        ASSERT_TRUE(importTitles(Kind::Movies, json::array({{{"id", 1}, {"title", "Old"}, {"cats", "1"}}})).success);
        const auto before = storeVersion();

        auto result = importTitles(Kind::Movies, list, titlesPerSave);
        ASSERT_TRUE(result.success);
        EXPECT_EQ(result.items, 7);
        EXPECT_EQ(result.itemsAtCompletion, 7);
        // One save per part that holds a title.
        std::size_t saves = 0;
        // Counts the parts that hold at least one object. Size 1 gives 6, because the string sits
        // alone in the fifth part. Size 2 gives 4, size 3 gives 3 and size 100 gives 1.
        for (std::size_t first = 0; first < list.size(); first += titlesPerSave)
            saves += std::any_of(list.begin() + static_cast<long>(first),
                                 list.begin() + static_cast<long>(std::min(list.size(), first + titlesPerSave)),
                                 [](const json& item) { return item.is_object(); });
        EXPECT_EQ(storeVersion() - before, saves);
        // Ids 1 to 5 are stored, and the repeated id 2 gives one title.
        ASSERT_EQ(artworks(0).size(), 5u);
        EXPECT_EQ(artwork(0, 1)->title(), "Renamed");
        EXPECT_EQ(genreIds(artwork(0, 1)), (std::vector<std::int64_t>{1, 7}));
        EXPECT_EQ(artwork(0, 2)->title(), "A again");
        // Genres from both entries for id 2 add up: 1 and 3 first, then 9.
        EXPECT_EQ(genreIds(artwork(0, 2)), (std::vector<std::int64_t>{1, 3, 9}));
        EXPECT_EQ(artwork(0, 3)->year(), "1999");
        EXPECT_EQ(artwork(0, 5)->isActive(), false);
    }
}

// A part that fails (here a full disk) stops the import: the parts before it
// stay, nothing after it is written, the failure is reported, and importing
// the list again completes the store without copies.
TEST_F(DataManagerTest, AFailedPartKeepsTheEarlierPartsAndTheNextImportCompletesThem) {
    json list = json::array();
    for (int i = 0; i < 25; ++i) {
        // Titles 10 to 19 carry 100000-character names, so the second part of ten cannot fit.
        const bool large = i >= 10 && i < 20;
        list.push_back({{"id", i}, {"title", large ? std::string(100'000, 'x') : "Small " + std::to_string(i)}});
    }
    // Twenty pages above the current size leave room for the first part only.
    MagicalRecord::defaultStoreCoordinator()->setMaximumPageCount(queryStoreFile("PRAGMA page_count") + 20);
    auto failed = importTitles(Kind::Movies, list, 10);
    EXPECT_FALSE(failed.success);
    ASSERT_TRUE(failed.error.has_value());
    // Both counts stop at 20: the failing part's ten items are counted, and the last five are
    // never reached.
    EXPECT_EQ(failed.items, 20);
    EXPECT_EQ(failed.itemsAtCompletion, 20);
    auto kept = artworks(0);
    // Only the first part, ids 0 to 9, is stored.
    ASSERT_EQ(kept.size(), 10u);
    EXPECT_EQ(kept.front()->title(), "Small 0");
    EXPECT_EQ(kept.back()->title(), "Small 9");

    MagicalRecord::defaultStoreCoordinator()->setMaximumPageCount(1'000'000);
    auto again = importTitles(Kind::Movies, list, 10);
    EXPECT_TRUE(again.success);
    EXPECT_EQ(again.items, 25);
    auto all = artworks(0);
    ASSERT_EQ(all.size(), 25u);
    // Each id from 0 to 24 appears exactly once and in order, so the earlier part was updated
    // rather than copied.
    for (int i = 0; i < 25; ++i) EXPECT_EQ(all[static_cast<std::size_t>(i)]->remoteId(), i);
}
