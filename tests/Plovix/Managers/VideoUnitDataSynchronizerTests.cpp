/*
 * Checks how VideoUnitDataSynchronizer refreshes a unit's versions from the fixture server and
 * reports the outcome through a bool callback. An episode sends one request carrying its show,
 * group and unit numbers, and a usable answer is stored on the unit. Movies and music videos
 * finish at once without any request. A server error, an error object or a non-JSON answer gives
 * false while no version is stored and true once one is. An empty list keeps what is stored, and
 * the list call answers once per call, even for an empty list.
 */
#include <gtest/gtest.h>

#include "Managers/VideoUnitDataSynchronizer.h"
#include "Plovix/Managers/CatalogueStoreTestSupport.h"

namespace {

using json = nlohmann::json;
using Response = FixtureServer::Response;

// The stored episode is unit 5 of group 2 of title 100, the numbers the request test reads back as
// h, u and y.
class VideoUnitDataSynchronizerTest : public CatalogueStoreTest {
protected:
    void SetUp() override {
        CatalogueStoreTest::SetUp();
        storeServerRoot(server.baseURL());
        auto show = makeTitle(1, 100);
        episode = makeUnit(makeGroup(show, 2), 5);
        save();
    }

    // Spins the main loop with a limit of 20 until the callback fires; if it never does, the
    // optional stays empty and the caller's comparison fails too.
    std::optional<bool> sync(const std::shared_ptr<VideoUnitEntity>& unit) {
        std::optional<bool> result;
        VideoUnitDataSynchronizer::synchVideoUnit(unit, [&](bool ok) { result = ok; });
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }, 20));
        return result;
    }

    std::shared_ptr<VideoUnitEntity> episode;
};

TEST_F(VideoUnitDataSynchronizerTest, MoviesAndMusicVideosNeedNoRequest) {
    auto movieUnit = makeUnit(makeGroup(makeTitle(0, 1), 0), 0);
    auto musicUnit = makeUnit(makeGroup(makeTitle(2, 2), 1), 0, 9);
    for (const auto& unit : {movieUnit, musicUnit}) {
        std::optional<bool> result;
        VideoUnitDataSynchronizer::synchVideoUnit(unit, [&](bool ok) { result = ok; });
        // No loop runs before this check, so the callback must already have fired inside the call.
        EXPECT_EQ(result, true);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(VideoUnitDataSynchronizerTest, AnEpisodeAnswerIsImportedFirst) {
    server.get("/api/serials/e/", Response::json(json::array({{{"id", 1}, {"lang", "en"}, {"active", true}}})));
    EXPECT_EQ(sync(episode), true);
    auto request = server.lastRequest("/api/serials/e/");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->query.at("h"), "100");
    EXPECT_EQ(request->query.at("u"), "2");
    EXPECT_EQ(request->query.at("y"), "5");
    ASSERT_EQ(episode->activeLanguages().size(), 1u);
    EXPECT_EQ(episode->languagesStored(), true);
}

TEST_F(VideoUnitDataSynchronizerTest, WithoutAUsableAnswerWhatIsStoredDecides) {
    const std::vector<Response> answers = {Response::withStatus(500), Response::json({{"error", "x"}}),
                                           Response::text("not json")};
    for (const auto& answer : answers) {
        server.get("/api/serials/e/", answer);
        EXPECT_EQ(sync(episode), false);
    }
    makeLanguage(episode, 3, "en");
    save();
    for (const auto& answer : answers) {
        server.get("/api/serials/e/", answer);
        EXPECT_EQ(sync(episode), true);
    }
    // An empty list finishes at once and keeps the stored versions.
    server.get("/api/serials/e/", Response::json(json::array()));
    EXPECT_EQ(sync(episode), true);
    EXPECT_EQ(episode->activeLanguages().size(), 1u);
}

TEST_F(VideoUnitDataSynchronizerTest, EachResolutionGetsItsOwnAnswer) {
    int yes = 0;
    auto language = makeLanguage(episode, 4, "en", server.url("/nothing?x=1"));
    save();
    VideoUnitDataSynchronizer::syncVideoUnitLanguages({language}, [&](bool ok) { yes += ok; });
    VideoUnitDataSynchronizer::syncVideoUnitLanguages({}, [&](bool ok) { yes += ok; });
    ASSERT_TRUE(runUntil([&] { return yes == 2; }, 20));
    EXPECT_EQ(language->parseError(), true);
}

}  // namespace
