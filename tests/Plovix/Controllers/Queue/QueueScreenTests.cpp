// The download-queue screen over the real queue: rows of running, paused and
// waiting downloads, their progress text, pause, resume and removal, the turbo
// mode button and its hint, and the menu badge that keeps counting news.
#include "Controllers/Common/Queue/QueueViewController.h"
#include "Controllers/Common/Queue/TurboModeHintPopover.h"
#include "Controllers/Parent/UINavigationControllerExtended.h"
#include "Managers/NewsManager.h"
#include "Plovix/Managers/DownloadsTestSupport.h"
#include "Services/ImageLoader/UIImageView+WebCache.h"
#include "Support/FakeImageLoader.h"
#include "Support/KeptPicture.h"
#include "UIKit/FixedFontMetrics.h"
#include "UIKit/Render/ModalOverlay.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

namespace {

// Every test gets a fake image loader, so poster requests are recorded and only finish when a test
// completes them.
class QueueScreenTest : public DownloadsTest {
protected:
    void SetUp() override {
        DownloadsTest::SetUp();
        images = FakeImageLoader::install();
    }
    void TearDown() override {
        // Five seconds of simulated time let pending animations and timers run out before anything
        // is torn down.
        advance(5);
        // The hint popover is shown through a static accessor, so it is hidden here to keep it
        // from reaching the next test.
        if (auto hint = TurboModeHintPopover::shownPopover()) hint->hidePopup(false);
        window.reset();
        navigation.reset();
        screen.reset();
        FakeImageLoader::uninstall();
        // Some tests switch to iPad settings; the iPhone is restored for the tests that follow.
        UIDevice::configure(UIDeviceSettings::iPhone());
        DownloadsTest::TearDown();
    }
    void showScreen() {
        screen = std::make_shared<QueueViewController>();
        navigation = std::make_shared<UINavigationControllerExtended>(screen);
        window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        // Half a second lets the screen's appearance and first layout settle.
        advance(0.5);
    }
    // Episodes on streams that never send a byte: the first runs, the rest wait.
    void queueEpisodes(int count) {
        // Each episode gets id 700 + i, a stream that never sends data and a size of 1,000,000,000
        // bytes. The ASSERT only leaves this helper, not the calling test.
        for (int i = 0; i < count; ++i) ASSERT_EQ(add(episode(700 + i, silentURL(), 1'000'000'000)), true);
        // The queue's changes are delivered on the main queue, so it is drained before the screen
        // reads them.
        drainMainQueue();
    }
    std::shared_ptr<QueueCell> row(long index) {
        // Layout comes first so the table has made its cells. The cast gives null when the cell is
        // not a QueueCell.
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<QueueCell>(
            screen->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(index, 0)));
    }
    static const std::vector<std::shared_ptr<UIAlertView>>& alerts() {
        return UIApplication::sharedApplication()->visibleAlertViews();
    }

    std::shared_ptr<FakeImageLoader> images;
    std::shared_ptr<QueueViewController> screen;
    std::shared_ptr<UINavigationControllerExtended> navigation;
    std::shared_ptr<UIWindow> window;
};

TEST_F(QueueScreenTest, ProgressTextReadsFractionAndSize) {
    struct Case {
        double progress;
        std::int64_t size;
        std::string text;
    };
    // Worked cases: 0.426 of 10⁹ bytes is 426,000,000 B ÷ 1,048,576 ≈ 406 MB, with 42.6% rounded
    // to 43%. Half of 4·10⁹ is 2·10⁹ ÷ 1,073,741,824 ≈ 1.86 GB. 0.001 of 10⁶ is 1,000 B. 2048 B is
    // 2 kB. NaN progress reads as 0% and 0 MB.
    for (const auto& c : std::vector<Case>{{0, 1'000'000'000, "Downloaded 0%. (0 MB)"},
                                           {0.426, 1'000'000'000, "Downloaded 43%. (406 MB)"},
                                           {0.5, 4'000'000'000, "Downloaded 50%. (1.86 GB)"},
                                           {0.001, 1'000'000, "Downloaded 0%. (1,000 B)"},
                                           {1, 2048, "Downloaded 100%. (2 kB)"},
                                           {std::nan(""), 1000, "Downloaded 0%. (0 MB)"}})
        EXPECT_EQ(QueueCell::progressTitle(c.progress, c.size), c.text) << c.progress;
}

TEST_F(QueueScreenTest, AnEmptyQueueSaysSoAndTurboModeAsksForAVideo) {
    showScreen();
    auto table = screen->tableView();
    EXPECT_EQ(table->numberOfRowsInSection(0), 0);
    EXPECT_EQ(table->emptyResultLabel()->textOrEmpty(), "Download Queue is empty.");
    EXPECT_GT(table->emptyResultLabel()->alpha(), 0);
    auto button = screen->turboModeButton();
    EXPECT_EQ(button->titleForState(UIControlStateNormal), "TURBO MODE: OFF");
    EXPECT_EQ(button->titleColorForState(UIControlStateNormal), UIColor::colorWithHexString("acabab"));
    EXPECT_TRUE(button->isEnabled());
    // With no download queued, the turbo button stays enabled, and a tap on it shows an
    // explanatory alert instead of turning the mode on.
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0]->title(), "Plovix");
    EXPECT_EQ(alerts()[0]->message(), "To enable Turbo Mode please add any video to queue.");
    // The alert is dismissed so it does not remain among the visible alerts.
    alerts()[0]->tapButtonAtIndex(0);
}

TEST_F(QueueScreenTest, RowsShowRunningPausedAndWaitingDownloads) {
    queueEpisodes(3);
    showScreen();
    ASSERT_EQ(screen->tableView()->numberOfRowsInSection(0), 3);
    struct Look {
        std::string button;
        bool enabled;
        double alpha;
        bool statusShown;
        std::string status;
    };
    auto look = [&](long index) {
        auto cell = row(index);
        // A button with no title reads as an empty string.
        return Look{cell->playPauseButton()->titleForState(UIControlStateNormal).value_or(""),
                    cell->playPauseButton()->isEnabled(), cell->playPauseButton()->alpha(),
                    !cell->waitingLabel()->isHidden(), cell->waitingLabel()->textOrEmpty()};
    };
    auto expectLook = [&](long index, const Look& want) {
        SCOPED_TRACE(index);
        auto got = look(index);
        EXPECT_EQ(got.button, want.button);
        EXPECT_EQ(got.enabled, want.enabled);
        EXPECT_EQ(got.alpha, want.alpha);
        EXPECT_EQ(got.statusShown, want.statusShown);
        if (want.statusShown) {
            EXPECT_EQ(got.status, want.status);
        }
    };
    // In the order they were added: the first runs, the others wait behind the limit.
    const auto running = queue()->downloadItems()[0];
    EXPECT_FALSE(running->isPaused());
    // The running row: PAUSE, enabled, fully opaque, with no status line. The waiting row below is
    // disabled and half transparent.
    expectLook(0, {"PAUSE", true, 1.0, false, ""});
    expectLook(2, {"DOWNLOAD", false, 0.5, true, "Waiting..."});
    // The stream never sends a byte, so the running row reads 0% and 0 MB.
    EXPECT_EQ(row(0)->statusLabel()->textOrEmpty(), "Downloaded 0%. (0 MB)");
    EXPECT_EQ(row(0)->titleLabel()->textOrEmpty(), "Show");
    // Posters are decoded no larger than the row draws them.
    ASSERT_FALSE(images->requests().empty());
    // A poster was requested with a positive decode side, and that side must equal the side the
    // row's poster view draws.
    EXPECT_GT(images->requests().front().drawnSide, 0u);
    EXPECT_EQ(images->requests().front().drawnSide, drawnSideOf(*row(0)->posterImageView()));

    // A tap on a waiting row's button that gets through changes nothing.
    screen->changeDownloadStateFromCell(0, *row(2));
    EXPECT_TRUE(queue()->downloadItems()[2]->itemWaitQueueLimit());

    // The user pauses the running one: it joins the waiting ones and the oldest of them starts.
    row(0)->playPauseButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    drainMainQueue();
    // The paused row is shown as waiting, not paused, and the next row in line now runs.
    expectLook(0, {"DOWNLOAD", false, 0.5, true, "Waiting..."});
    expectLook(1, {"PAUSE", true, 1.0, false, ""});

    // Alone in the queue, a paused download says so and can be resumed.
    queue()->stopDownload(queue()->downloadItems()[2]);
    queue()->stopDownload(queue()->downloadItems()[1]);
    drainMainQueue();
    ASSERT_EQ(screen->tableView()->numberOfRowsInSection(0), 1);
    // The slot freed: it runs again.
    expectLook(0, {"PAUSE", true, 1.0, false, ""});
    row(0)->playPauseButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    drainMainQueue();
    // Paused with nothing ahead of it, the row offers DOWNLOAD enabled and opaque, and its status
    // line reads "Paused.".
    expectLook(0, {"DOWNLOAD", true, 1.0, true, "Paused."});
    // A second tap resumes it.
    row(0)->playPauseButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    drainMainQueue();
    EXPECT_FALSE(queue()->downloadItems()[0]->isPaused());
    expectLook(0, {"PAUSE", true, 1.0, false, ""});
}

// The iPad's rows are as wide as the screen: turned sideways, the texts and
// the bar widen and the two buttons keep their place at the row's right edge.
TEST_F(QueueScreenTest, TheRowsControlsFollowTheRowsWidth) {
    UIDevice::configure(UIDeviceSettings::iPad());
    queueEpisodes(1);
    showScreen();
    // The hint is hidden so it cannot cover the row being measured.
    if (auto hint = TurboModeHintPopover::shownPopover()) hint->hidePopup(false);
    auto expectRow = [&](CGFloat width) {
        SCOPED_TRACE(width);
        auto cell = row(0);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->frame().size.width, width);
        auto inRow = [&](const std::shared_ptr<UIView>& v) { return v->convertRectToView(v->bounds(), cell.get()); };
        const CGRect remove = inRow(cell->removeButton()), play = inRow(cell->playPauseButton());
        // The remove button ends 16 points from the row's right edge, and the play button ends 12
        // points left of it. Both are 96 wide, so for width 768 the remove button spans 656–752.
        EXPECT_EQ(CGRectGetMaxX(remove), width - 16);
        EXPECT_EQ(remove.size.width, 96);
        EXPECT_EQ(CGRectGetMaxX(play), remove.origin.x - 12);
        EXPECT_EQ(play.size.width, 96);
        EXPECT_EQ(remove.origin.y, 170);
        EXPECT_EQ(CGRectGetMaxX(inRow(cell->progressView())), width - 16);
        EXPECT_EQ(CGRectGetMaxX(inRow(cell->titleLabel())), width - 16);
        EXPECT_EQ(CGRectGetMaxX(inRow(cell->subtitleLabel())), width - 16);
        EXPECT_EQ(inRow(cell->titleLabel()).origin.x, 276);
        // The buttons' underlines stay under their titles.
        auto line = cell->removeButton()->lineView();
        ASSERT_TRUE(line);
        // The underline matches the 96-point button width after each relayout.
        EXPECT_EQ(line->frame().size.width, 96);
    };
    expectRow(768);
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeLeft);
    // One second lets the rotation and the relayout finish.
    advance(1);
    expectRow(1024);
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortrait);
    advance(1);
    expectRow(768);
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeRight);
    advance(1);
    // A row made while the screen is sideways is as wide too.
    ASSERT_TRUE(add(episode(800, silentURL(), 1'000'000'000)));
    drainMainQueue();
    expectRow(1024);
    window->layoutIfNeeded();
    auto second = row(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(CGRectGetMaxX(second->removeButton()->convertRectToView(second->removeButton()->bounds(), second.get())),
              1024 - 16);
    // Turning back to portrait leaves the device upright for teardown.
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortrait);
    advance(1);
}

TEST_F(QueueScreenTest, ProgressReachesOnlyRowsOnScreen) {
    queueEpisodes(6);
    showScreen();
    auto table = screen->tableView();
    auto visible = table->indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    // With six rows, the last one (index 5) lies below the visible area.
    ASSERT_LT(visible.back().row, 5);  // the last row is out of sight
    const auto& items = queue()->downloadItems();
    // Half of 10⁹ bytes is 500,000,000 ÷ 1,048,576 ≈ 476.8, shown as 477 MB.
    screen->progressUpdated(0.5f, *items[0]);
    EXPECT_EQ(row(0)->progressView()->progress(), 0.5f);
    EXPECT_EQ(row(0)->statusLabel()->textOrEmpty(), "Downloaded 50%. (477 MB)");
    // An item out of sight: no visible row takes its progress.
    screen->progressUpdated(0.25f, *items[5]);
    for (const auto& ip : table->indexPathsForVisibleRows())
        if (ip.row != 0) {
            EXPECT_EQ(row(ip.row)->progressView()->progress(), 0.0f) << ip.row;
        }
}

TEST_F(QueueScreenTest, RemovalAsksWithTitleAndSubtitleAndHoldsTheItemWeakly) {
    queueEpisodes(2);
    showScreen();
    auto subtitle = queue()->downloadItems()[0]->download()->subtitle().value_or("");
    row(0)->removeButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0]->title(), "Remove from queue?");
    // The message is the title with a period when the subtitle is empty. Otherwise the subtitle
    // with its own period follows on a second line.
    EXPECT_EQ(alerts()[0]->message(), subtitle.empty() ? "Show." : "Show.\n" + subtitle + ".");
    EXPECT_EQ(alerts()[0]->buttonTitleAtIndex(0), "No");
    EXPECT_EQ(alerts()[0]->buttonTitleAtIndex(1), "Yes");
    // "No" leaves both items queued.
    alerts()[0]->tapButtonAtIndex(0);
    EXPECT_EQ(queue()->downloadItems().size(), 2u);

    row(0)->removeButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_EQ(alerts().size(), 1u);
    // "Yes" removes the item, and the table drops to one row.
    alerts()[0]->tapButtonAtIndex(1);
    drainMainQueue();
    EXPECT_EQ(queue()->downloadItems().size(), 1u);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 1);

    // "Yes" after the download already left the queue does nothing.
    row(0)->removeButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_EQ(alerts().size(), 1u);
    auto alert = alerts()[0];
    // The download leaves the queue while the alert is still open, so the later "Yes" has no item
    // to remove.
    queue()->stopDownload(queue()->downloadItems()[0]);
    drainMainQueue();
    alert->tapButtonAtIndex(1);
    drainMainQueue();
    EXPECT_TRUE(queue()->downloadItems().empty());
    // Once the queue is empty, the empty-queue label is fully shown.
    EXPECT_EQ(screen->tableView()->emptyResultLabel()->alpha(), 1);
}

TEST_F(QueueScreenTest, TurboModeButtonFollowsTheLimitAndOffersTheAd) {
    int offers = 0;
    // The offer hook is replaced with a counter, so a tap is counted instead of showing an ad.
    QueueViewController::setTurboModeOffer([&] { ++offers; });
    queueEpisodes(1);
    showScreen();
    auto button = screen->turboModeButton();
    // With an item queued, a tap calls the offer once and raises no alert.
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(offers, 1);
    EXPECT_TRUE(alerts().empty());

    // Switching turbo mode on at the limit updates the button with no further call: ON, green,
    // disabled.
    limit()->enableTurboMode(true);
    EXPECT_EQ(button->titleForState(UIControlStateNormal), "TURBO MODE: ON");
    EXPECT_EQ(button->titleColorForState(UIControlStateNormal), UIColor::colorWithHexString("00a066"));
    EXPECT_FALSE(button->isEnabled());

    // The queue empties: turbo mode ends and the button says so.
    queue()->stopDownload(queue()->downloadItems()[0]);
    drainMainQueue();
    EXPECT_EQ(button->titleForState(UIControlStateNormal), "TURBO MODE: OFF");
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(QueueScreenTest, TheHintShowsOncePerInstallAndNeverTwice) {
    showScreen();
    auto hint = TurboModeHintPopover::shownPopover();
    ASSERT_TRUE(hint);
    // Each call to show replaces the one before it: the first popover's view is taken off screen,
    // and the second becomes the shown one.
    auto first = TurboModeHintPopover::show();
    auto second = TurboModeHintPopover::show();
    EXPECT_FALSE(first->view()->superview());
    EXPECT_EQ(TurboModeHintPopover::shownPopover(), second);
    second->hideActionCalled();
    // 0.2 s lets the hide finish before checking that no popover remains.
    advance(0.2);
    EXPECT_FALSE(TurboModeHintPopover::shownPopover());

    navigation->pushViewController(std::make_shared<UIViewController>(), false);
    // Leaving the screen and returning must not bring the hint back.
    navigation->popViewControllerAnimated(false);
    advance(0.5);
    EXPECT_FALSE(TurboModeHintPopover::shownPopover());
}

TEST_F(QueueScreenTest, TheMenuBadgeKeepsCountingNews) {
    showScreen();
    // 3 movie news plus 2 TV news give the badge 5.
    NewsManager::shared()->saveBadgeCounter(3, ArtworkTypeMovie);
    NewsManager::shared()->saveBadgeCounter(2, ArtworkTypeTVShow);
    NewsManager::shared()->notifyAboutUpdatesBadgeValueChanged();
    drainMainQueue();
    EXPECT_EQ(screen->menuButton()->badgeLabel()->textOrEmpty(), "5");
}

TEST_F(QueueScreenTest, SnapshotsOfRunningPausedAndWaitingRows) {
    FontMetrics::setShared(nullptr);
    // A row of each kind: the first stopped by the application (as when the
    // network went), the second running beside it (both started in turbo
    // mode, which has ended), the third waiting.
    limit()->enableTurboMode(true);
    queueEpisodes(2);
    limit()->enableTurboMode(false);
    ASSERT_EQ(add(episode(702, silentURL(), 1'000'000'000)), true);
    const auto& items = queue()->downloadItems();
    // The first item is paused by the application rather than by the user.
    items[0]->pauseDownloadByApplication();
    drainMainQueue();
    for (const std::string name : {"Queue_iPhone", "Queue_iPad", "Queue_iPad_landscape"}) {
        SCOPED_TRACE(name);
        const bool pad = name != "Queue_iPhone";
        auto device = pad ? UIDeviceSettings::iPad() : UIDeviceSettings::iPhone();
        // Only the landscape shot changes the orientation; it uses the iPad settings.
        if (name == "Queue_iPad_landscape") device.orientation = UIDeviceOrientationLandscapeLeft;
        UIDevice::configure(device);
        showScreen();
        if (auto hint = TurboModeHintPopover::shownPopover()) hint->hidePopup(false);
        // Progress 0.426 gives the running row the text 43% and 406 MB, as in the progress text
        // cases above.
        screen->progressUpdated(0.426f, *queue()->downloadItems()[1]);
        window->layoutIfNeeded();
        // Every recorded poster request is completed with a coloured image, so the shot shows
        // posters rather than empty views.
        for (std::size_t i = 0; i < images->requests().size(); ++i) images->complete(i, colouredPoster(i));
        // The window is rendered at the main screen's size and scale 1, then compared with the
        // stored snapshot of the same name.
        auto shot = ModalOverlay::renderScreen(*window, UIScreen::mainScreen()->bounds().size, 1);
        ASSERT_TRUE(shot);
        expectLooksAsKept(shot, "tests/Plovix/Controllers/Queue/Snapshots", name);
    }
}

}  // namespace
