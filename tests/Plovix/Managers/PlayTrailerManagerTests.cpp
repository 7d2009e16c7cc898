// Trailers: the best stream of the watch page plays in the full-screen movie
// screen; the finish block runs once on the main queue in every case.
#include <thread>

#include "Managers/PlayTrailerManager.h"
#include "MediaPlayer/AVAudioSession.h"
#include "MediaPlayer/MPMoviePlayerController.h"
#include "Services/Trailers/VideoPageStreamResolver.h"
#include "Support/CatalogueRoutes/MovieClips.h"
#include "Support/FixtureServer.h"
#include "Support/PlovixTest.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

namespace {

// SetUp points the stream resolver at the fixture server and gives the player screen a visible key
// window to present from; TearDown undoes this in reverse order.
class PlayTrailerManagerTest : public PlovixTest {
protected:
    void SetUp() override {
        PlovixTest::SetUp();
        ASSERT_TRUE(VideoPageStreamResolver::setHostOverride(server.baseURL()));
        window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        root = std::make_shared<UIViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // Dismissing first keeps a presented player from outliving its window and leaking into the
        // next test.
        if (root->presentedViewController()) root->dismissViewControllerAnimated(false);
        root.reset();
        window.reset();
        VideoPageStreamResolver::setHostOverride(std::nullopt);
        PlovixTest::TearDown();
    }
    // Plays the trailer and waits for the finish block; how often it ran and
    // whether always on the main thread.
    int play(const std::string& id) {
        int calls = 0;
        const auto main = std::this_thread::get_id();
        PlayTrailerManager::playTrailerWithId(id, [&] {
            EXPECT_EQ(std::this_thread::get_id(), main);
            ++calls;
        });
        // The finish block never runs inside playTrailerWithId itself, only later on the main
        // queue.
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(runUntil([&] { return calls > 0; }));
        // The predicate is never true, so this only keeps the loop running for 0.1 seconds, which
        // lets a second, unwanted call of the block be counted.
        runUntil([] { return false; }, 0.1);
        return calls;
    }
    std::shared_ptr<MPMoviePlayerViewController> shown() const {
        return std::dynamic_pointer_cast<MPMoviePlayerViewController>(root->presentedViewController());
    }

    FixtureServer server;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIViewController> root;
};

TEST_F(PlayTrailerManagerTest, TheBestQualityPresentFromTheTable) {
    using Streams = std::map<std::string, std::string>;
    // Streams are ranked hd1080, hd720, medium and small; any other key, such as hd480 or error,
    // is ignored, and with no ranked key there is no stream.
    const std::pair<Streams, std::optional<std::string>> cases[] = {
        {{{"medium", "m"}, {"small", "s"}}, "m"},
        {{{"hd1080", "a"}, {"hd720", "b"}, {"medium", "c"}, {"small", "d"}}, "a"},
        {{{"hd720", "b"}, {"small", "d"}}, "b"},
        {{{"small", "d"}}, "d"},
        {{{"error", "no streams"}}, std::nullopt},
        {{{"hd480", "x"}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& [streams, best] : cases) EXPECT_EQ(PlayTrailerManager::preferredStream(streams), best);
}

TEST_F(PlayTrailerManagerTest, TheStreamPlaysInTheFullScreenMovieScreen) {
    server.get("/watch", FixtureServer::Response::json(
                             {{"streams", {{"small", server.url("/s.mp4")}, {"medium", server.url("/m.mp4")}}}}));
    EXPECT_EQ(play("abc"), 1);
    auto screen = shown();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->moviePlayer()->contentURL(), server.url("/m.mp4"));
    EXPECT_TRUE(screen->moviePlayer()->allowsAirPlay());
    EXPECT_EQ(AVAudioSession::sharedInstance()->category(), AVAudioSessionCategoryPlayback);
    EXPECT_EQ(screen->supportedInterfaceOrientations(), 30u);
    // The trailer id travels to the watch page as its v query parameter.
    EXPECT_EQ(server.lastRequest("/watch")->query["v"], "abc");
    // Done closes it.
    advance(0.4);
    // Done is tapped only after time has moved on, so the screen has finished appearing first.
    screen->doneButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    advance(0.4);
    EXPECT_FALSE(shown());
}

// In each failure case the block still runs exactly once and no player is presented.
TEST_F(PlayTrailerManagerTest, NoStreamFailedPageOrNoServerShowsNothing) {
    server.get("/watch", FixtureServer::Response::json({{"streams", nlohmann::json::object()}}));
    EXPECT_EQ(play("none"), 1);
    EXPECT_FALSE(shown());
    server.get("/watch", FixtureServer::Response::withStatus(500));
    EXPECT_EQ(play("x"), 1);
    EXPECT_FALSE(shown());
    // Addresses other than http(s) are never played.
    server.get("/watch", FixtureServer::Response::json({{"streams", {{"hd720", "file:///etc/passwd"}}}}));
    EXPECT_EQ(play("x"), 1);
    EXPECT_FALSE(shown());
    // No server answers on this host, so the page request itself fails.
    ASSERT_TRUE(VideoPageStreamResolver::setHostOverride("http://127.0.0.1:1"));
    EXPECT_EQ(play("x"), 1);
    EXPECT_FALSE(shown());
}

TEST_F(PlayTrailerManagerTest, TheIdIsEscapedIntoTheQuery) {
    server.get("/watch", FixtureServer::Response::json(nlohmann::json::object()));
    // The &, =, slash, dot segments and space must stay inside v rather than split the query or
    // the path, so the server sees one parameter holding the whole id.
    EXPECT_EQ(play("a&b=c/../d e"), 1);
    auto request = server.lastRequest("/watch");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->query.size(), 1u);
    EXPECT_EQ(request->query["v"], "a&b=c/../d e");
}

TEST_F(PlayTrailerManagerTest, ATrailerPlaysForRealAndClosesAtItsEnd) {
    auto clip = fixtures::movieClip();
    ASSERT_TRUE(clip);
    server.get("/t.mp4", FixtureServer::Response::text(*clip, 200, "video/mp4"));
    server.get("/watch", FixtureServer::Response::json({{"streams", {{"hd720", server.url("/t.mp4")}}}}));
    EXPECT_EQ(play("real"), 1);
    ASSERT_TRUE(shown());
    advance(0.4);  // appeared: it plays
    auto player = shown()->moviePlayer();
    EXPECT_EQ(player->playbackState(), MPMoviePlaybackStatePlaying);
    // The clip plays to its end, and the screen then dismisses itself without a tap; the wait
    // allows up to 15 seconds.
    ASSERT_TRUE(runUntil([&] { return !shown() || shown()->isBeingDismissed(); }, 15));
    advance(0.4);
    EXPECT_FALSE(shown());
}

}  // namespace
