/*
 * Exercises the news manager. It keeps the movie and TV-show news lists in user defaults, counts
 * how many entries of a newly handed-over list are not in the stored one, and posts badge and
 * updates notifications. updateMoviesUpdates sets the in-memory lists at once, while the recounts
 * that store lists and counters finish later. settle() waits for those recounts before checks are
 * made. The fixture records each notification name in posts, in order. Other tests cover the
 * screen rows, date display across locales and zones, and how stored counters are read.
 */
#include "Foundation/NSLocale.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/NewsManager.h"
#include "ManagersTestSupport.h"

using json = nlohmann::json;

namespace {

// Builds a news list of {id, date} objects in the given order.
json news(std::initializer_list<std::pair<int, const char*>> entries) {
    json list = json::array();
    for (auto& [id, date] : entries) list.push_back({{"id", id}, {"date", date}});
    return list;
}

}  // namespace

class NewsManagerTest : public ManagersTest {
protected:
    void SetUp() override {
        ManagersTest::SetUp();
        auto& center = NSNotificationCenter::defaultCenter();
        // Both observers are registered with this as owner, so TearDown removes them with one
        // removeObserver call.
        center.addObserver(this, std::string(kUpdatesBadgeValueChanged), nullptr,
                           [this](const NSNotification&) { posts.push_back("badge"); });
        center.addObserver(this, std::string(kUpdatesHaveBeenChanged), nullptr,
                           [this](const NSNotification&) { posts.push_back("updates"); });
    }
    void TearDown() override {
        NSNotificationCenter::defaultCenter().removeObserver(this);
        ManagersTest::TearDown();
    }
    // The recounts of the hand-overs so far are stored and their notifications posted.
    static void settle() {
        NewsManager::waitForPendingRecounts();
        drainMainQueue();
    }
    // Calls the data-source block, waits until it has run and returns the rows it got; the json
    // stays null if it never ran.
    json rows(ArtworkType type) {
        bool done = false;
        json out;
        NewsManager::shared()->updatesDataSourceForArtworkType(type, [&](const json& r) {
            out = r;
            done = true;
        });
        EXPECT_TRUE(runUntil([&] { return done; }));
        return out;
    }
    std::vector<std::string> posts;
};

// With nothing stored before, each entry is new: 3 movies plus 2 shows gives a total of 5, which
// is also kept under its own key.
TEST_F(NewsManagerTest, FirstHandOverCountsEveryEntryAndPostsInOrder) {
    auto news = NewsManager::shared();
    news->updateMoviesUpdates(::news({{1, "2014-05-28"}, {2, "2014-05-27"}, {3, "2014-05-26"}}),
                              ::news({{7, "2014-05-28"}, {8, "2014-05-20"}}));
    settle();
    EXPECT_EQ(news->storedMoviesBadgeCounter(), 3);
    EXPECT_EQ(news->storedTVShowsBadgeCounter(), 2);
    EXPECT_EQ(news->storedUpdatesBadgeCounter(), 5);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().integerForKey("kUpdatesBadgeCounterStorageKey"), 5);
    // Three counter writes of the recount, one at the end, then the lists.
    EXPECT_EQ(posts, (std::vector<std::string>{"badge", "badge", "badge", "badge", "updates"}));
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults().dataForKey("kMovieNewsStorageKey").has_value());
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults().dataForKey("kShowNewsStorageKey").has_value());
    EXPECT_EQ(news->restoreUpdatesForArtworkType(ArtworkTypeTVShow), ::news({{7, "2014-05-28"}, {8, "2014-05-20"}}));
}

// A recount of an unchanged list leaves a counter of 5 as it was; after a reset, the same list
// keeps it at 0.
TEST_F(NewsManagerTest, RecountReplacesCountersWithTheNewEntries) {
    auto news = NewsManager::shared();
    const json stored = ::news({{1, "2014-05-28"}, {2, "2014-05-27"}});
    news->updateMoviesUpdates(stored, std::nullopt);
    settle();
    news->saveBadgeCounter(5, ArtworkTypeMovie);

    // The same list again: nothing new, the counter stays.
    news->updateMoviesUpdates(stored, std::nullopt);
    settle();
    EXPECT_EQ(news->storedMoviesBadgeCounter(), 5);
    news->resetUpdatesBadgeForArtworkType(ArtworkTypeMovie);
    news->updateMoviesUpdates(stored, std::nullopt);
    settle();
    EXPECT_EQ(news->storedMoviesBadgeCounter(), 0);

    // Three new entries (one of them an old title with a new date) replace the counter.
    news->saveBadgeCounter(5, ArtworkTypeMovie);
    // Against the stored {1, 2}, ids 3 and 4 are new, 1 differs in its date and 2 is unchanged, so
    // three count. The counter becomes 3 instead of 5 + 3, and the total is 3 because the show
    // counter is 0.
    news->updateMoviesUpdates(::news({{3, "2014-06-01"}, {4, "2014-06-01"}, {1, "2014-06-01"}, {2, "2014-05-27"}}),
                              std::nullopt);
    settle();
    EXPECT_EQ(news->storedMoviesBadgeCounter(), 3);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().integerForKey("kUpdatesBadgeCounterStorageKey"), 3);
}

TEST_F(NewsManagerTest, AbsentOrEmptyListKeepsTheStoredOneAndItsCounter) {
    auto news = NewsManager::shared();
    news->updateMoviesUpdates(::news({{1, "2014-05-28"}}), ::news({{7, "2014-05-28"}, {8, "2014-05-27"}}));
    settle();
    // A nullopt show list leaves the stored show list and its counter of 2 alone while the movies
    // are recounted: entry 2 against stored entry 1 counts 1.
    news->updateMoviesUpdates(::news({{2, "2014-05-29"}}), std::nullopt);
    settle();
    EXPECT_EQ(news->storedTVShowsBadgeCounter(), 2);
    EXPECT_EQ(news->restoreUpdatesForArtworkType(ArtworkTypeTVShow).size(), 2u);
    EXPECT_EQ(news->storedMoviesBadgeCounter(), 1);

    // An empty list (or one of the wrong type) is not stored; the next recount
    // compares against the list stored before it.
    news->updateMoviesUpdates(json::array(), json{{"id", 1}});
    settle();
    EXPECT_EQ(news->restoreUpdatesForArtworkType(ArtworkTypeMovie), ::news({{2, "2014-05-29"}}));
    // The object passed for the shows leaves no in-memory show list.
    EXPECT_FALSE(news->showUpdates().has_value());
    news->resetUpdatesBadgeForArtworkType(ArtworkTypeMovie);
    // Against the still-stored list {2}, only entry 3 is new, so the counter goes from 0 to 1.
    news->updateMoviesUpdates(::news({{2, "2014-05-29"}, {3, "2014-05-30"}}), std::nullopt);
    settle();
    EXPECT_EQ(news->storedMoviesBadgeCounter(), 1);
}

TEST_F(NewsManagerTest, BadgeTotalIsTheSumOfBothCounters) {
    auto news = NewsManager::shared();
    // The total follows each counter write, and one reset posts exactly one badge notification.
    news->saveBadgeCounter(3, ArtworkTypeMovie);
    news->saveBadgeCounter(4, ArtworkTypeTVShow);
    EXPECT_EQ(news->storedUpdatesBadgeCounter(), 7);
    posts.clear();
    news->resetUpdatesBadgeForArtworkType(ArtworkTypeMovie);
    EXPECT_EQ(news->storedUpdatesBadgeCounter(), 4);
    EXPECT_EQ(posts, std::vector<std::string>{"badge"});
    // Only movies and TV shows have news.
    news->saveBadgeCounter(9, ArtworkTypeMusic);
    news->saveUpdates(::news({{1, "2014-05-28"}}), ArtworkTypeMusic);
    EXPECT_EQ(news->storedUpdatesBadgeCounter(), 4);
    EXPECT_TRUE(news->restoreUpdatesForArtworkType(ArtworkTypeMusic).empty());
}

TEST_F(NewsManagerTest, StoredListDataThatIsEmptyOrCorruptReadsAsNoList) {
    // An empty data value and bytes that do not decode both read as no list, so the next hand-over
    // counts both its entries as new.
    NSUserDefaults::standardUserDefaults().setData("", "kMovieNewsStorageKey");
    EXPECT_TRUE(NewsManager::shared()->restoreUpdatesForArtworkType(ArtworkTypeMovie).empty());
    NSUserDefaults::standardUserDefaults().setData("\x01garbage", "kMovieNewsStorageKey");
    EXPECT_TRUE(NewsManager::shared()->restoreUpdatesForArtworkType(ArtworkTypeMovie).empty());
    NewsManager::shared()->updateMoviesUpdates(::news({{1, "2014-05-28"}, {2, "2014-05-28"}}), std::nullopt);
    settle();
    EXPECT_EQ(NewsManager::shared()->storedMoviesBadgeCounter(), 2);
}

TEST_F(NewsManagerTest, RowsListActiveTitlesOfTheStoredListInItsOrder) {
    // The en_US locale makes the stored date show as "May 27, 2014".
    NSLocale::setCurrentLocaleIdentifier("en_US");
    ASSERT_TRUE(
        importTitles(Kind::Movies, json::array({
                                       {{"id", 1}, {"title", "One"}, {"poster", "http://img/1.jpg"}, {"active", 1}},
                                       {{"id", 2}, {"title", "Two"}, {"active", 1}},
                                       {{"id", 3}, {"title", "Off"}, {"poster", "http://img/3.jpg"}, {"active", 0}},
                                   }))
            .success);
    ASSERT_TRUE(importTitles(Kind::Shows, json::array({{{"id", 4}, {"title", "Show"}, {"active", 1}}})).success);
    // Most entries must be dropped from the rows: 3 is inactive, 4 is a show, and the missing id,
    // the null id and the string element match no movie. The string id "2" still finds movie 2,
    // and movie 1's date in another format shows as an empty string.
    json list = json::array({{{"id", "2"}, {"date", "2014-05-27"}},
                             {{"id", 3}, {"date", "2014-05-27"}},
                             {{"date", "2014-05-27"}},
                             {{"id", 4}, {"date", "2014-05-27"}},
                             {{"id", 1}, {"date", "28.05.2014"}},
                             {{"id", nullptr}},
                             "not an entry"});
    NewsManager::shared()->updateMoviesUpdates(list, std::nullopt);
    settle();
    // The in-memory list is not what the rows read.
    NewsManager::shared()->updateMoviesUpdates(json::array(), std::nullopt);
    settle();
    // Rows follow the stored list's order, carry posterURL only when the title has a poster, and
    // carry no title text.
    EXPECT_EQ(rows(ArtworkTypeMovie),
              json::array({{{"remoteId", 2}, {"artworkType", 0}, {"date", "May 27, 2014"}},
                           {{"posterURL", "http://img/1.jpg"}, {"remoteId", 1}, {"artworkType", 0}, {"date", ""}}}));
    // Nothing stored: the block runs at once.
    bool called = false;
    NewsManager::shared()->updatesDataSourceForArtworkType(ArtworkTypeTVShow,
                                                           [&](const json& r) { called = r.empty(); });
    EXPECT_TRUE(called);
}

// displayDate reads year-month-day text and shows that same day in the current locale's format.
// The day must not shift with the zone, the Buddhist-calendar locale still shows 2014, and an
// impossible day or malformed text gives an empty string.
TEST_F(NewsManagerTest, NewsDatesStayOnTheirDayInAnyZoneCalendarOrLocale) {
    struct Case {
        const char* locale;
        const char* zone;
        const char* date;
        const char* shown;
    };
    // Brazil once moved its clocks at midnight, so 2014-10-19 00:00 did not exist there.
    const std::vector<Case> cases = {
        {"en_US", "America/Sao_Paulo", "2014-10-19", "Oct 19, 2014"},
        {"en_US", "Pacific/Kiritimati", "2014-05-28", "May 28, 2014"},
        {"en_US", "America/Los_Angeles", "2014-01-01", "Jan 1, 2014"},
        {"de_DE", "Europe/Berlin", "2014-05-28", "28.05.2014"},
        {"en_US@calendar=buddhist", "Asia/Bangkok", "2014-05-28", "May 28, 2014"},
        {"en_US", "UTC", "2014-02-30", ""},
        {"en_US", "UTC", "14-05-28x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.zone + " " + c.date);
        NSLocale::setCurrentLocaleIdentifier(c.locale);
        NSTimeZone::setSystemTimeZoneName(c.zone);
        EXPECT_EQ(NewsManager::displayDate(c.date), c.shown);
    }
    // Clearing both settings keeps the last case's locale and zone out of later tests.
    NSLocale::setCurrentLocaleIdentifier("");
    NSTimeZone::setSystemTimeZoneName("");
}

// Stored counters read as values clamped to 0..kMaxBadgeCounter: INT64_MAX and 1e300 give the
// maximum, negatives give 0, a string, an array or null gives 0, and true gives 1. The total
// equals the sum of the two read values with no overflow, even when both are at the maximum.
TEST_F(NewsManagerTest, StoredCountersReadBoundedAndAddWithoutOverflow) {
    struct Case {
        json movies, shows;
        std::int64_t readMovies, readShows;
    };
    const std::vector<Case> cases = {
        {3, 4, 3, 4},
        {INT64_MAX, INT64_MAX, kMaxBadgeCounter, kMaxBadgeCounter},
        {INT64_MIN, 5, 0, 5},
        {-1, 1e300, 0, kMaxBadgeCounter},
        {"7", json::array({7}), 0, 0},
        {true, nullptr, 1, 0},
    };
    auto news = NewsManager::shared();
    auto& defaults = NSUserDefaults::standardUserDefaults();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.movies.dump() + " " + c.shows.dump());
        defaults.setObject(c.movies, kMovieUpdatesBadgeCounterStorageKey);
        defaults.setObject(c.shows, kShowUpdatesBadgeCounterStorageKey);
        EXPECT_EQ(news->storedMoviesBadgeCounter(), c.readMovies);
        EXPECT_EQ(news->storedTVShowsBadgeCounter(), c.readShows);
        EXPECT_EQ(news->storedUpdatesBadgeCounter(), c.readMovies + c.readShows);
    }
}

TEST_F(NewsManagerTest, EntriesAreTheSameWhenEqualAsDictionaries) {
    auto news = NewsManager::shared();
    // The first hand-over stores three entries.
    news->updateMoviesUpdates(json::parse(R"([{"id": 1, "date": "2014-05-28"}, {"id": -1, "date": "2014-05-28"},
                                              {"id": 2, "date": "2014-05-28", "extra": [1, {"a": null}]}])"),
                              std::nullopt);
    settle();
    // The same entries with numbers spelled otherwise and keys in another
    // order, then entries that differ in one value.
    news->updateMoviesUpdates(json::parse(R"([{"date": "2014-05-28", "id": 1.0}, {"id": -1.0, "date": "2014-05-28"},
                                              {"extra": [1.0, {"a": null}], "id": 2, "date": "2014-05-28"},
                                              {"id": "1", "date": "2014-05-28"},
                                              {"id": 18446744073709551615, "date": "2014-05-28"},
                                              {"id": 2, "date": "2014-05-28", "extra": [1, {"a": 0}]},
                                              {"id": 1, "date": "2014-05-28", "more": true}])"),
                              std::nullopt);
    settle();
    EXPECT_EQ(news->storedMoviesBadgeCounter(), 4);
}

// Three hand-overs are queued before any recount runs, yet each recount compares with what the one
// before stored. Movies {1, 3} against {1, 2} gives 1, shows {7, 8, 9} against {7} gives 2, and
// the third hand-over's missing movie list leaves {1, 3} stored.
TEST_F(NewsManagerTest, HandOversQueuedTogetherCountAsIfOneAfterTheOther) {
    auto news = NewsManager::shared();
    news->updateMoviesUpdates(::news({{1, "2014-05-28"}, {2, "2014-05-28"}}), ::news({{7, "2014-05-28"}}));
    news->updateMoviesUpdates(::news({{1, "2014-05-28"}, {3, "2014-05-29"}}), std::nullopt);
    news->updateMoviesUpdates(std::nullopt, ::news({{7, "2014-05-28"}, {8, "2014-05-29"}, {9, "2014-05-29"}}));
    // The in-memory lists are the last ones at once.
    EXPECT_FALSE(news->movieUpdates().has_value());
    EXPECT_EQ(news->showUpdates()->size(), 3u);
    settle();
    EXPECT_EQ(news->storedMoviesBadgeCounter(), 1);
    EXPECT_EQ(news->storedTVShowsBadgeCounter(), 2);
    EXPECT_EQ(news->restoreUpdatesForArtworkType(ArtworkTypeMovie), ::news({{1, "2014-05-28"}, {3, "2014-05-29"}}));
    // Each hand-over posts one updates notification.
    EXPECT_EQ(std::count(posts.begin(), posts.end(), "updates"), 3);
}

TEST_F(NewsManagerTest, LargeListsAreCountedInLinearTime) {
    // Twenty thousand entries against twenty thousand stored: compared one
    // by one this took over a minute here.
    constexpr int kEntries = 20'000;
    // Stored ids 0..19999 and fresh ids 1000..20999 overlap except 20000..20999, so 1000 are new.
    json stored = json::array();
    json fresh = json::array();
    for (int i = 0; i < kEntries; ++i) {
        stored.push_back({{"id", i}, {"date", "2014-05-28"}});
        fresh.push_back({{"id", i + 1'000}, {"date", "2014-05-28"}});
    }
    auto news = NewsManager::shared();
    news->updateMoviesUpdates(stored, std::nullopt);
    news->updateMoviesUpdates(fresh, std::nullopt);
    // The test waits for the second updates notification, with 60 passed to runUntil, and does not
    // call settle().
    ASSERT_TRUE(runUntil([&] { return std::count(posts.begin(), posts.end(), "updates") == 2; }, 60));
    EXPECT_EQ(news->storedMoviesBadgeCounter(), 1'000);
    EXPECT_EQ(news->restoreUpdatesForArtworkType(ArtworkTypeMovie).size(), static_cast<std::size_t>(kEntries));
}
