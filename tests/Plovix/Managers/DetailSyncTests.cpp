// The road of a details screen: fetch the answer from the server, import it,
// and mark the item fresh only when the import succeeded.
#include <gtest/gtest.h>

#include "Managers/DataSynchronizer.h"
#include "Managers/UpdateCacheManager.h"
#include "Network/URLUtilities.h"
#include "Plovix/Managers/CatalogueStoreTestSupport.h"
#include "Support/CatalogueFixtures.h"

namespace {

using json = nlohmann::json;
using Response = FixtureServer::Response;

// Fixture for the details path. SetUp stores the fixture server's address as the server root
// before generating a catalogue of 4 movies, 3 shows and 3 artists, so the fetches made in the
// tests go to the routes installed by serveCatalogueDetails.
class DetailSyncTest : public CatalogueStoreTest {
protected:
    void SetUp() override {
        CatalogueStoreTest::SetUp();
        storeServerRoot(server.baseURL());
        fixtures::CatalogueOptions options;
        options.movies = 4;
        options.shows = 3;
        options.artists = 3;
        documents = fixtures::generateCatalogue(options);
        details = std::make_unique<fixtures::CatalogueDetails>(documents);
        // Each id is the first entry of its lite list. makeTitle stores the ids under 0, 1 and 2,
        // the same numbers the tests later pass to unitsOf for movie, show and artist.
        movieId = documents["movies_lite.json"][0]["id"].get<std::int64_t>();
        showId = documents["tv_lite.json"][0]["id"].get<std::int64_t>();
        artistId = documents["music_lite.json"][0]["id"].get<std::int64_t>();
        makeTitle(0, movieId);
        makeTitle(1, showId);
        makeTitle(2, artistId);
        save();
    }

    // at throws when the key is absent and stoll throws on a non-number, so a request without id,
    // season or type throws instead of quietly using a default id.
    static std::int64_t query(const FixtureServer::Request& r, const char* key) { return std::stoll(r.query.at(key)); }
    // The fixtures return an empty optional for an item they do not hold, and that becomes a 404
    // rather than an empty JSON body.
    static Response answer(const std::optional<json>& value) {
        return value ? Response::json(*value) : Response::withStatus(404);
    }
    // Each route passes the query's ids straight to CatalogueDetails: a movie by id, a show season
    // by id and season, and an artist by id and type.
    void serveCatalogueDetails() {
        server.route("GET", "/api/serials/get_movie_data",
                     [this](const FixtureServer::Request& r) { return answer(details->movieInfo(query(r, "id"))); });
        server.route("GET", "/api/serials/es/", [this](const FixtureServer::Request& r) {
            return answer(details->showInfo(query(r, "id"), query(r, "season")));
        });
        server.route("GET", "/api/serials/get_artist_data", [this](const FixtureServer::Request& r) {
            return answer(details->artistInfo(query(r, "id"), query(r, "type")));
        });
    }

    // What a details screen does for one season.
    bool syncSeason(std::int64_t season) {
        // Set only by one of the callbacks below; a missing value after the 20-unit wait makes the
        // helper return false.
        std::optional<bool> result;
        DataSynchronizer::shared()->getShowDetailsWithId(
            showId, season, [&, season](std::optional<json> value, std::optional<NSError> error) {
                // A missing body or any error ends the sync with no import, so the season is not
                // marked fresh.
                if (!value || error) {
                    result = false;
                    return;
                }
                DataManagerDetails().saveShowDetails(showId, season, *value, [&, season](bool ok) {
                    // The item is marked fresh only after a successful import; a failed import
                    // leaves needUpdateForTVShowId true, which the failure test checks.
                    if (ok) UpdateCacheManager::tvShowUpdated(showId, season);
                    result = ok;
                });
            });
        // EXPECT rather than ASSERT, so a timeout is reported and the helper still returns, with
        // the sync read as failed.
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }, 20));
        return result.value_or(false);
    }

    fixtures::CatalogueDocuments documents;
    std::unique_ptr<fixtures::CatalogueDetails> details;
    std::int64_t movieId = 0, showId = 0, artistId = 0;
};

TEST_F(DetailSyncTest, ServerAnswersOfEveryKindLandInTheStore) {
    serveCatalogueDetails();
    std::optional<bool> movieDone, artistDone;
    // Both fetches start before the wait and run side by side. A failed ASSERT inside a callback
    // leaves only that callback, so the flag stays empty and the runUntil below fails.
    DataSynchronizer::shared()->getMovieDetailsWithId(movieId, [&](std::optional<json> value, std::optional<NSError>) {
        ASSERT_TRUE(value);
        DataManagerDetails().saveMovieDetails(movieId, *value, [&](bool ok) { movieDone = ok; });
    });
    // The artist is fetched with type 2, the same number passed to artistInfo and unitsOf further
    // down.
    DataSynchronizer::shared()->getArtisDetailsWithId(
        artistId, 2, [&](std::optional<json> value, std::optional<NSError>) {
            ASSERT_TRUE(value);
            DataManagerDetails().saveArtistDetails(artistId, 2, *value, [&](bool ok) { artistDone = ok; });
        });
    ASSERT_TRUE(runUntil([&] { return movieDone && artistDone; }, 20));
    EXPECT_EQ(movieDone, true);
    EXPECT_EQ(artistDone, true);
    EXPECT_TRUE(syncSeason(1));

    const auto movieInfo = *details->movieInfo(movieId);
    // The movie's artwork is found by its remote id and type 0, and its description and trailer
    // must equal the fixture's.
    auto movie = first<ArtworkEntity>(NSKeyPath("remoteId") == movieId && NSKeyPath("type") == 0);
    EXPECT_EQ(movie->desc(), movieInfo["description"].get<std::string>());
    EXPECT_EQ(movie->trailerId(), movieInfo["trailer"].get<std::string>());
    auto movieUnits = unitsOf(0, movieId, 0);
    ASSERT_EQ(movieUnits.size(), 1u);
    EXPECT_EQ(movieUnits[0]->languages().size(), movieInfo["langs"].size());
    // Every language of the single movie unit needs a vkLink that URLIsHTTP accepts.
    for (const auto& l : movieUnits[0]->languages()) EXPECT_TRUE(l->vkLink() && URLIsHTTP(*l->vkLink()));

    // The season import makes one unit per episode the fixtures list for season 1, and the artist
    // import makes one unit per video.
    EXPECT_EQ(unitsOf(1, showId, 1).size(), static_cast<std::size_t>(details->episodeCount(showId, 1)));
    EXPECT_EQ(unitsOf(2, artistId, 2).size(), details->artistInfo(artistId, 2)->at("videos").size());
    // The successful season sync in syncSeason has marked show season 1 fresh.
    EXPECT_FALSE(UpdateCacheManager::needUpdateForTVShowId(showId, 1));
}

TEST_F(DetailSyncTest, AFailedAnswerIsNotMarkedFreshAndKeepsTheSeason) {
    serveCatalogueDetails();
    // A good first sync gives the season its episodes and a fresh mark. The hour that follows
    // makes the mark stale, so the loop can show that failures do not renew it.
    ASSERT_TRUE(syncSeason(1));
    const auto episodes = unitsOf(1, showId, 1).size();
    ASSERT_GT(episodes, 0u);
    advance(3600);
    ASSERT_TRUE(UpdateCacheManager::needUpdateForTVShowId(showId, 1));

    // Six answers that must not count as a season: an error object, an object with other fields
    // only, an empty array, HTML, an empty body with status 200, and a 500.
    const std::vector<Response> failures = {Response::json({{"error", "Season not found"}}),
                                            Response::json({{"banner", "b"}, {"thumbs", "none"}}),
                                            Response::json(json::array()),
                                            Response::text("<html>oops</html>", 200),
                                            Response::text("", 200),
                                            Response::withStatus(500)};
    for (const auto& failure : failures) {
        // The failure's body is streamed into each expectation, so a failing case names itself in
        // the output.
        server.get("/api/serials/es/", failure);
        EXPECT_FALSE(syncSeason(1)) << failure.body;
        // The episodes already stored survive every one of these answers, so a bad answer leaves
        // the season that was shown in place.
        EXPECT_EQ(unitsOf(1, showId, 1).size(), episodes) << failure.body;
        EXPECT_TRUE(UpdateCacheManager::needUpdateForTVShowId(showId, 1)) << failure.body;
    }
}

}  // namespace
