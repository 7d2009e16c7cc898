// The playback session and its position memory, over the real store, the
// fixture server and real files, with the player screen presented over a
// small host window.
#include <cmath>

#include "MediaPlayer/MPMoviePlayerController.h"
#include "Player/PlaybackManager.h"
#include "Player/PlaybackProgressSynchronizer.h"
#include "Plovix/Managers/CatalogueStoreTestSupport.h"
#include "Services/Analytics/Flurry.h"
#include "Support/MovieTestSupport.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

namespace {

// A player whose position, length and state the test sets.
class FakePlayer : public VideoPlayerViewController {
public:
    // Each getter returns the public field below as is, so a test sets position, length and state
    // by assignment; state 1 is the default and 2 is the one the tests use for paused.
    double playerCurrentPlaybackTime() const override { return time; }
    double playerDuration() const override { return duration; }
    int playerPlaybackState() const override { return state; }
    double time = 0, duration = 10;
    int state = 1;
};

// Each test gets a host window with a root controller to present the player on, an active
// application, and fixture routes for the rating ping, the clip and two embed pages.
class PlaybackSessionTest : public CatalogueStoreTest {
protected:
    void SetUp() override {
        CatalogueStoreTest::SetUp();
        window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        root = std::make_shared<UIViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        UIApplication::sharedApplication()->becomeActive();
        storeServerRoot(server.baseURL());
        // The rating ping answers with an empty JSON object; the session test counts these
        // requests.
        server.get("/api/serials/set_rating/", FixtureServer::Response::json({}));
        auto clip = fixtures::movieClip();
        ASSERT_TRUE(clip);
        server.get("/clip.mp4", FixtureServer::Response::text(*clip, 200, "video/mp4"));
        // Embed pages: "low" resolves to the 360-line stream only, "high" to the 720-line one.
        const auto stream = FixtureServer::Response::text(fixtures::paddedMovie(*clip, 3'200'000), 200, "video/mp4");
        for (const char* kind : {"low", "high"}) {
            std::string link = server.url(std::string("/media/") + kind + ".720.mp4");
            std::string escaped;
            // Each slash in the link is written as backslash-slash, as in a JSON-escaped string,
            // so the page parser has to undo that escaping to find the link.
            for (char c : link) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
            server.get(std::string("/embed/") + kind,
                       FixtureServer::Response::text("<video><source src=\"" + escaped + "\"></video>", 200,
                                                     "text/html; charset=utf-8"));
        }
        server.get("/media/low.360.mp4", stream);
        server.get("/media/high.720.mp4", stream);
    }
    void TearDown() override {
        if (root->presentedViewController()) root->dismissViewControllerAnimated(false);
        drainMainQueue();
        root.reset();
        window.reset();
        CatalogueStoreTest::TearDown();
    }

    // A music group of `count` videos, one "English" version each, every one
    // with a stream of grade 2 at the fixture server.
    std::vector<std::shared_ptr<VideoUnitEntity>> musicGroup(std::int64_t titleId, int count) {
        auto title = makeTitle(2, titleId, "Artist " + std::to_string(titleId));
        auto group = makeGroup(title, 2);
        std::vector<std::shared_ptr<VideoUnitEntity>> units;
        for (int i = 0; i < count; ++i) {
            // Unit numbers count from 1 and remote ids from titleId*100; for title 7 and three
            // videos the units are 1, 2, 3 with ids 700, 701, 702, and each version reuses its
            // unit's id.
            auto unit = makeUnit(group, i + 1, titleId * 100 + i);
            unit->setYear(2000 + i);
            unit->setTitle("Video " + std::to_string(i));
            auto language = makeLanguage(unit, titleId * 100 + i, "English", server.url("/embed/low?oid=1"));
            // Every version gets one stream of grade 2 at the plain clip with size 4e6, the stream
            // the session tests start with through qualities().front().
            makeQuality(language, 2, server.url("/clip.mp4"), 4e6);
            units.push_back(unit);
        }
        save();
        return units;
    }
    static std::shared_ptr<LanguageEntity> english(const std::shared_ptr<VideoUnitEntity>& unit) {
        for (const auto& l : unit->languages())
            if (l->name() == "English") return l;
        return nullptr;
    }
    // Marks the version downloaded and puts the clip where downloads put it.
    void download(const std::shared_ptr<LanguageEntity>& language, std::int64_t grade = 2, double date = 0) {
        auto artwork = language->videoUnit()->artworkEntity();
        // The file path comes from the title's artwork type and the version's remote id; the
        // parent folders are created first because the stream write does not create them.
        const auto path = downloadedPath(*artwork->type(), *language->remoteId());
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        auto clip = fixtures::movieClip();
        std::ofstream(path, std::ios::binary) << *clip;
        language->setIsDownloaded(true);
        language->setDownloadedQualityGrade(grade);
        // The date defaults to 0; the files-screen test passes 100, 200 and 300.
        language->setDownloadedDate(NSDate(date));
        save();
    }
    std::shared_ptr<VideoPlayerViewController> shownPlayer() const {
        return std::dynamic_pointer_cast<VideoPlayerViewController>(root->presentedViewController());
    }
    // Keeps only the manager's log lines and strips the 18-character prefix, so tests compare the
    // bare messages in order.
    std::vector<std::string> managerLines() const {
        std::vector<std::string> out;
        for (const auto& l : log.lines())
            if (l.rfind("[PlaybackManager] ", 0) == 0) out.push_back(l.substr(18));
        return out;
    }
    // Analytics calls whose value is stream_results; the session tests expect one per finished
    // stream and none for files.
    std::vector<Flurry::Call> streamResults() const {
        std::vector<Flurry::Call> out;
        for (const auto& c : Flurry::calls())
            if (c.value == "stream_results") out.push_back(c);
        return out;
    }
    // Waits until the unit's stored fraction is this value in the default context.
    bool storedFraction(const std::shared_ptr<VideoUnitEntity>& unit, double fraction) {
        // Polls with a limit of 10 because the save lands asynchronously; the optional is compared
        // exactly, so an empty value never matches.
        return runUntil([&] { return unit->currentPlayback() == fraction; }, 10);
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIViewController> root;
};

// ---- position memory ----

TEST_F(PlaybackSessionTest, PositionIsSavedEveryFiveSecondsOnlyWhilePlayingAndActive) {
    auto unit = musicGroup(1, 1).front();
    auto player = std::make_shared<FakePlayer>();
    auto sync = PlaybackProgressSynchronizer::synchronizerForVideoUnit(unit, player);
    // track starts the periodic save; nothing is stored during the first 4.9 seconds.
    sync->track();
    player->time = 2.5;
    advance(4.9);
    drainMainQueue();
    EXPECT_FALSE(unit->currentPlayback().has_value());
    // The five-second tick saves 2.5 over the length 10, that is 0.25, and keeps the raw 2.5
    // seconds as the start point.
    advance(0.1);
    ASSERT_TRUE(storedFraction(unit, 0.25));
    EXPECT_EQ(unit->initialPlayback(), 2.5);

    // Paused: no saves.
    player->state = 2;
    player->time = 3;
    advance(10);
    // Waiting for the global queue and draining the main queue gives any save a tick may have
    // started time to land before the check.
    dispatchWaitForGlobalQueueIdle();
    drainMainQueue();
    EXPECT_EQ(unit->currentPlayback(), 0.25);
    // In the background: no saves, even while playing.
    player->state = 1;
    // Still playing but in the background, the ticks save nothing; back in the foreground the next
    // tick stores 3 over 10, that is 0.3.
    UIApplication::sharedApplication()->enterBackground();
    advance(10);
    drainMainQueue();
    EXPECT_EQ(unit->currentPlayback(), 0.25);
    UIApplication::sharedApplication()->enterForeground();
    advance(5);
    ASSERT_TRUE(storedFraction(unit, 0.3));

    // The player gone: the timer stops.
    player.reset();
    advance(5);
    EXPECT_FALSE(sync->isTracking());
}

TEST_F(PlaybackSessionTest, EndOfAVideoStoresOneAndAStartOfPointNineNine) {
    auto unit = musicGroup(1, 1).front();
    auto player = std::make_shared<FakePlayer>();
    auto sync = PlaybackProgressSynchronizer::synchronizerForVideoUnit(unit, player);
    // A position equal to the length while playing stores the fraction 1, and the start point
    // becomes the float 0.99 widened to double, which the check reproduces with the same cast.
    player->time = 10;
    sync->sync();
    ASSERT_TRUE(storedFraction(unit, 1.0));
    EXPECT_EQ(unit->initialPlayback(), static_cast<double>(0.99f));
    // Paused a second before the end: that position.
    player->time = 9;
    player->state = 2;
    sync->sync();
    ASSERT_TRUE(storedFraction(unit, 0.9));
    EXPECT_EQ(unit->initialPlayback(), 9.0);
}

TEST_F(PlaybackSessionTest, UnknownLengthsSaveNothing) {
    auto unit = musicGroup(1, 1).front();
    auto player = std::make_shared<FakePlayer>();
    auto sync = PlaybackProgressSynchronizer::synchronizerForVideoUnit(unit, player);
    // NaN, zero, negative and infinite lengths each give no fraction, and so does a NaN position
    // over a good length.
    for (double duration : {std::nan(""), 0.0, -1.0, static_cast<double>(INFINITY)}) {
        player->duration = duration;
        player->time = 1;
        sync->sync();
    }
    player->duration = 10;
    player->time = std::nan("");
    sync->sync();
    // The queue wait and the 0.2 run let any save started by these calls land before both values
    // are checked to be still empty.
    dispatchWaitForGlobalQueueIdle();
    runUntil([] { return false; }, 0.2);
    EXPECT_FALSE(unit->currentPlayback().has_value());
    EXPECT_FALSE(unit->initialPlayback().has_value());
}

TEST_F(PlaybackSessionTest, ASaveStandsWhenTheSynchronizerIsFreedAtOnce) {
    auto unit = musicGroup(1, 1).front();
    auto player = std::make_shared<FakePlayer>();
    player->time = 4;
    // The synchronizer is a temporary destroyed at the end of this statement, yet its save of 4
    // over 10 still reaches the store.
    PlaybackProgressSynchronizer::synchronizerForVideoUnit(unit, player)->sync();
    ASSERT_TRUE(storedFraction(unit, 0.4));
    EXPECT_EQ(unit->initialPlayback(), 4.0);
}

// ---- the session ----

TEST_F(PlaybackSessionTest, WatchStreamsWithARatingPingAndWalksToTheNeighbours) {
    // Three videos of title 7: the first starts at 0.5, the second is downloaded, the third keeps
    // its version but loses its stream, so each step of Next takes a different path.
    auto units = musicGroup(7, 3);
    download(english(units[1]));
    units[0]->setInitialPlayback(0.5);
    // The last one has no stream stored: the refresh finds its only one.
    context()->deleteObject(english(units[2])->qualities().front());
    save();

    auto manager = PlaybackManager::managerWithVideoUnit(units[0]);
    manager->playVideoWithLanguage(english(units[0]), english(units[0])->qualities().front());
    auto player = shownPlayer();
    ASSERT_TRUE(player);
    EXPECT_EQ(manager->videoPlayerViewController(), player);
    // The stack is the whole music group in order, with a next video allowed and no previous one
    // from the first.
    EXPECT_EQ(manager->playableStack(), units);
    EXPECT_EQ(manager->requiredLanguageName(), "English");
    EXPECT_EQ(manager->requiredQualityGrage(), 2);
    EXPECT_TRUE(manager->tracksPlayerStatus());
    EXPECT_EQ(player->mediaPlayer()->contentURL(), server.url("/clip.mp4"));
    EXPECT_EQ(player->mediaPlayer()->initialPlaybackTime(), 0.5);
    EXPECT_TRUE(player->canPlayNextVideo());
    EXPECT_FALSE(player->canPlayPreviousVideo());
    // One rating ping carries the title id 7 as its id.
    ASSERT_TRUE(server.waitForRequests("/api/serials/set_rating/", 1));
    EXPECT_EQ(server.lastRequest("/api/serials/set_rating/")->query["id"], "7");
    EXPECT_TRUE(manager->progressSynchronizer()->isTracking());

    // Next: the downloaded file.
    log.clear();
    manager->videoPlayerRequestNextVideo();
    // The downloaded file plays at once, without a refresh, from a file URL, and the manager does
    // not follow player status for it.
    EXPECT_EQ(managerLines(), (std::vector<std::string>{"----------", "Play downloaded video"}));
    EXPECT_EQ(shownPlayer(), player);
    EXPECT_EQ(manager->playableVideo(), units[1]);
    EXPECT_EQ(player->mediaPlayer()->contentURL().rfind("file://", 0), 0u);
    EXPECT_FALSE(manager->tracksPlayerStatus());

    // Next: the stream of the nearest lower grade, after a refresh.
    log.clear();
    manager->videoPlayerRequestNextVideo();
    // The third video has no stored stream, so the manager refreshes it through the low embed
    // page, which yields only the 360-line stream, below the required grade 2; that stream is
    // played.
    ASSERT_TRUE(runUntil([&] { return manager->tracksPlayerStatus(); }, 20));
    EXPECT_EQ(managerLines(), (std::vector<std::string>{"----------", "Update Video Unit Info",
                                                        "Search Language Quality...", "Requested Language Exist.",
                                                        "Search Requested Quality...", "Requested Quality Exist."}));
    EXPECT_EQ(manager->playableVideo(), units[2]);
    // Only a lower grade was found: it plays.
    EXPECT_EQ(player->mediaPlayer()->contentURL(), server.url("/media/low.360.mp4"));
    EXPECT_FALSE(player->canPlayNextVideo());
    EXPECT_TRUE(player->canPlayPreviousVideo());
    // The ping count is still one after three videos.
    EXPECT_EQ(server.requestCount("/api/serials/set_rating/"), 1u);

    // The end of the stack closes the player.
    log.clear();
    // At the end of the stack the manager logs its no-next line, and after the 0.4 second close
    // the player is gone and playableVideo is back on the first unit.
    manager->videoPlayerRequestNextVideo();
    EXPECT_EQ(managerLines(), (std::vector<std::string>{"----------", "The are no next video..."}));
    advance(0.4);
    EXPECT_FALSE(shownPlayer());
    EXPECT_FALSE(manager->videoPlayerViewController());
    EXPECT_EQ(manager->playableVideo(), units[0]);
}

// Going back from the fourth video: the third only links to the high page, whose 720-line stream
// is above grade 2, so the manager goes on back; the second has no English version and is passed
// over too; the first plays its stored stream.
TEST_F(PlaybackSessionTest, NeighboursWithoutTheLanguageOrAStreamAreSkipped) {
    auto units = musicGroup(8, 4);
    // The second has no "English"; the third only a higher grade.
    english(units[1])->setName("Deutsch");
    english(units[2])->setVkLink(server.url("/embed/high?oid=1"));
    context()->deleteObject(english(units[2])->qualities().front());
    save();
    auto manager = PlaybackManager::managerWithVideoUnit(units[3]);
    manager->playVideoWithLanguage(english(units[3]), english(units[3])->qualities().front());
    log.clear();
    manager->videoPlayerRequestPreviousVideo();
    ASSERT_TRUE(runUntil([&] { return log.contains("[PlaybackManager] Requested Quality Exist."); }, 20));
    EXPECT_EQ(manager->playableVideo(), units[0]);
    // The log shows one refresh block per unit visited, each opened by the separator line.
    EXPECT_EQ(managerLines(),
              (std::vector<std::string>{
                  "----------", "Update Video Unit Info", "Search Language Quality...", "Requested Language Exist.",
                  "Search Requested Quality...", "Requested Quality Not Found. Request previous episode.", "----------",
                  "Update Video Unit Info", "Search Language Quality...",
                  "Requested Language Not Found. Request previous video.", "----------", "Update Video Unit Info",
                  "Search Language Quality...", "Requested Language Exist.", "Search Requested Quality...",
                  "Requested Quality Exist."}));
    // On the first unit, previous closes.
    log.clear();
    // The first unit has no previous one, and the manager logs the same no-next line it uses at
    // the end of the stack.
    manager->videoPlayerRequestPreviousVideo();
    EXPECT_EQ(managerLines(), (std::vector<std::string>{"----------", "The are no next video..."}));
}

// The second video's page answers 503, but it holds two stored streams: grade 2 at the clip and
// grade 1 at the 360 stream.
TEST_F(PlaybackSessionTest, ANeighbourWhosePageIsDownPlaysTheStreamsItHad) {
    auto units = musicGroup(15, 2);
    server.get("/embed/down", FixtureServer::Response::withStatus(503));
    english(units[1])->setVkLink(server.url("/embed/down?oid=1"));
    makeQuality(english(units[1]), 1, server.url("/media/low.360.mp4"), 3.2e6);
    save();
    auto manager = PlaybackManager::managerWithVideoUnit(units[0]);
    manager->playVideoWithLanguage(english(units[0]), english(units[0])->qualities().front());
    log.clear();
    manager->videoPlayerRequestNextVideo();
    // The wait also ends on a Request next line, so a wrong turn fails on the log check below
    // instead of waiting out the limit.
    ASSERT_TRUE(runUntil(
        [&] { return log.contains("[PlaybackManager] Requested Quality Exist.") || log.contains("Request next"); },
        20));
    EXPECT_EQ(server.requestCount("/embed/down"), 1u);
    EXPECT_EQ(manager->playableVideo(), units[1]);
    EXPECT_EQ(managerLines(), (std::vector<std::string>{"----------", "Update Video Unit Info",
                                                        "Search Language Quality...", "Requested Language Exist.",
                                                        "Search Requested Quality...", "Requested Quality Exist."}));
    // The stored grade 2 stream is chosen, not the lower one.
    EXPECT_EQ(shownPlayer()->mediaPlayer()->contentURL(), server.url("/clip.mp4"));
    // The failed refresh is flagged; both streams it had are still stored.
    auto language = english(units[1]);
    EXPECT_EQ(language->parseError(), true);
    EXPECT_EQ(language->qualities().size(), 2u);
    // Fetching from the default context checks that both streams are still saved, not just held on
    // the in-memory relationship.
    EXPECT_EQ(MR_findAllWithPredicate<QualityEntity>(NSKeyPath("language") == language, MR_defaultContext()).size(),
              2u);
}

// The second video's page answers after 0.3 seconds; the player is closed before that, so the late
// answer must neither show a player nor get as far as picking a stream.
TEST_F(PlaybackSessionTest, ALateNeighbourAnswerAfterACloseShowsNothing) {
    auto units = musicGroup(9, 2);
    FixtureServer::Response slow = FixtureServer::Response::text("<html></html>", 200, "text/html; charset=utf-8");
    slow.delay = 0.3;
    server.get("/embed/slow", slow);
    english(units[1])->setVkLink(server.url("/embed/slow?oid=1"));
    save();
    auto manager = PlaybackManager::managerWithVideoUnit(units[0]);
    manager->playVideoWithLanguage(english(units[0]), english(units[0])->qualities().front());
    auto player = shownPlayer();
    manager->videoPlayerRequestNextVideo();
    player->closePlayer();
    advance(0.4);
    ASSERT_FALSE(shownPlayer());
    ASSERT_TRUE(server.waitForRequests("/embed/slow", 1));
    // Running a second past the answer gives any late handling time to act.
    runUntil([] { return false; }, 1.0);
    EXPECT_FALSE(shownPlayer());
    EXPECT_FALSE(log.contains("[PlaybackManager] Requested Quality Exist."));
}

TEST_F(PlaybackSessionTest, AMissingFileWithNoStreamShowsFileMissed) {
    auto units = musicGroup(10, 1);
    auto language = english(units[0]);
    language->setIsDownloaded(true);  // marked, but no file
    save();
    auto manager = PlaybackManager::managerWithVideoUnit(units[0]);
    // With no quality to fall back on, nothing is presented and a single alert says File Missed...
    // with a Cancel button.
    manager->playVideoWithLanguage(language, nullptr);
    EXPECT_FALSE(shownPlayer());
    auto alerts = UIApplication::sharedApplication()->visibleAlertViews();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "File Missed...");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "Cancel");
    // With a quality chosen, its stream plays instead.
    manager->playVideoWithLanguage(language, language->qualities().front());
    ASSERT_TRUE(shownPlayer());
    EXPECT_EQ(shownPlayer()->mediaPlayer()->contentURL(), server.url("/clip.mp4"));
    // From the files screen a missing file does nothing.
    root->dismissViewControllerAnimated(false);
    auto files = PlaybackManager::managerWithVideoUnit(units[0]);
    files->playDownloadedLanguage(language);
    EXPECT_FALSE(shownPlayer());
}

// Two music titles whose groups share number 2 and the language name English; downloads are dated
// 100, 200 and 300, and mine[0] is at grade 3.
TEST_F(PlaybackSessionTest, TheFilesScreenStackIsTheTitlesOwnGroup) {
    auto mine = musicGroup(11, 3);
    auto other = musicGroup(12, 2);  // the same group number and language name
    download(english(mine[2]), 2, 100);
    download(english(other[0]), 2, 200);
    download(english(mine[0]), 3, 300);
    auto manager = PlaybackManager::managerWithVideoUnit(mine[2]);
    manager->playDownloadedLanguage(english(mine[2]));
    ASSERT_TRUE(shownPlayer());
    // The stack holds only this title's downloaded units, mine[0] and mine[2]; mine[1] was never
    // downloaded and other[0] belongs to another title.
    EXPECT_EQ(manager->playableStack(), (std::vector<std::shared_ptr<VideoUnitEntity>>{mine[0], mine[2]}));
    // The required grade is the played file's 2, and moving to the grade-3 file still plays it
    // from disk.
    EXPECT_EQ(manager->requiredQualityGrage(), 2);
    EXPECT_FALSE(manager->tracksPlayerStatus());
    EXPECT_TRUE(shownPlayer()->canPlayPreviousVideo());
    EXPECT_FALSE(shownPlayer()->canPlayNextVideo());
    manager->videoPlayerRequestPreviousVideo();
    EXPECT_EQ(manager->playableVideo(), mine[0]);
    EXPECT_TRUE(log.contains("[PlaybackManager] Play downloaded video"));
    // A file ends: nothing logged for analytics.
    manager->videoPlayerPlaybackFinishedWithError(false);
    EXPECT_TRUE(streamResults().empty());
}

// Each finish of a stream logs one stream_results call, VK OK without error and VK ERROR with one;
// the first is a timed event, and finishing stops position tracking.
TEST_F(PlaybackSessionTest, AStreamThatEndsOrFailsLogsStreamResults) {
    auto units = musicGroup(13, 1);
    auto manager = PlaybackManager::managerWithVideoUnit(units[0]);
    manager->playVideoWithLanguage(english(units[0]), english(units[0])->qualities().front());
    manager->videoPlayerPlaybackFinishedWithError(false);
    manager->videoPlayerPlaybackFinishedWithError(true);
    auto calls = streamResults();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].parameters, (std::map<std::string, std::string>{{"VK", "OK"}}));
    EXPECT_EQ(calls[1].parameters, (std::map<std::string, std::string>{{"VK", "ERROR"}}));
    EXPECT_TRUE(calls[0].timed);
    EXPECT_FALSE(manager->progressSynchronizer()->isTracking());
}

// The real clip streams from the fixture server to its end, which logs VK OK, stores fraction 1
// with the 0.99f start point and, with a stack of one, closes the player.
TEST_F(PlaybackSessionTest, AStreamPlaysToItsEndAndTheManagerRemembersIt) {
    auto units = musicGroup(14, 1);
    auto manager = PlaybackManager::managerWithVideoUnit(units[0]);
    manager->playVideoWithLanguage(english(units[0]), english(units[0])->qualities().front());
    ASSERT_TRUE(runUntil([&] { return !streamResults().empty(); }, 20));
    EXPECT_EQ(streamResults()[0].parameters.at("VK"), "OK");
    ASSERT_TRUE(storedFraction(units[0], 1.0));
    EXPECT_EQ(units[0]->initialPlayback(), static_cast<double>(0.99f));
    advance(0.4);
    EXPECT_FALSE(shownPlayer());  // no next video: the player closed
}

}  // namespace
