/*
 * Tests DBExporter::exportDataBaseIfNeeded. On a clean install it copies the bundled seed store
 * and its companions into the store folder and marks them excluded from backup. It also seeds the
 * news badge counts and the year and genre filter lists from the bundle's JSON. It answers true
 * when it copies and false when a store already exists or the copy fails. Tests swap in a partial
 * bundle through NSBundle::setMainBundlePath, which TearDown resets.
 */
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <set>

#include "Foundation/Lenient.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/DBExporter.h"
#include "Managers/FilterManager.h"
#include "Managers/NewsManager.h"
#include "ManagersTestSupport.h"
#include "Support/CatalogueFixtures.h"

namespace fs = std::filesystem;
using json = nlohmann::json;
using Strings = std::vector<std::string>;

namespace {

// The seed store file and its shared-memory and write-ahead-log companions, in sorted order to
// match sorted folder listings.
const Strings kStoreFiles = {"Plovix3.sqlite", "Plovix3.sqlite-shm", "Plovix3.sqlite-wal"};

// Throws if the file is missing or not valid JSON.
json readJSON(const std::string& path) {
    std::ifstream in(path);
    return json::parse(in);
}

}  // namespace

// The store opens only after the seed copy, as at launch.
class DBExporterTest : public PlovixTest {
protected:
    void TearDown() override {
        MagicalRecord::cleanUp();
        // An empty path restores the real bundle for the next test.
        NSBundle::setMainBundlePath("");
        PlovixTest::TearDown();
    }
    std::string storeFile(const std::string& name) const { return PlovixStoreFolder() + "/" + name; }
    Strings storeFolderContents() const {
        auto names = NSFileManager::defaultManager().contentsOfDirectoryAtPath(PlovixStoreFolder());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A bundle of our own holding the given files of the real one.
    std::string bundleWith(const Strings& names) {
        // Copies the named files from the real bundle into sandbox/bundle; copy_file throws for a
        // name the real bundle lacks.
        const std::string dir = sandbox() + "/bundle";
        fs::create_directories(dir);
        for (const auto& n : names) fs::copy_file(NSBundle::mainBundle().bundlePath() + "/" + n, dir + "/" + n);
        return dir;
    }
    std::string seedPath(const std::string& name) const { return NSBundle::mainBundle().bundlePath() + "/" + name; }
};

TEST_F(DBExporterTest, FirstLaunchCopiesTheSeedAndSeedsNewsAndFilters) {
    EXPECT_TRUE(DBExporter().exportDataBaseIfNeeded());
    EXPECT_TRUE(log.contains("[DBExporter] This is clean install"));
    EXPECT_FALSE(log.contains("[DBExporter] Already has DB"));
    EXPECT_EQ(storeFolderContents(), kStoreFiles);
    for (const auto& name : kStoreFiles) {
        EXPECT_TRUE(NSFileManager::defaultManager().isExcludedFromBackup(storeFile(name))) << name;
        // Sizes equal to the seed's show that each file is a full copy.
        EXPECT_EQ(fs::file_size(storeFile(name)), fs::file_size(seedPath(name))) << name;
    }

    const auto movieNews = readJSON(seedPath("news_movies.json"));
    const auto tvNews = readJSON(seedPath("news_tv.json"));
    ASSERT_FALSE(movieNews.empty());
    // Badge recounts may still be pending; waiting keeps the counters from being read before they
    // land.
    NewsManager::waitForPendingRecounts();
    EXPECT_EQ(NewsManager::shared()->storedMoviesBadgeCounter(), static_cast<std::int64_t>(movieNews.size()));
    EXPECT_EQ(NewsManager::shared()->storedTVShowsBadgeCounter(), static_cast<std::int64_t>(tvNews.size()));

    // Years sort descending and each appears once; the expected list is "All" followed by them.
    std::set<std::string, std::greater<>> years;
    for (const auto& m : readJSON(seedPath("movies_lite.json"))) years.insert(m.at("year").get<std::string>());
    Strings expectedYears{"All"};
    expectedYears.insert(expectedYears.end(), years.begin(), years.end());
    EXPECT_EQ(FilterManager::shared()->yearsList(), expectedYears);
    // Fewer entries than titles plus "All" shows that repeated years collapse.
    EXPECT_LT(expectedYears.size(), readJSON(seedPath("movies_lite.json")).size() + 1);  // shared years listed once

    Strings genres;
    const auto cats = readJSON(seedPath("cats.json"));
    // Genre names are the cats.json values, sorted ascending after "All".
    for (const auto& [id, name] : cats.items()) genres.push_back(name.get<std::string>());
    std::sort(genres.begin(), genres.end());
    genres.insert(genres.begin(), "All");
    EXPECT_EQ(FilterManager::shared()->genresList(), genres);
}

TEST_F(DBExporterTest, SecondLaunchKeepsTheStoreAndTheListsOfTheLastImport) {
    ASSERT_TRUE(DBExporter().exportDataBaseIfNeeded());
    // Changes made after the first launch must survive the second: a custom year list and a reset
    // movie badge.
    FilterManager::shared()->updateYearsFilterDataSet({"2020"});
    NewsManager::waitForPendingRecounts();
    NewsManager::shared()->resetUpdatesBadgeForArtworkType(ArtworkTypeMovie);
    const auto modified = fs::last_write_time(storeFile("Plovix3.sqlite"));
    restart();
    log.clear();

    EXPECT_FALSE(DBExporter().exportDataBaseIfNeeded());
    // The second launch logs only that a store exists.
    EXPECT_EQ(log.lines(), Strings{"[DBExporter] Already has DB"});
    EXPECT_EQ(FilterManager::shared()->yearsList(), (Strings{"All", "2020"}));
    EXPECT_EQ(NewsManager::shared()->storedMoviesBadgeCounter(), 0);
    // An unchanged write time shows the store was not copied again.
    EXPECT_EQ(fs::last_write_time(storeFile("Plovix3.sqlite")), modified);
}

// A fresh sandbox started from the seed store shows the seed catalogue.
TEST_F(DBExporterTest, SeededStoreShowsTheSeedCatalogueThroughTheListQueries) {
    ASSERT_TRUE(DBExporter().exportDataBaseIfNeeded());
    // The list queries run against the store just copied from the seed.
    ASSERT_FALSE(setupPlovixStore().has_value());
    const auto seed = fixtures::loadSeedCatalogue(PLOVIX_SOURCE_DIR);
    auto filter = FilterManager::shared();

    // Fetches titles of a type with the filter manager's list predicate and sort order, with an
    // optional search string.
    auto query = [&](ArtworkType type, const std::string& search = "") {
        NSFetchRequest request(ArtworkEntity::entityName());
        request.setPredicate(filter->listFetchPredicateForArtworkType(type, search));
        request.setSortDescriptors(filter->sortDescriptorsForArtworkType(type));
        return MR_executeFetchRequest<ArtworkEntity>(request, MR_defaultContext());
    };
    // Expected ids are the active seed entries that pass keep, sorted descending with repeats
    // kept, the order the "Added" sort must give.
    auto activeIds = [&](const std::string& file, const std::function<bool(const json&)>& keep = nullptr) {
        std::multiset<std::int64_t, std::greater<>> ids;
        for (const auto& item : seed.at(file))
            if (lenient::boolValue(item.value("active", json(false))) && (!keep || keep(item)))
                ids.insert(lenient::integerValue(item.at("id")));
        return std::vector<std::int64_t>(ids.begin(), ids.end());
    };
    auto ids = [](const std::vector<std::shared_ptr<ArtworkEntity>>& list) {
        std::vector<std::int64_t> out;
        for (const auto& a : list) out.push_back(*a->remoteId());
        return out;
    };

    // Sorting by "Added" for every type makes descending ids the expected order.
    for (ArtworkType type : {ArtworkTypeMovie, ArtworkTypeTVShow, ArtworkTypeMusic})
        filter->updateSorting("Added", type);
    const auto movies = activeIds("movies_lite.json");
    EXPECT_GE(movies.size(), 40u);
    EXPECT_EQ(ids(query(ArtworkTypeMovie)), movies);
    EXPECT_EQ(ids(query(ArtworkTypeTVShow)), activeIds("tv_lite.json"));
    EXPECT_EQ(ids(query(ArtworkTypeMusic)), activeIds("music_lite.json"));

    // Filters and search over the seed: a year and a genre of the year list and the genre list.
    const std::string year = filter->yearsList().at(1);
    filter->updateYearFilter(year, ArtworkTypeMovie);
    const auto byYear = activeIds("movies_lite.json", [&](const json& m) { return m.value("year", "") == year; });
    ASSERT_FALSE(byYear.empty());
    EXPECT_EQ(ids(query(ArtworkTypeMovie)), byYear);

    filter->updateYearFilter("All", ArtworkTypeMovie);
    const std::string genre = "Drama";
    std::string genreId;
    for (const auto& [id, name] : seed.at("cats.json").items())
        if (name == genre) genreId = id;
    ASSERT_FALSE(genreId.empty());
    filter->updateGenreFilter(genre, ArtworkTypeMovie);
    const auto byGenre = activeIds("movies_lite.json", [&](const json& m) {
        // cats is a "#"-separated id list, and wrapping it in "#" lets "#id#" match only whole
        // ids: "1#" becomes "#1##", which holds "#1#" but not "#12#".
        const std::string cats = "#" + m.value("cats", "") + "#";
        return cats.find("#" + genreId + "#") != std::string::npos;
    });
    ASSERT_FALSE(byGenre.empty());
    EXPECT_EQ(ids(query(ArtworkTypeMovie)), byGenre);

    filter->updateGenreFilter("All", ArtworkTypeMovie);
    const auto first = query(ArtworkTypeMovie).front();
    // The first four characters of the first title's name must find that title through search.
    const auto word = first->title()->substr(0, 4);
    const auto found = query(ArtworkTypeMovie, word);
    EXPECT_NE(std::find_if(found.begin(), found.end(), [&](auto& a) { return a->remoteId() == first->remoteId(); }),
              found.end());

    // The seeded news name titles of the seed store.
    bool done = false;
    json rows;
    // The news source answers through a callback, so the loop below waits for it.
    NewsManager::shared()->updatesDataSourceForArtworkType(ArtworkTypeMovie, [&](const json& r) {
        rows = r;
        done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(rows.size(), seed.at("news_movies.json").size());
}

TEST_F(DBExporterTest, ExistingFolderWithoutStoreIsSeededAndStaleCompanionsGo) {
    // A bundle without companions: the store file alone is copied.
    NSBundle::setMainBundlePath(bundleWith({"Plovix3.sqlite", "news_movies.json"}));
    fs::create_directories(PlovixStoreFolder());
    std::ofstream(storeFile("Plovix3.sqlite-wal")) << "a log of some other store";
    EXPECT_TRUE(DBExporter().exportDataBaseIfNeeded());
    EXPECT_EQ(storeFolderContents(), Strings{"Plovix3.sqlite"});
    // Missing seed files hand on empty lists.
    NewsManager::waitForPendingRecounts();
    // Movie news was bundled, so only the movie badge gets a count.
    EXPECT_GT(NewsManager::shared()->storedMoviesBadgeCounter(), 0);
    EXPECT_EQ(NewsManager::shared()->storedTVShowsBadgeCounter(), 0);
    EXPECT_EQ(FilterManager::shared()->yearsList(), Strings{"All"});
    EXPECT_EQ(FilterManager::shared()->genresList(), Strings{"All"});
    ASSERT_FALSE(setupPlovixStore().has_value());
    EXPECT_FALSE(MR_findAllInContext<ArtworkEntity>(MR_defaultContext()).empty());
}

TEST_F(DBExporterTest, FailedCopyLeavesNothingAnswersNoAndTheNextLaunchSeeds) {
    const auto bundle = bundleWith({"Plovix3.sqlite", "Plovix3.sqlite-shm", "news_movies.json", "cats.json"});
    // A companion that cannot be copied as a file.
    ASSERT_EQ(mkfifo((bundle + "/Plovix3.sqlite-wal").c_str(), 0644), 0);
    NSBundle::setMainBundlePath(bundle);
    EXPECT_FALSE(DBExporter().exportDataBaseIfNeeded());
    EXPECT_TRUE(storeFolderContents().empty());
    EXPECT_EQ(NewsManager::shared()->storedMoviesBadgeCounter(), 0);
    EXPECT_EQ(FilterManager::shared()->genresList(), Strings{"All"});

    // No seed store in the bundle at all.
    fs::remove(bundle + "/Plovix3.sqlite");
    fs::remove(bundle + "/Plovix3.sqlite-wal");
    EXPECT_FALSE(DBExporter().exportDataBaseIfNeeded());
    EXPECT_TRUE(storeFolderContents().empty());

    restart();
    // After restart, with the real bundle back, the next launch seeds the full store and news.
    NSBundle::setMainBundlePath("");
    EXPECT_TRUE(DBExporter().exportDataBaseIfNeeded());
    EXPECT_EQ(storeFolderContents(), kStoreFiles);
    NewsManager::waitForPendingRecounts();
    EXPECT_GT(NewsManager::shared()->storedMoviesBadgeCounter(), 0);
}
