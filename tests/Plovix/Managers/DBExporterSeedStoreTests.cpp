// seed_store as a child process: it builds a store from catalogue files with
// the application's import code, with the companions the seed copy expects.
#include <filesystem>
#include <set>

#include "Foundation/Lenient.h"
#include "ManagersTestSupport.h"
#include "Support/CatalogueFixtures.h"
#include "Support/ChildProcess.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Runs the seed_store tool with its output discarded and waits for it; any negative wait result
// becomes -1, so callers only compare with 0.
int runSeedStore(const std::vector<std::string>& args) {
    ChildProcess::Options options;
    options.out = options.err = ChildProcess::Stream::Discard;
    const int code = ChildProcess(toolProgram("seed_store"), args, options).wait();
    return code >= 0 ? code : -1;
}

// Counts distinct ids, since the store is expected to hold one title per id, so an id repeated in
// a list counts once.
std::size_t distinctIds(const json& list) {
    std::set<std::int64_t> ids;
    for (const auto& item : list) ids.insert(lenient::integerValue(item.at("id")));
    return ids.size();
}

}  // namespace

class SeedStoreToolTest : public PlovixTest {
protected:
    void TearDown() override {
        // Closes the store the test opened from the built files before the base teardown.
        MagicalRecord::cleanUp();
        PlovixTest::TearDown();
    }
};

TEST_F(SeedStoreToolTest, BuildsAStoreOfTheGivenCatalogueThatTheApplicationOpens) {
    fixtures::CatalogueOptions options;
    options.movies = 300;
    options.shows = 40;
    options.artists = 30;
    const auto docs = fixtures::generateCatalogue(options);
    ASSERT_TRUE(fixtures::writeCatalogueFiles(docs, sandbox() + "/catalogue"));
    const std::string out = sandbox() + "/out";
    ASSERT_EQ(runSeedStore({"--catalogue", sandbox() + "/catalogue", "--out", out}), 0);

    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // The output must be exactly the store file and its SQLite shared-memory and write-ahead-log
    // companions, nothing else.
    EXPECT_EQ(names, (std::vector<std::string>{"Plovix3.sqlite", "Plovix3.sqlite-shm", "Plovix3.sqlite-wal"}));

    // The built store is the application's own: it opens as its default store.
    fs::create_directories(PlovixStoreFolder());
    // The copied files take the place of the application's store, so setupPlovixStore opens them
    // as its default store.
    for (const auto& n : names) fs::copy_file(out + "/" + n, PlovixStoreFolder() + "/" + n);
    ASSERT_FALSE(setupPlovixStore().has_value());
    auto context = MR_defaultContext();
    // Each type's title count must match the distinct ids of its lite list: type 0 movies, 1 TV
    // shows, 2 music.
    EXPECT_EQ(MR_countOfEntitiesWithPredicate<ArtworkEntity>(NSKeyPath("type") == 0, context),
              distinctIds(docs.at("movies_lite.json")));
    EXPECT_EQ(MR_countOfEntitiesWithPredicate<ArtworkEntity>(NSKeyPath("type") == 1, context),
              distinctIds(docs.at("tv_lite.json")));
    EXPECT_EQ(MR_countOfEntitiesWithPredicate<ArtworkEntity>(NSKeyPath("type") == 2, context),
              distinctIds(docs.at("music_lite.json")));
    // cats.json is an object of genres, so its size is the expected category count.
    EXPECT_EQ(MR_countOfEntitiesWithPredicate<CategoryEntity>(NSPredicate(), context), docs.at("cats.json").size());
    // Genre links came through the import.
    EXPECT_GT(MR_countOfEntitiesWithPredicate<ArtworkEntity>(NSAnyKeyPath("categories.remoteId") > 0, context), 0u);
}

TEST_F(SeedStoreToolTest, MissingListFileFailsWithoutWritingAStore) {
    auto docs = fixtures::generateCatalogue({});
    // Dropping one list file must make the tool fail and leave no store behind.
    docs.erase("tv_lite.json");
    ASSERT_TRUE(fixtures::writeCatalogueFiles(docs, sandbox() + "/catalogue"));
    const std::string out = sandbox() + "/out";
    EXPECT_NE(runSeedStore({"--catalogue", sandbox() + "/catalogue", "--out", out}), 0);
    EXPECT_FALSE(fs::exists(out + "/Plovix3.sqlite"));
    // An unknown option also fails.
    EXPECT_NE(runSeedStore({"--bogus"}), 0);
}
