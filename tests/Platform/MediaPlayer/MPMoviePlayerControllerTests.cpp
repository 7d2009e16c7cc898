// The movie player over libmpv, played for real: a file and an http stream,
// failures, seeking, stopping, teardown while loading, and decoded frames.
#include <cairo.h>
#include <link.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

#include "Foundation/NSFileManager.h"
#include "Foundation/NSNotificationCenter.h"
#include "MediaPlayer/MPMoviePlayerController.h"
#include "MediaPlayer/MPVLibrary.h"
#include "MediaPlayer/MPVolumeView.h"
#include "Support/FixtureServer.h"
#include "Support/MovieTestSupport.h"
#include "Support/PlovixTest.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIView.h"

namespace {

// Seconds that runUntil waits for loading, playing or finishing before the check fails.
constexpr double kPlayTimeout = 20;

class MPMoviePlayerControllerTest : public PlovixTest {
protected:
    void SetUp() override {
        PlovixTest::SetUp();
        // Each test gets a fresh clip in the sandbox, along with its file URL.
        clipPath = writeMovieClip("clip.mp4");
        ASSERT_FALSE(clipPath.empty()) << "ffmpeg could not make the clip";
        clipURL = MPMoviePlayerController::fileURLWithPath(clipPath);
    }

    // True once a finish notification of any reason has arrived.
    static bool finished(const MoviePlayerEvents& events) { return events.finishCount() > 0; }

    std::string clipPath, clipURL;
};

TEST_F(MPMoviePlayerControllerTest, FilePlaysToItsEndWithLoadStatesOnTheMainThread) {
    auto player = std::make_shared<MPMoviePlayerController>(clipURL);
    MoviePlayerEvents events(player);
    // Unknown until the movie loads, so NaN rather than 0.
    EXPECT_TRUE(std::isnan(player->duration()));
    player->prepareToPlay();
    // load:1 is the first load state reported. Preparing alone starts no playback, so the state is
    // still Stopped.
    ASSERT_TRUE(runUntil([&] { return events.contains("load:1"); }, kPlayTimeout));
    EXPECT_EQ(player->playbackState(), MPMoviePlaybackStateStopped);
    player->play();
    EXPECT_EQ(player->playbackState(), MPMoviePlaybackStatePlaying);
    ASSERT_TRUE(runUntil([&] { return finished(events); }, kPlayTimeout));

    EXPECT_NEAR(player->duration(), 2.0, 0.1);
    // The position of a movie played to its end is its duration.
    EXPECT_EQ(player->currentPlaybackTime(), player->duration());
    EXPECT_EQ(player->playbackState(), MPMoviePlaybackStateStopped);
    EXPECT_EQ(events.lastFinishReason(), MPMovieFinishReasonPlaybackEnded);
    EXPECT_TRUE(events.contains("load:3"));  // playable and playthrough OK
    EXPECT_TRUE(events.contains("state:1"));
    EXPECT_EQ(events.events().back(), "finish:0");
    EXPECT_EQ(events.finishCount(), 1);
    EXPECT_TRUE(events.allOnMainThread());
    // The clip's picture size: 64 x 36.
    EXPECT_EQ(player->naturalSize(), CGSizeMake(64, 36));
}

TEST_F(MPMoviePlayerControllerTest, StreamPlaysOverHTTPWithRanges) {
    FixtureServer server;
    auto clip = fixtures::movieClip();
    ASSERT_TRUE(clip);
    server.get("/movie.mp4", FixtureServer::Response::text(*clip, 200, "video/mp4"));
    auto player = std::make_shared<MPMoviePlayerController>(server.url("/movie.mp4"));
    player->setMovieSourceType(MPMovieSourceTypeStreaming);
    MoviePlayerEvents events(player);
    player->prepareToPlay();
    player->play();
    ASSERT_TRUE(runUntil([&] { return finished(events); }, kPlayTimeout));
    EXPECT_EQ(events.lastFinishReason(), MPMovieFinishReasonPlaybackEnded);
    EXPECT_NEAR(player->duration(), 2.0, 0.1);
    ASSERT_GE(server.requestCount("/movie.mp4"), 1u);
    // The player reads the stream with range requests, seen as a Range header on the last request.
    EXPECT_TRUE(server.lastRequest("/movie.mp4")->headers.valueForKey("Range").has_value());
}

TEST_F(MPMoviePlayerControllerTest, WhatCannotBePlayedFinishesWithAnError) {
    FixtureServer server;
    // Inside the sandbox, but 4096 bytes of 'x' rather than a movie.
    const std::string broken = NSFileManager::defaultManager().libraryPath() + "/broken.mp4";
    {
        std::ofstream out(broken);
        out << std::string(4096, 'x');
    }
    TemporaryFolder outside;
    const std::string foreign = outside.path() + "/clip.mp4";
    // A valid clip, placed outside the sandbox.
    std::filesystem::copy_file(clipPath, foreign);
    struct Case {
        std::string address;
        const char* why;
    };
    // Each address fails for a different reason: its contents, the server, a missing file, its
    // location, its scheme, a path given without a file URL, and no address at all.
    const Case cases[] = {
        {MPMoviePlayerController::fileURLWithPath(broken), "not a movie"},
        {server.url("/missing.mp4"), "404"},
        {MPMoviePlayerController::fileURLWithPath(clipPath + ".gone"), "no such file"},
        {MPMoviePlayerController::fileURLWithPath(foreign), "a file outside the sandbox"},
        {"ftp://127.0.0.1/clip.mp4", "not http or https"},
        {clipPath, "a bare path"},
        {"", "empty"},
    };
    for (const auto& c : cases) {
        auto player = std::make_shared<MPMoviePlayerController>(c.address);
        MoviePlayerEvents events(player);
        player->prepareToPlay();
        player->play();
        // Every case must end in a finish notification, not hang, even though play follows
        // prepareToPlay.
        ASSERT_TRUE(runUntil([&] { return finished(events); }, kPlayTimeout)) << c.why;
        EXPECT_EQ(events.lastFinishReason(), MPMovieFinishReasonPlaybackError) << c.why;
        EXPECT_EQ(player->playbackState(), MPMoviePlaybackStateStopped) << c.why;
        // Playthrough is never reported for any of them.
        EXPECT_EQ(player->loadState() & MPMovieLoadStatePlaythroughOK, 0u) << c.why;
    }
}

// A playlist, an edit list or a concatenation list in the sandbox (also one
// downloaded as an "mp4") names a movie outside it: the player refuses each,
// and nothing opens the outside movie, which inotify would report.
TEST_F(MPMoviePlayerControllerTest, FilesThatNameOtherFilesNeverOpenThem) {
    TemporaryFolder outside;
    const std::string secret = outside.path() + "/secret.mp4";
    std::filesystem::copy_file(clipPath, secret);
    // Non-blocking, so a read returns at once when no event is waiting.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Watches the outside folder for any open or read of its files.
    ASSERT_GE(inotify_add_watch(watch, outside.path().c_str(), IN_OPEN | IN_ACCESS), 0);
    auto opensOutside = [&] {
        alignas(inotify_event) char buffer[4096];
        long events = 0;
        // Adds up the bytes of pending events rather than counting them, so any nonzero sum means
        // the folder was touched. The loop ends when read fails because nothing is pending.
        for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) events += n;
        return events;
    };

    const std::string library = NSFileManager::defaultManager().libraryPath();
    // Each names the outside movie by its absolute path: an M3U playlist, the same behind an mp4
    // name, a bare path, an mpv edit list under both names, an HLS playlist, and an ffconcat list.
    const std::pair<const char*, std::string> files[] = {
        {"list.m3u", "#EXTM3U\n#EXTINF:2,Secret\n" + secret + "\n"},
        {"list.mp4", "#EXTM3U\n" + secret + "\n"},
        {"plain.mp4", secret + "\n"},
        {"cut.edl", "# mpv EDL v0\n" + secret + ",0,2\n"},
        {"cut.mp4", "# mpv EDL v0\n" + secret + ",0,2\n"},
        {"stream.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n" + secret + "\n#EXT-X-ENDLIST\n"},
        {"joined.mp4", "ffconcat version 1.0\nfile '" + secret + "'\n"},
    };
    for (const auto& [name, content] : files) {
        // Written into the library folder, which is inside the sandbox.
        std::ofstream(library + "/" + name) << content;
        auto player =
            std::make_shared<MPMoviePlayerController>(MPMoviePlayerController::fileURLWithPath(library + "/" + name));
        MoviePlayerEvents events(player);
        player->prepareToPlay();
        player->play();
        ASSERT_TRUE(runUntil([&] { return finished(events); }, kPlayTimeout)) << name;
        EXPECT_EQ(events.lastFinishReason(), MPMovieFinishReasonPlaybackError) << name;
        // Refused before it ever became playable.
        EXPECT_EQ(player->loadState() & MPMovieLoadStatePlayable, 0u) << name;
        // Checked after each file, so a failure names the one that reached outside.
        EXPECT_EQ(opensOutside(), 0) << name;
    }

    // The watch sees an open when there is one.
    std::ifstream(secret).get();
    // runUntil allows the event a moment to arrive.
    EXPECT_TRUE(runUntil([&] { return opensOutside() > 0; }, 5));
    close(watch);
}

// Without the player library (not installed, or without a function the player
// calls) every movie fails as one that cannot load, with the reason in its
// error and one log line; the library is there again once the names are back.
TEST_F(MPMoviePlayerControllerTest, WithoutThePlayerLibraryEveryMovieFailsToLoad) {
    struct Case {
        std::string library;
        std::string reason;
    };
    // A library that does not exist, and one that loads but lacks mpv_create. Each reason is the
    // text the loader reports.
    const Case cases[] = {
        {"libplovix-no-such-player.so", "libplovix-no-such-player.so: cannot open shared object file"},
        {"libz.so.1", "undefined symbol: mpv_create"},
    };
    for (const auto& c : cases) {
        // Points the player at this one library name only.
        detail::setMPVLibraryNames({c.library});
        // Two attempts per case: the second player must fail the same way and log its one line
        // again, since the log is cleared each time.
        for (int attempt = 0; attempt < 2; ++attempt) {
            log.clear();
            auto player = std::make_shared<MPMoviePlayerController>(clipURL);
            MoviePlayerEvents events(player);
            std::string error;
            // Limited to this player as sender, so it reads the error text from this player's own
            // finish notification.
            auto token = NSNotificationCenter::defaultCenter().addObserverForName(
                std::string(MPMoviePlayerPlaybackDidFinishNotification), player.get(), nullptr,
                [&](const NSNotification& n) {
                    error = n.userInfo.value(std::string(MPMoviePlayerPlaybackErrorUserInfoKey), "");
                });
            // No prepareToPlay: play alone must start loading.
            player->play();
            ASSERT_TRUE(runUntil([&] { return finished(events); }, kPlayTimeout)) << c.library;
            NSNotificationCenter::defaultCenter().removeObserver(token);
            EXPECT_EQ(events.lastFinishReason(), MPMovieFinishReasonPlaybackError) << c.library;
            EXPECT_EQ(player->playbackState(), MPMoviePlaybackStateStopped) << c.library;
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            const auto lines = log.lines();
            // Exactly one log line carries the reason.
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string& l) { return l.find(c.reason) != std::string::npos; }),
                      1)
                << c.library;
            // Stopping a player that has already finished posts no second finish.
            player->stop();
            drainMainQueue();
            EXPECT_EQ(events.finishCount(), 1) << c.library;
        }
    }
    // With the names reset, a new player loads the clip again.
    detail::setMPVLibraryNames({});
    auto player = std::make_shared<MPMoviePlayerController>(clipURL);
    MoviePlayerEvents events(player);
    player->prepareToPlay();
    ASSERT_TRUE(runUntil([&] { return events.contains("load:1"); }, kPlayTimeout));
}

// The library is opened off the main thread when the names change (as at the
// first movie of a process): the player is loading meanwhile, a stop ends it
// as the user's exit, a player freed meanwhile posts nothing, the next plays.
TEST_F(MPMoviePlayerControllerTest, WhileTheLibraryOpensThePlayerIsLoading) {
    int finishes = 0;
    // Counts finish notifications from every player, including the freed one.
    auto token = NSNotificationCenter::defaultCenter().addObserverForName(
        std::string(MPMoviePlayerPlaybackDidFinishNotification), nullptr, nullptr,
        [&](const NSNotification&) { ++finishes; });

    detail::setMPVLibraryNames({});
    auto gone = std::make_shared<MPMoviePlayerController>(clipURL);
    gone->play();
    // Freed while the library is still opening; it must post no finish.
    gone.reset();
    // Its opening still runs on a global queue: let it end before the names
    // are reset, or it would answer for the next player.
    ASSERT_TRUE(runUntil([] { return detail::mpvLibraryAnswered(); }, kPlayTimeout));

    detail::setMPVLibraryNames({});
    auto stopped = std::make_shared<MPMoviePlayerController>(clipURL);
    MoviePlayerEvents stoppedEvents(stopped);
    // The initial time is reported at once and the state is Playing, though the library is still
    // opening.
    stopped->setInitialPlaybackTime(1.0);
    stopped->play();
    EXPECT_EQ(stopped->currentPlaybackTime(), 1.0);
    EXPECT_EQ(stopped->playbackState(), MPMoviePlaybackStatePlaying);
    stopped->stop();
    ASSERT_TRUE(runUntil([&] { return finished(stoppedEvents); }, kPlayTimeout));
    // Stopped during the opening, so it ends as a user exit and never reaches load:1.
    EXPECT_EQ(stoppedEvents.lastFinishReason(), MPMovieFinishReasonUserExited);
    EXPECT_FALSE(stoppedEvents.contains("load:1"));
    // Waits for this opening as well before the names change again.
    ASSERT_TRUE(runUntil([] { return detail::mpvLibraryAnswered(); }, kPlayTimeout));

    detail::setMPVLibraryNames({});
    auto player = std::make_shared<MPMoviePlayerController>(clipURL);
    MoviePlayerEvents events(player);
    // Set before play, so playback starts at 1.5 of the 2 s clip.
    player->setCurrentPlaybackTime(1.5);
    player->play();
    ASSERT_TRUE(runUntil([&] { return finished(events); }, kPlayTimeout));
    EXPECT_EQ(events.lastFinishReason(), MPMovieFinishReasonPlaybackEnded);
    EXPECT_TRUE(events.contains("load:1"));
    EXPECT_EQ(stoppedEvents.finishCount(), 1);
    // Two finishes in all, from the stopped player and this one; the freed player sent none.
    EXPECT_EQ(finishes, 2);
    NSNotificationCenter::defaultCenter().removeObserver(token);
}

// The libraries this program was linked with, from its own dynamic section.
std::vector<std::string> linkedLibraries() {
    // The string table is found first, because each DT_NEEDED entry is an offset into it.
    const char* strings = nullptr;
    for (const ElfW(Dyn)* d = _DYNAMIC; d->d_tag != DT_NULL; ++d)
        if (d->d_tag == DT_STRTAB) strings = reinterpret_cast<const char*>(d->d_un.d_ptr);
    std::vector<std::string> names;
    // The strings check skips the walk if no table was found.
    for (const ElfW(Dyn)* d = _DYNAMIC; strings && d->d_tag != DT_NULL; ++d)
        if (d->d_tag == DT_NEEDED) names.emplace_back(strings + d->d_un.d_val);
    return names;
}

TEST(MPVLibraryLinkTest, ProgramsDoNotLinkThePlayerLibrary) {
    const auto names = linkedLibraries();
    // A libc entry shows that the walk really read the dynamic section.
    ASSERT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.starts_with("libc."); }));
    // The player library must be loaded at run time and never appear as a link dependency.
    for (const auto& name : names) EXPECT_FALSE(name.starts_with("libmpv")) << name;
}

TEST_F(MPMoviePlayerControllerTest, StartsAtTheInitialTimeAndSeeks) {
    auto player = std::make_shared<MPMoviePlayerController>(clipURL);
    MoviePlayerEvents events(player);
    player->setInitialPlaybackTime(1.0);
    player->prepareToPlay();
    // Reported at once, before loading has done the seek.
    EXPECT_EQ(player->currentPlaybackTime(), 1.0);
    ASSERT_TRUE(runUntil([&] { return events.contains("load:3"); }, kPlayTimeout));
    // After loading, the real position is near 1.0.
    EXPECT_NEAR(player->currentPlaybackTime(), 1.0, 0.05);
    // The asked position is reported at once, before the seek is done.
    player->setCurrentPlaybackTime(0.5);
    EXPECT_EQ(player->currentPlaybackTime(), 0.5);
    ASSERT_TRUE(runUntil([&] { return std::abs(player->currentPlaybackTime() - 0.5) < 0.05; }, kPlayTimeout));
    // NaN is ignored, and the position stays near 0.5.
    player->setCurrentPlaybackTime(std::nan(""));
    EXPECT_NEAR(player->currentPlaybackTime(), 0.5, 0.05);
    player->play();
    ASSERT_TRUE(runUntil([&] { return finished(events); }, kPlayTimeout));
    EXPECT_EQ(events.lastFinishReason(), MPMovieFinishReasonPlaybackEnded);
}

TEST_F(MPMoviePlayerControllerTest, PauseHoldsThePositionAndStopEndsAsTheUsersExitOnce) {
    auto player = std::make_shared<MPMoviePlayerController>(clipURL);
    MoviePlayerEvents events(player);
    player->play();
    // Plays until the position has passed 0.3 s.
    ASSERT_TRUE(runUntil([&] { return player->currentPlaybackTime() > 0.3; }, kPlayTimeout));
    player->pause();
    EXPECT_EQ(player->playbackState(), MPMoviePlaybackStatePaused);
    // Runs what the player has queued before the held position is read.
    drainMainQueue();
    const double held = player->currentPlaybackTime();
    // The condition never holds, so this only spins the loop for 0.3 s.
    runUntil([] { return false; }, 0.3);
    EXPECT_NEAR(player->currentPlaybackTime(), held, 0.05);

    player->stop();
    EXPECT_EQ(player->playbackState(), MPMoviePlaybackStateStopped);
    ASSERT_TRUE(runUntil([&] { return finished(events); }, kPlayTimeout));
    EXPECT_EQ(events.lastFinishReason(), MPMovieFinishReasonUserExited);
    // Stop and pause after the finish must neither post again nor change the state.
    player->stop();
    player->pause();
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(events.finishCount(), 1);
    EXPECT_EQ(player->playbackState(), MPMoviePlaybackStateStopped);
}

TEST_F(MPMoviePlayerControllerTest, PlayerFreedWhileLoadingOrPlayingLeavesNoCallback) {
    FixtureServer server;
    auto clip = fixtures::movieClip();
    ASSERT_TRUE(clip);
    auto slow = FixtureServer::Response::text(*clip, 200, "video/mp4");
    // A 0.3 s delay keeps the first player loading when it is freed.
    slow.delay = 0.3;
    server.get("/slow.mp4", slow);
    int notifications = 0;
    auto token = NSNotificationCenter::defaultCenter().addObserverForName(
        std::string(MPMoviePlayerPlaybackDidFinishNotification), nullptr, nullptr,
        [&](const NSNotification&) { ++notifications; });
    for (const auto& address : {server.url("/slow.mp4"), clipURL}) {
        auto player = std::make_shared<MPMoviePlayerController>(address);
        player->prepareToPlay();
        player->play();
        // The file clip is freed only after it has played past 0.2 s.
        if (address == clipURL) runUntil([&] { return player->currentPlaybackTime() > 0.2; }, kPlayTimeout);
        player.reset();
    }
    // Gives any stray callback 0.8 s to arrive.
    runUntil([] { return false; }, 0.8);
    EXPECT_EQ(notifications, 0);
    NSNotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(MPMoviePlayerControllerTest, SystemVolumeReachesEveryVolumeView) {
    MPVolumeView a, b;
    int changes = 0;
    b.volumeSlider()->addTarget(
        &changes, [&](UIControl&) { ++changes; }, UIControlEventValueChanged);
    // Moving one view's slider sets the system volume and the other view's slider, firing its
    // value-changed target once.
    a.volumeSlider()->setValue(0.8f);
    EXPECT_FLOAT_EQ(MPVolumeView::systemVolume(), 0.8f);
    EXPECT_FLOAT_EQ(b.volumeSlider()->value(), 0.8f);
    EXPECT_EQ(changes, 1);
    // 3 is out of range, and the slider shows 1.0.
    MPVolumeView::setSystemVolume(3);
    EXPECT_FLOAT_EQ(b.volumeSlider()->value(), 1.0f);
    b.setShowsVolumeSlider(false);
    EXPECT_TRUE(b.volumeSlider()->isHidden());
}

TEST_F(MPMoviePlayerControllerTest, DecodedFramesAreRenderedAtTheSizeTheyAreDrawnAndPaintedByScalingMode) {
    MPMoviePlayerController::setOutputs({false, true});
    auto player = std::make_shared<MPMoviePlayerController>(clipURL);
    player->view()->setFrame(CGRectMake(0, 0, 128, 128));
    MoviePlayerEvents events(player);
    player->play();
    // Waits until a first frame has been decoded.
    ASSERT_TRUE(runUntil([&] { return player->currentFrame() != nullptr; }, kPlayTimeout));
    // Before the view is painted: its size at the screen's scale, the 64 x 36
    // picture fitted in 128 x 128 points.
    const auto scale = static_cast<double>(UIScreen::mainScreen()->scale());
    EXPECT_EQ(player->currentFrame()->width, static_cast<int>(128 * scale));
    // 64 x 36 fitted to 128 points wide gives 128 x 72, multiplied by the screen scale.
    EXPECT_EQ(player->currentFrame()->height, static_cast<int>(72 * scale));

    // Paints 128 x 128 points at a scale and answers the distinct colours of
    // its middle row and whether its top row is black.
    auto paint = [&](MPMovieScalingMode mode, int pixelsPerPoint) {
        player->setScalingMode(mode);
        const int side = 128 * pixelsPerPoint;
        // RGB24 stores 32 bits per pixel with the top byte unused, hence the masks below.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side);
        cairo_t* cr = cairo_create(surface);
        // Maps points to pixels, so drawFrame gets the same 128 x 128 point rectangle at either
        // scale.
        cairo_scale(cr, pixelsPerPoint, pixelsPerPoint);
        player->drawFrame(cr, CGRectMake(0, 0, 128, 128));
        cairo_surface_flush(surface);
        const auto* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        // Reads one 32-bit pixel, with rows spaced by the surface stride.
        auto pixel = [&](int x, int y) { return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4); };
        std::set<std::uint32_t> colours;
        for (int x = 0; x < side; ++x) colours.insert(pixel(x, side / 2) & 0xFFFFFF);
        // Samples the middle column, two pixels below the top.
        const bool topBlack = (pixel(side / 2, 2) & 0xFFFFFF) == 0;
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        return std::make_pair(colours.size(), topBlack);
    };
    auto frameSize = [&] { return std::make_pair(player->currentFrame()->width, player->currentFrame()->height); };
    // Aspect fit at 1x gives a 128 x 72 frame, with black bars above and below it.
    auto [fitColours, fitTopBlack] = paint(MPMovieScalingModeAspectFit, 1);
    EXPECT_GT(fitColours, 4u);  // a picture, not one colour
    EXPECT_TRUE(fitTopBlack);   // bars above a wide picture
    EXPECT_EQ(frameSize(), std::make_pair(128, 72));
    // Drawn twice as large: rendered again at that size.
    EXPECT_GT(paint(MPMovieScalingModeAspectFit, 2).first, 4u);
    EXPECT_EQ(frameSize(), std::make_pair(256, 144));
    auto [fillColours, fillTopBlack] = paint(MPMovieScalingModeAspectFill, 1);
    EXPECT_GT(fillColours, 4u);
    EXPECT_FALSE(fillTopBlack);  // filled to the edges
    // Aspect fill scales 36 up to 128, so the width becomes 64 * 128 / 36 = 227.6, rounded to 228.
    EXPECT_EQ(frameSize(), std::make_pair(228, 128));

    // Later pictures of the same size go into the same buffer.
    const auto* pixels = player->currentFrame()->pixels.get();
    const double shown = player->currentPlaybackTime();
    ASSERT_TRUE(runUntil([&] { return player->currentPlaybackTime() > shown + 0.3; }, kPlayTimeout));
    // A later picture of the same size went into the same buffer.
    EXPECT_EQ(player->currentFrame()->pixels.get(), pixels);
    EXPECT_EQ(frameSize(), std::make_pair(228, 128));
    player->stop();
}

}  // namespace
