// An artist's music video as the catalogue server serves it: the detail
// answer names the server's own embed page, the panel resolves its streams
// there, and WATCH and DOWNLOAD take the resolved stream.
#include <httplib.h>

#include <cstdint>
#include <memory>
#include <string>

#include "CoreData/Entities/DownloadEntity.h"
#include "Plovix/Controllers/Downloads/VideoUnitPanelTestSupport.h"
#include "Support/CatalogueFixtures.h"
#include "Support/CatalogueRoutes/CatalogueRoutes.h"

namespace {

// Adds a generated catalogue, served by its own server, on top of the panel fixture, so the music
// video goes through import, resolution, watching and queueing against a single server.
class MusicVideoFixtureTest : public VideoUnitPanelTest {
protected:
    // The same generated documents go to the server and stay in `documents`, so the details search
    // below and the server's answers describe the same catalogue. The ASSERT stops the test at
    // once if the server does not start.
    void SetUp() override {
        VideoUnitPanelTest::SetUp();
        fixtures::CatalogueOptions generated;
        generated.movies = 2;
        generated.shows = 1;
        generated.artists = 6;
        documents = fixtures::generateCatalogue(generated);
        fixtures::CatalogueServer::Options options;
        options.documents = documents;
        options.ownMedia = true;
        catalogue = std::make_unique<fixtures::CatalogueServer>(options);
        ASSERT_TRUE(catalogue->start());
    }
    // The panel fixture's teardown runs first and waits for any resolution still running, so that
    // resolution still has a live server until it ends.
    void TearDown() override {
        VideoUnitPanelTest::TearDown();
        catalogue->stop();
    }

    // The first artist group with videos, imported from the server's answer.
    std::shared_ptr<VideoUnitEntity> importedMusicVideo() {
        // Reads the generated documents directly, to find a group that has videos without asking
        // the server.
        fixtures::CatalogueDetails details(documents);
        for (const auto& artist : documents.at("music_lite.json")) {
            const auto id = artist["id"].get<std::int64_t>();
            // Types 1 to 3 are tried in order for each artist, and the first group with a
            // non-empty "videos" list wins. For example, an artist with no videos at type 1 but
            // some at type 2 is imported as type 2.
            for (std::int64_t type = 1; type <= 3; ++type) {
                auto group = details.artistInfo(id, type);
                if (!group || group->at("videos").empty()) continue;
                // The title is stored under kind 2 and the artist's id, the same pair that unitsOf
                // reads back after the import.
                makeTitle(2, id, artist["title"].get<std::string>());
                save();
                // The answer is fetched over HTTP, so the import takes exactly what the server
                // serves and not the generated document.
                httplib::Client client("127.0.0.1", catalogue->port());
                auto answer = client.Get("/api/serials/get_artist_data/?id=" + std::to_string(id) +
                                         "&type=" + std::to_string(type));
                EXPECT_TRUE(answer && answer->status == 200);
                // Returning null after the EXPECT reports the failed request, and the caller's
                // ASSERT_TRUE(unit) then stops the test.
                if (!answer || answer->status != 200) return nullptr;
                const auto info = nlohmann::json::parse(answer->body);
                EXPECT_EQ(
                    importAndWait([&](DataManagerDetails& m, auto done) { m.saveArtistDetails(id, type, info, done); }),
                    true);
                // Only the first imported unit is used.
                auto units = unitsOf(2, id, type);
                EXPECT_FALSE(units.empty());
                return units.empty() ? nullptr : units.front();
            }
        }
        // Reached only when no artist in music_lite.json has videos in any of types 1 to 3.
        ADD_FAILURE() << "no artist group with videos";
        return nullptr;
    }

    fixtures::CatalogueDocuments documents;
    std::unique_ptr<fixtures::CatalogueServer> catalogue;
};

TEST_F(MusicVideoFixtureTest, AnArtistsVideoResolvesAtTheServerAndWatchesAndDownloadsItsStream) {
    auto unit = importedMusicVideo();
    ASSERT_TRUE(unit);
    // A single language leaves the panel no choice, so the checks below all concern this version.
    ASSERT_EQ(unit->languages().size(), 1u);
    const auto language = unit->languages().front();
    const std::string streams = catalogue->rootURL() + "/media/streams/";
    // rfind(prefix, 0) == 0 is a starts-with test. A missing link becomes "" and yields npos, so
    // the check fails.
    ASSERT_EQ(language->vkLink().value_or("").rfind(catalogue->rootURL() + "/video_ext.php?", 0), 0u)
        << language->vkLink().value_or("");

    open(unit);
    refreshed();
    EXPECT_NE(message(), "Video not available...");
    EXPECT_FALSE(language->parseError().value_or(false));
    EXPECT_FALSE(titles(panel->qualitiesSegmentControl()).empty());
    ASSERT_TRUE(panel->watchButton()->isEnabled());
    // Every quality that resolution filled in must point under the server's /media/streams/.
    for (const auto& quality : language->qualities())
        EXPECT_EQ(quality->directURL().value_or("").rfind(streams, 0), 0u) << quality->directURL().value_or("");

    window->tapView(*panel->watchButton());
    ASSERT_TRUE(shownPlayer());
    // The player is closed and the clock advanced so its dismissal ends before DOWNLOAD is tapped.
    shownPlayer()->closePlayer();
    advance(1);

    window->tapView(*panel->downloadButton());
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"Video added to queue."});
    // The queued download is found by the language's remote id; -1 matches nothing when that id is
    // missing.
    auto queued = first<DownloadEntity>(NSKeyPath("languageId") == language->remoteId().value_or(-1));
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->fileURL().value_or("").rfind(streams, 0), 0u) << queued->fileURL().value_or("");
}

}  // namespace
