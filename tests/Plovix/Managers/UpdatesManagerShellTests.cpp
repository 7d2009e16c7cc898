// The catalogue update as the running application drives it: started by the
// activation's settings step, shown in the real side menu's sync view.
#include "Controllers/Common/MenuViewController.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/UpdatesManager.h"
#include "Plovix/Managers/CatalogueArchiveRoute.h"
#include "Plovix/ShellTestSupport.h"
#include "Support/CatalogueFixtures.h"
#include "Views/SyncView.h"

namespace {

class UpdatesManagerShellTest : public ShellTest {
protected:
    void serveArchive() {
        fixtures::CatalogueOptions options;
        options.movies = 120;
        options.shows = 10;
        options.artists = 10;
        std::string error;
        auto bytes = fixtures::zipBytes(fixtures::catalogueZipEntries(fixtures::generateCatalogue(options)), &error);
        ASSERT_TRUE(bytes) << error;
        auto archive = FixtureServer::Response::text(*bytes, 200, "application/zip");
        archive.headers.setValue(kLastModified, "Last-Modified");
        server.get(kArchiveRoute, archive);
    }

    static std::optional<std::string> storedDate() {
        return NSUserDefaults::standardUserDefaults().stringForKey(kDBModifiedDateStoreKey);
    }
};

TEST_F(UpdatesManagerShellTest, ActivationImportsTheArchiveWhileTheMenuShowsTheProgress) {
    serveDocuments();
    serveArchive();
    auto app = launch();
    ASSERT_TRUE(app->updatesManager());
    auto menu = app->menuViewController();
    ASSERT_TRUE(menu);
    auto view = menu->syncView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->progressLabel());

    // Watch the label and the view's visibility as the import moves them.
    std::vector<std::string> texts;
    bool shown = false;
    // Polls until the date marker appears, recording each label text only when it differs from the
    // last one recorded, so the list holds the distinct steps the label went through.
    ASSERT_TRUE(runUntil(
        [&] {
            auto text = view->progressLabel()->text().value_or("");
            if (texts.empty() || texts.back() != text) texts.push_back(text);
            // Latched once the view has been visible, because the view is hidden again by the end
            // and its alpha alone could not show that it ever appeared.
            shown = shown || view->alpha() > 0;
            // The date marker is stored only when the import finishes, so its presence ends the
            // polling after the label has reached its last value.
            return storedDate().has_value();
        },
        60));
    EXPECT_TRUE(hasStep(*app, "requestUpdates"));
    EXPECT_TRUE(shown);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "100 %");
    EXPECT_GT(texts.size(), 2u);  // intermediate percentages were shown
    EXPECT_EQ(storedDate(), kLastModified);
    EXPECT_FALSE(app->updatesManager()->updateInProgress());
    // Alpha 0 after completion means the view that appeared during the import was hidden again.
    EXPECT_EQ(view->alpha(), 0);
}

TEST_F(UpdatesManagerShellTest, NoSettingsDocumentMeansNoCatalogueCheck) {
    // A 503 from the settings endpoint leaves the activation without a settings document, so it
    // takes the noSettings step instead of starting the catalogue check.
    server.get(kInitSettingsPath, FixtureServer::Response::text("down", 503));
    serveArchive();
    auto app = launch();
    ASSERT_TRUE(waitForSettingsStep(*app));
    EXPECT_TRUE(hasStep(*app, "noSettings"));
    // Runs whatever the activation queued on the main queue, so an update requested late would
    // already show up in the step list and in the archive requests.
    drainMainQueue();
    EXPECT_FALSE(hasStep(*app, "requestUpdates"));
    EXPECT_EQ(server.requestsFor(kArchiveRoute).size(), 0u);
}

}  // namespace
