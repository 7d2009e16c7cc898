#include "Foundation/NSLocale.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/NewsManager.h"
#include "ManagersTestSupport.h"

using json = nlohmann::json;

namespace {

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
        center.addObserver(this, std::string(kUpdatesBadgeValueChanged), nullptr,
                           [this](const NSNotification&) { posts.push_back("badge"); });
        center.addObserver(this, std::string(kUpdatesHaveBeenChanged), nullptr,
                           [this](const NSNotification&) { posts.push_back("updates"); });
    }
    void TearDown() override {
        NSNotificationCenter::defaultCenter().removeObserver(this);
        ManagersTest::TearDown();
    }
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

TEST_F(NewsManagerTest, FirstHandOverCountsEveryEntryAndPostsInOrder) {
    auto news = NewsManager::shared();
    news->updateMoviesUpdates(::news({{1, "2014-05-28"}, {2, "2014-05-27"}, {3, "2014-05-26"}}),
                              ::news({{7, "2014-05-28"}, {8, "2014-05-20"}}));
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

TEST_F(NewsManagerTest, RecountReplacesCountersWithTheNewEntries) {
    auto news = NewsManager::shared();
    const json stored = ::news({{1, "2014-05-28"}, {2, "2014-05-27"}});
    news->updateMoviesUpdates(stored, std::nullopt);
    news->saveBadgeCounter(5, ArtworkTypeMovie);

    // The same list again: nothing new, the counter stays.
    news->updateMoviesUpdates(stored, std::nullopt);
    EXPECT_EQ(news->storedMoviesBadgeCounter(), 5);
    news->resetUpdatesBadgeForArtworkType(ArtworkTypeMovie);
    news->updateMoviesUpdates(stored, std::nullopt);
    EXPECT_EQ(news->storedMoviesBadgeCounter(), 0);

    // Three new entries (one of them an old title with a new date) replace the counter.
    news->saveBadgeCounter(5, ArtworkTypeMovie);
    news->updateMoviesUpdates(::news({{3, "2014-06-01"}, {4, "2014-06-01"}, {1, "2014-06-01"}, {2, "2014-05-27"}}),
                              std::nullopt);
    EXPECT_EQ(news->storedMoviesBadgeCounter(), 3);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().integerForKey("kUpdatesBadgeCounterStorageKey"), 3);
}

TEST_F(NewsManagerTest, AbsentOrEmptyListKeepsTheStoredOneAndItsCounter) {
    auto news = NewsManager::shared();
    news->updateMoviesUpdates(::news({{1, "2014-05-28"}}), ::news({{7, "2014-05-28"}, {8, "2014-05-27"}}));
    news->updateMoviesUpdates(::news({{2, "2014-05-29"}}), std::nullopt);
    EXPECT_EQ(news->storedTVShowsBadgeCounter(), 2);
    EXPECT_EQ(news->restoreUpdatesForArtworkType(ArtworkTypeTVShow).size(), 2u);
    EXPECT_EQ(news->storedMoviesBadgeCounter(), 1);

    // An empty list (or one of the wrong type) is not stored; the next recount
    // compares against the list stored before it.
    news->updateMoviesUpdates(json::array(), json{{"id", 1}});
    EXPECT_EQ(news->restoreUpdatesForArtworkType(ArtworkTypeMovie), ::news({{2, "2014-05-29"}}));
    EXPECT_FALSE(news->showUpdates().has_value());
    news->resetUpdatesBadgeForArtworkType(ArtworkTypeMovie);
    news->updateMoviesUpdates(::news({{2, "2014-05-29"}, {3, "2014-05-30"}}), std::nullopt);
    EXPECT_EQ(news->storedMoviesBadgeCounter(), 1);
}

TEST_F(NewsManagerTest, BadgeTotalIsTheSumOfBothCounters) {
    auto news = NewsManager::shared();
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
    NSUserDefaults::standardUserDefaults().setData("", "kMovieNewsStorageKey");
    EXPECT_TRUE(NewsManager::shared()->restoreUpdatesForArtworkType(ArtworkTypeMovie).empty());
    NSUserDefaults::standardUserDefaults().setData("\x01garbage", "kMovieNewsStorageKey");
    EXPECT_TRUE(NewsManager::shared()->restoreUpdatesForArtworkType(ArtworkTypeMovie).empty());
    NewsManager::shared()->updateMoviesUpdates(::news({{1, "2014-05-28"}, {2, "2014-05-28"}}), std::nullopt);
    EXPECT_EQ(NewsManager::shared()->storedMoviesBadgeCounter(), 2);
}

TEST_F(NewsManagerTest, RowsListActiveTitlesOfTheStoredListInItsOrder) {
    NSLocale::setCurrentLocaleIdentifier("en_US");
    ASSERT_TRUE(
        importTitles(Kind::Movies, json::array({
                                       {{"id", 1}, {"title", "One"}, {"poster", "http://img/1.jpg"}, {"active", 1}},
                                       {{"id", 2}, {"title", "Two"}, {"active", 1}},
                                       {{"id", 3}, {"title", "Off"}, {"poster", "http://img/3.jpg"}, {"active", 0}},
                                   }))
            .success);
    ASSERT_TRUE(importTitles(Kind::Shows, json::array({{{"id", 4}, {"title", "Show"}, {"active", 1}}})).success);
    json list = json::array({{{"id", "2"}, {"date", "2014-05-27"}},
                             {{"id", 3}, {"date", "2014-05-27"}},
                             {{"date", "2014-05-27"}},
                             {{"id", 4}, {"date", "2014-05-27"}},
                             {{"id", 1}, {"date", "28.05.2014"}},
                             {{"id", nullptr}},
                             "not an entry"});
    NewsManager::shared()->updateMoviesUpdates(list, std::nullopt);
    // The in-memory list is not what the rows read.
    NewsManager::shared()->updateMoviesUpdates(json::array(), std::nullopt);
    EXPECT_EQ(rows(ArtworkTypeMovie),
              json::array({{{"remoteId", 2}, {"artworkType", 0}, {"date", "May 27, 2014"}},
                           {{"posterURL", "http://img/1.jpg"}, {"remoteId", 1}, {"artworkType", 0}, {"date", ""}}}));
    // Nothing stored: the block runs at once.
    bool called = false;
    NewsManager::shared()->updatesDataSourceForArtworkType(ArtworkTypeTVShow,
                                                           [&](const json& r) { called = r.empty(); });
    EXPECT_TRUE(called);
}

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
    NSLocale::setCurrentLocaleIdentifier("");
    NSTimeZone::setSystemTimeZoneName("");
}
