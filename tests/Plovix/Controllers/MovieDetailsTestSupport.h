#pragma once
// A fixture for the movie details screens: the catalogue store with a movie,
// its genres and its recommended movies, the fixture server answering the
// details request as a test sets it, scripted full-screen ads, and the screen
// pushed over a list stand-in in a navigation stack inside a drawer, in a key
// window.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Controllers/Common/MovieDetails/MovieDetailsViewController.h"
#include "Controllers/Parent/DrawerControllerExtended.h"
#include "Controllers/Parent/UINavigationControllerExtended.h"
#include "CoreData/Entities/CategoryEntity.h"
#include "Managers/AdsManager.h"
#include "Managers/UpdateCacheManager.h"
#include "Plovix/Controllers/Downloads/DownloadsScreensTestSupport.h"
#include "Services/Ads/AdServer.h"
#include "Views/VideoInfoLoadingView.h"

class MovieDetailsTest : public DownloadsScreenTest {
protected:
    static constexpr std::int64_t kMovieId = 4101;
    static constexpr const char* kDetailsPath = "/api/serials/get_movie_data";

    void SetUp() override {
        DownloadsScreenTest::SetUp();
        AdServer::setScripted(true);
        movie = makeTitle(0, kMovieId, "Night Harbour");
        movie->setYear("2012");
        movie->setImdbRating(7.4f);
        movie->setDesc("A lighthouse keeper waits.");
        movie->setTrailerId("tr-night");
        movie->setRecommended("4102,4103,9999");
        for (const char* name : {"Drama", "Crime"}) {
            auto genre = MR_createInContext<CategoryEntity>(context());
            genre->setTitle(std::string(name));
            movie->addCategoriesObject(genre);
        }
        makeUnit(makeGroup(movie, 0), 0, kMovieId * 10);
        makeTitle(0, 4102, "Second Tide");
        makeTitle(0, 4103, "Third Lantern");
        save();
        serveDetails(FixtureServer::Response::json(answer("Fresh words from the server.")));
    }

    void TearDown() override {
        // A panel refresh still running would hold the store into the next test.
        for (const auto& weak : opened) {
            auto screen = weak.lock();
            auto panel = screen ? screen->videoUnitViewController() : nullptr;
            if (panel && panel->isViewLoaded() && panel->progressView()) {
                EXPECT_TRUE(runUntil([&] { return panel->progressView()->isHidden(); }, 30));
            }
        }
        if (drawer && drawer->presentedViewController()) drawer->dismissViewControllerAnimated(false);
        advance(AdsManager::kFullScreenAdTimeout + 1);
        drainMainQueue();
        drawer.reset();
        navigation.reset();
        listScreen.reset();
        DownloadsScreenTest::TearDown();
    }

    // A details answer with this description and two recommendations.
    static nlohmann::json answer(const std::string& description) {
        return {{"description", description},
                {"imdb_rating", 8.46},
                {"recommend", {4103, "4102"}},
                {"trailer", "tr-new"},
                {"langs", nlohmann::json::array()}};
    }
    void serveDetails(FixtureServer::Response response) { server.route("GET", kDetailsPath, std::move(response)); }
    void serveDetails(FixtureServer::Handler handler) { server.route("GET", kDetailsPath, std::move(handler)); }
    std::size_t detailRequests() const { return server.requestCount(kDetailsPath); }

    // The full-screen ads: due at every opening, from the scripted "revmob" network.
    static void enableFullScreenAds() {
        AdsManager::shared()->setupWithAppSettings({{"iphone_network", "none"},
                                                    {"ipad_network", "none"},
                                                    {"fullscreen_enabled", true},
                                                    {"fullscreen_interval", 0},
                                                    {"fullscreen_network", "revmob"},
                                                    {"revmob_app_id", "rm-app"}});
    }
    // Answers the waiting full-screen ad: shown or failed.
    static void answerAd(bool shown) {
        while (AdServer::completeNextLoad(shown ? std::optional(AdServer::testCreative()) : std::nullopt)) {
        }
        drainMainQueue();
    }

    // The screen pushed over a list stand-in in a drawer, with its view loaded.
    template <typename Screen>
    std::shared_ptr<Screen> open(std::shared_ptr<Screen> screen) {
        if (!drawer) {
            listScreen = std::make_shared<UIViewControllerExtended>();
            navigation = std::make_shared<UINavigationControllerExtended>(listScreen);
            drawer = std::make_shared<DrawerControllerExtended>(navigation, std::make_shared<UIViewController>());
            showInWindow(drawer);
        }
        navigation->pushViewController(screen, false);
        window->layoutIfNeeded();
        screen->loadViewIfNeeded();
        opened.push_back(screen);
        return screen;
    }

    // Until the detail refresh has been handled (the answer and any import).
    template <typename Screen>
    void refreshed(const std::shared_ptr<Screen>& screen) {
        ASSERT_TRUE(runUntil([&] { return !screen->detailsRefreshRunning(); }, 20));
        advance(1);
    }

    std::shared_ptr<ArtworkEntity> stored(std::int64_t id) {
        return MR_findFirstWithPredicate<ArtworkEntity>(NSKeyPath("remoteId") == id, context());
    }

    std::shared_ptr<ArtworkEntity> movie;
    std::shared_ptr<UIViewControllerExtended> listScreen;
    std::shared_ptr<UINavigationControllerExtended> navigation;
    std::shared_ptr<DrawerControllerExtended> drawer;
    std::vector<std::weak_ptr<MovieDetailsViewController>> opened;
};
