// The video-unit panel over a real store and the fixture server as catalogue
// server and video host: the first selection, the refresh, the segments, the
// four states of the buttons, the notifications, the full-screen-ad gate and
// the watch, download, play, delete and help actions.
#include "Player/PlaybackManager.h"
#include "Plovix/Controllers/Downloads/VideoUnitPanelTestSupport.h"

namespace {

using Response = FixtureServer::Response;

// Kinds 0, 1 and 2 each get their own nib per device. useIPad is never undone inside the loop, so
// the phone cases must come first, and the unit-less check after the loop runs on the iPad. A new
// controller starts with no language (-1) and quality 0.
TEST_F(VideoUnitPanelTest, NibByKindOfTitleAndDevice) {
    struct Case {
        std::int64_t type;
        bool pad;
        const char* nib;
    };
    for (const auto& c : {Case{0, false, "VideoUnitMovieView_iPhone"}, Case{1, false, "VideoUnitShowView_iPhone"},
                          Case{2, false, "VideoUnitMusicView_iPhone"}, Case{0, true, "VideoUnitMovieView_iPad"},
                          Case{1, true, "VideoUnitShowView_iPad"}, Case{2, true, "VideoUnitMusicView_iPad"}}) {
        if (c.pad) useIPad();
        // Ids 100 + type keep the three units apart.
        auto made = VideoUnitController::controllerWithVideoUnit(unitOf(c.type, 100 + c.type, "Title"));
        EXPECT_EQ(made->nibName(), std::optional<std::string>(c.nib));
        EXPECT_TRUE(made->playbackManager());
        EXPECT_EQ(made->selectedLanguageIndex(), -1);
        EXPECT_EQ(made->selectedQualityIndex(), 0);
    }
    // No unit: a movie panel.
    EXPECT_EQ(VideoUnitController::controllerWithVideoUnit(nullptr)->nibName(),
              std::optional<std::string>("VideoUnitMovieView_iPad"));
}

// `downloaded` follows the shown order de, en, fr. For example, {true, false, true} selects 0
// because de is the first downloaded one, and {false, false, false} falls back to 0.
TEST_F(VideoUnitPanelTest, OpensOnTheFirstDownloadedLanguageElseTheFirst) {
    struct Case {
        std::vector<bool> downloaded;  // of "de", "en", "fr"
        long selected;
    };
    // Shared across the cases and advanced per language, so every language in every case gets its
    // own remote id.
    std::int64_t id = 1;
    for (const auto& c : {Case{{false, true, true}, 1}, Case{{false, false, false}, 0}, Case{{true, false, true}, 0},
                          Case{{false, false, true}, 2}}) {
        auto unit = unitOf(0, 200 + id, "Movie");
        const char* names[] = {"fr", "de", "en"};  // stored out of order: shown by name
        for (std::size_t i = 0; i < 3; ++i) {
            auto language = resolvable(unit, id++, names[i]);
            // Maps the stored order fr, de, en to the shown order: fr at i = 0 is shown at 2, de
            // at i = 1 at 0, and en at i = 2 at 1.
            const std::size_t shownAt = i == 0 ? 2 : i - 1;
            if (c.downloaded[shownAt]) markDownloaded(language, 100);
        }
        save();
        open(unit);
        EXPECT_EQ(panel->selectedLanguageIndex(), c.selected);
        EXPECT_EQ(panel->languageNames(), (std::vector<std::string>{"de", "en", "fr"}));
        EXPECT_EQ(titles(panel->languagesSegmentControl()), (std::vector<std::string>{"DE", "EN", "FR"}));
        EXPECT_EQ(panel->languagesSegmentControl()->selectedIndex(), c.selected);
        // Checked again after the refresh, which must keep the first selection.
        refreshed();
        EXPECT_EQ(panel->selectedLanguageIndex(), c.selected);
    }
}

TEST_F(VideoUnitPanelTest, RefreshShowsTheStoredDataFirstThenTheResolvedStreams) {
    auto unit = unitOf(0, 300, "Movie");
    auto language = resolvable(unit, 31, "en");
    // The stored quality with its stale address is the only one present before resolution.
    makeQuality(language, 1, "http://old.invalid/a.mp4", 1e6);
    save();
    open(unit);
    // At once: the stored quality, the strip shown and the controls held.
    EXPECT_EQ(titles(panel->qualitiesSegmentControl()), (std::vector<std::string>{"LOW"}));
    // While the refresh runs, the strip is shown, WATCH and the language segments are disabled,
    // the segments sit at half alpha and the spinner turns.
    EXPECT_FALSE(panel->progressView()->isHidden());
    EXPECT_FALSE(panel->watchButton()->isEnabled());
    EXPECT_FALSE(panel->languagesSegmentControl()->isEnabled());
    EXPECT_DOUBLE_EQ(panel->languagesSegmentControl()->alpha(), 0.5);
    EXPECT_TRUE(panel->indicatorView()->isAnimating());
    // Opening asks once for the thumbnail of unit 300.
    ASSERT_EQ(images->requests().size(), 1u);
    EXPECT_EQ(images->requests()[0].url, "http://img.plovix.invalid/thumb300.jpg");

    refreshed();
    // The stored quality is replaced by the two that the embed page resolves to. The HEAD sizes
    // 3,500,000 and 5,000,000 show as 3 MB and 5 MB, and the 404 on the 720 stream leaves no third
    // segment.
    EXPECT_EQ(titles(panel->qualitiesSegmentControl()), (std::vector<std::string>{"LOW / 3 MB", "MEDIUM / 5 MB"}));
    EXPECT_TRUE(panel->watchButton()->isEnabled());
    EXPECT_DOUBLE_EQ(panel->languagesSegmentControl()->alpha(), 1);
    EXPECT_TRUE(panel->languagesSegmentControl()->isEnabled());

    // The thumbnail, scaled and cropped to the panel's size; the spinner stops.
    images->complete(0, FakeImageLoader::image(64, 64));
    // Delivers the completed image on the main queue before it is read.
    drainMainQueue();
    auto thumbnail = panel->thumbnailImageView()->image();
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size(), CGSizeMake(320, 180));
    EXPECT_FALSE(panel->indicatorView()->isAnimating());
}

TEST_F(VideoUnitPanelTest, WithoutLanguagesThePanelWaitsOrSaysTheVideoIsNotAvailable) {
    // No unit: "Please wait..." before and after the refresh, nothing to tap.
    open(nullptr);
    EXPECT_EQ(panel->videoUnitTitleLabel()->textOrEmpty(), "");
    EXPECT_EQ(message(), "Please wait...");
    refreshed();
    EXPECT_EQ(message(), "Please wait...");
    EXPECT_DOUBLE_EQ(panel->messageLabel()->alpha(), 1);
    // With no language, all five buttons sit at alpha 0 (big, watch, download, play, delete), yet
    // they stay enabled.
    EXPECT_EQ(buttonLook(), (std::vector<std::string>{"0/on", "0/on", "0/on", "0/on", "0/on"}));
    // The host hears exactly once, with false.
    EXPECT_EQ(host->reports, std::vector<bool>{false});

    // An episode whose languages come with the refresh.
    auto episode = unitOf(1, 400, "Show", 2, 5);
    save();
    // The episode-languages route answers with one active "en", which the refresh turns into the
    // only segment.
    server.get("/api/serials/e/",
               Response::json(nlohmann::json::array({{{"id", 41}, {"lang", "en"}, {"active", true}}})));
    open(episode);
    EXPECT_EQ(panel->videoUnitTitleLabel()->textOrEmpty(), "Show video 5");
    EXPECT_EQ(message(), "Please wait...");
    // Before the refresh there is no language control at all, not just an empty one.
    EXPECT_FALSE(panel->languagesSegmentControl());
    refreshed();
    EXPECT_EQ(titles(panel->languagesSegmentControl()), std::vector<std::string>{"EN"});

    // Stored languages that are all inactive; then the server has none either.
    auto other = unitOf(1, 401, "Other", 1, 1);
    // The languages count as stored, but the only one is inactive and the server answers 500. This
    // ends in the not-available text instead of waiting.
    other->setLanguagesStored(true);
    makeLanguage(other, 42, "en")->setIsActive(false);
    save();
    server.get("/api/serials/e/", Response::withStatus(500));
    open(other);
    refreshed();
    EXPECT_EQ(message(), "Video not available. Try Later.");
}

// A ready movie with "de" and "en", both resolvable.
class ReadyPanelTest : public VideoUnitPanelTest {
protected:
    // Each test starts with de selected (index 0), neither version downloaded, and both resolved
    // to LOW and MEDIUM.
    void SetUp() override {
        VideoUnitPanelTest::SetUp();
        unit = unitOf(0, 500, "Movie");
        de = resolvable(unit, 51, "de");
        en = resolvable(unit, 52, "en");
        save();
        open(unit);
        refreshed();
    }
    std::shared_ptr<VideoUnitEntity> unit;
    std::shared_ptr<LanguageEntity> de, en;
};

// Each case sets only de's flags and calls configurateActionButtons directly, without a refresh. A
// download outranks a parse error, so the two downloaded cases look alike. A failure shows
// half-alpha, disabled buttons. Of the two failure cases, only the one with network error 0 shows
// the help button and left-aligns the message.
TEST_F(ReadyPanelTest, TheFourStatesOfTheButtons) {
    struct Case {
        const char* name;
        bool downloaded, parseError;
        std::int64_t networkError;
        std::vector<std::string> look;  // big, watch, download, play, delete
        const char* message;
        double messageAlpha;
        NSTextAlignment alignment;
        bool helpShown, qualitiesShown, report;
    };
    const std::vector<Case> cases = {
        {"ready",
         false,
         false,
         0,
         {"1/on", "1/on", "1/on", "0/on", "0/on"},
         nullptr,
         0,
         NSTextAlignmentCenter,
         false,
         true,
         true},
        {"downloaded",
         true,
         false,
         0,
         {"1/on", "0/on", "0/on", "1/on", "1/on"},
         "Video already downloaded.",
         1,
         NSTextAlignmentCenter,
         false,
         false,
         true},
        {"downloaded, its last resolution failed",
         true,
         true,
         0,
         {"1/on", "0/on", "0/on", "1/on", "1/on"},
         "Video already downloaded.",
         1,
         NSTextAlignmentCenter,
         false,
         false,
         true},
        {"failed",
         false,
         true,
         0,
         {"0.5/off", "0.5/off", "0.5/off", "0/on", "0/on"},
         "Video not available...",
         1,
         NSTextAlignmentLeft,
         true,
         false,
         false},
        {"failed offline",
         false,
         true,
         -1009,
         {"0.5/off", "0.5/off", "0.5/off", "0/on", "0/on"},
         "Video not available...",
         1,
         NSTextAlignmentCenter,
         false,
         false,
         false},
    };
    // The cases run in sequence on the same panel, so each one must fully overwrite what the
    // previous one set.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        de->setIsDownloaded(c.downloaded);
        de->setParseError(c.parseError);
        de->setParseNetworkError(c.networkError);
        // Cleared per case, so front and back are this call's reports. The failure cases expect
        // true first and false last, which needs at least two reports from one configuration.
        host->reports.clear();
        panel->configurateActionButtons();
        EXPECT_EQ(buttonLook(), c.look);
        EXPECT_EQ(panel->downloadButton()->titleForState(UIControlStateNormal), "DOWNLOAD");
        // A null message leaves the text unchecked; only its alpha 0 and alignment are tested.
        if (c.message) {
            EXPECT_EQ(message(), c.message);
        }
        EXPECT_DOUBLE_EQ(panel->messageLabel()->alpha(), c.messageAlpha);
        EXPECT_EQ(panel->messageLabel()->textAlignment(), c.alignment);
        EXPECT_EQ(!panel->vkErrorButton()->isHidden(), c.helpShown);
        EXPECT_EQ(!panel->qualitiesSegmentControl()->isHidden(), c.qualitiesShown);
        EXPECT_EQ(host->reports.back(), c.report);
        EXPECT_EQ(host->reports.front(), true);
    }
}

TEST_F(ReadyPanelTest, SegmentsHoldExactlyWhatTheyShow) {
    // Qualities: a size line only with a file size; a grade without a name gets
    // no segment and cannot be chosen through another segment.
    makeQuality(de, 4, server.url("/streams/v.1080.mp4"), 0)->setFileSize(std::nullopt);
    makeQuality(de, 7, server.url("/streams/v.4k.mp4"), 9e6);
    panel->buildForLanguages(unit->activeLanguages());
    EXPECT_EQ(titles(panel->qualitiesSegmentControl()),
              (std::vector<std::string>{"LOW / 3 MB", "MEDIUM / 5 MB", "PERFECT"}));
    tapSegment(panel->qualitiesSegmentControl(), 2);
    EXPECT_EQ(panel->selectedQualityIndex(), 2);
    EXPECT_EQ(panel->directURLForSelectedQuality(), server.url("/streams/v.1080.mp4"));
    // Changing the quality changes nothing else on screen.
    EXPECT_EQ(buttonLook(), (std::vector<std::string>{"1/on", "1/on", "1/on", "0/on", "0/on"}));

    // Changing the language starts again from its first quality; tapping the
    // selected segment sends nothing.
    auto qualities = panel->qualitiesSegmentControl();
    // Switching to en builds a new quality control (a different object) and resets the selection
    // to index 0.
    tapSegment(panel->languagesSegmentControl(), 1);
    EXPECT_EQ(panel->selectedLanguage(), en);
    EXPECT_EQ(panel->selectedQualityIndex(), 0);
    EXPECT_NE(panel->qualitiesSegmentControl(), qualities);
    EXPECT_EQ(panel->qualitiesSegmentControl()->selectedIndex(), 0);
    qualities = panel->qualitiesSegmentControl();
    // A second tap on the already selected en keeps the same control object, so nothing was
    // rebuilt.
    tapSegment(panel->languagesSegmentControl(), 1);
    EXPECT_EQ(panel->qualitiesSegmentControl(), qualities);

    // A language without a name: no segment and not in the list behind them.
    auto nameless = makeLanguage(unit, 53, "");
    auto unnamed = makeLanguage(unit, 54, "");
    unnamed->setName(std::nullopt);
    save();
    panel->buildForLanguages(unit->activeLanguages());
    EXPECT_EQ(titles(panel->languagesSegmentControl()), (std::vector<std::string>{"DE", "EN"}));
    EXPECT_EQ(panel->inputLangs(), (std::vector<std::shared_ptr<LanguageEntity>>{de, en}));
    tapSegment(panel->languagesSegmentControl(), 0);
    EXPECT_EQ(panel->selectedLanguage(), de);
}

TEST_F(ReadyPanelTest, ARebuildWithFewerLanguagesSelectsAnExistingOne) {
    // fr is added and selected at index 2, so the shorter rebuilds below must move the selection
    // off it.
    auto fr = resolvable(unit, 55, "fr");
    save();
    panel->buildForLanguages(unit->activeLanguages());
    tapSegment(panel->languagesSegmentControl(), 2);
    ASSERT_EQ(panel->selectedLanguage(), fr);
    // The first downloaded one, else the first.
    markDownloaded(en, 100);
    // en is downloaded, so it wins over de at index 1, and PLAY shows at alpha 1.
    panel->buildForLanguages({de, en});
    EXPECT_EQ(panel->selectedLanguageIndex(), 1);
    EXPECT_EQ(panel->languagesSegmentControl()->selectedIndex(), 1);
    EXPECT_DOUBLE_EQ(panel->playButton()->alpha(), 1);
    // Only de is left and it is not downloaded: its two qualities return and WATCH shows again.
    panel->buildForLanguages({de});
    EXPECT_EQ(panel->selectedLanguage(), de);
    EXPECT_EQ(titles(panel->qualitiesSegmentControl()), (std::vector<std::string>{"LOW / 3 MB", "MEDIUM / 5 MB"}));
    EXPECT_DOUBLE_EQ(panel->watchButton()->alpha(), 1);
    // An empty list clears the selection, shows the waiting text and detaches the language control
    // from the view.
    panel->buildForLanguages({});
    EXPECT_FALSE(panel->selectedLanguage());
    EXPECT_EQ(message(), "Please wait...");
    EXPECT_FALSE(panel->languagesSegmentControl()->superview());
}

TEST_F(ReadyPanelTest, OnlyNotificationsAboutTheSelectedVersionReconfigure) {
    // The flag alone changes nothing on screen; WATCH stays at alpha 1 until a notification
    // triggers a reconfiguration.
    de->setIsDownloaded(true);  // as a finished download leaves it
    struct Case {
        const char* name;
        nlohmann::json object;
        bool turns;
    };
    // Only a dictionary with the numeric type 0 and de's id 51 reconfigures. A text "0", a bare
    // value, another id or another type is ignored, which is why the matching case runs last.
    for (const auto& c : {Case{"another version", {{"type", 0}, {"id", 52}}, false},
                          Case{"another kind of title", {{"type", 1}, {"id", 51}}, false},
                          Case{"no dictionary", "51", false}, Case{"a text type", {{"type", "0"}, {"id", 51}}, false},
                          Case{"the selected version", {{"type", 0}, {"id", 51}}, true}}) {
        SCOPED_TRACE(c.name);
        NSNotificationCenter::defaultCenter().postNotificationNameWithObjectValue(
            std::string(kSuccessfulDownloadNotification), c.object);
        EXPECT_DOUBLE_EQ(panel->watchButton()->alpha(), c.turns ? 0 : 1);
    }
    // A removal turns it back.
    de->setIsDownloaded(false);
    // After the flag is cleared, the removal notification for the same version brings WATCH back.
    NSNotificationCenter::defaultCenter().postNotificationNameWithObjectValue(
        std::string(kSuccessfulRemoveNotification), {{"type", 0}, {"id", 51}});
    EXPECT_DOUBLE_EQ(panel->watchButton()->alpha(), 1);
}

TEST_F(ReadyPanelTest, TheAdGateHoldsBackWatchingAndPlayingButNotDownloading) {
    struct Case {
        bool waiting, responds;
        bool bigButton;
        bool plays;
        int dropped;
    };
    // When the gate waits and the host responds, a tap on either button is dropped through the
    // delegate and no player opens. When the host does not respond, nothing plays and nothing is
    // counted.
    for (const auto& c :
         {Case{false, true, true, true, 0}, Case{false, true, false, true, 0}, Case{true, true, false, false, 1},
          Case{true, true, true, false, 1}, Case{true, false, false, false, 0}}) {
        SCOPED_TRACE(testing::Message() << "waiting " << c.waiting << ", responds " << c.responds << ", big "
                                        << c.bigButton);
        // Reset per case so that `dropped` counts only this tap.
        host->dropped = 0;
        host->responds = c.responds;
        panel->setWaitForFullScreenBunnerLoading(c.waiting);
        // The cast gives both branches of the conditional the same type.
        window->tapView(c.bigButton ? static_cast<const UIView&>(*panel->playBigButton()) : *panel->watchButton());
        EXPECT_EQ(shownPlayer() != nullptr, c.plays);
        EXPECT_EQ(host->dropped, c.dropped);
        if (shownPlayer()) {
            // The player is asked for the selected version, de, at grade 1, its first quality.
            EXPECT_EQ(panel->playbackManager()->requiredLanguageName(), "de");
            EXPECT_EQ(panel->playbackManager()->requiredQualityGrage(), 1);
            shownPlayer()->closePlayer();
            advance(1);
        }
    }
    // Downloading is not held back.
    host->responds = true;
    panel->setWaitForFullScreenBunnerLoading(true);
    window->tapView(*panel->downloadButton());
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"Video added to queue."});
    EXPECT_EQ(host->dropped, 0);
    // Playing a downloaded version is held back too.
    de->setIsDownloaded(true);
    panel->configurateActionButtons();
    window->tapView(*panel->playButton());
    EXPECT_EQ(host->dropped, 1);
    EXPECT_FALSE(shownPlayer());
}

TEST_F(ReadyPanelTest, AnAcceptedDownloadIsAnnouncedAndMarkedInQueue) {
    // Segment 1 is MEDIUM, the 480 stream, which is why the stored download must point there.
    tapSegment(panel->qualitiesSegmentControl(), 1);
    window->tapView(*panel->downloadButton());
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"Video added to queue."});
    EXPECT_EQ(host->started, 1);
    EXPECT_EQ(panel->downloadButton()->titleForState(UIControlStateNormal), "IN QUEUE...");
    EXPECT_FALSE(panel->downloadButton()->isEnabled());
    EXPECT_TRUE(DownloadVideoManager::shared()->languageInQueue(de));
    auto stored = first<DownloadEntity>(NSKeyPath("languageId") == std::int64_t(51));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->fileURL(), server.url("/streams/v.480.mp4"));
    // The rating ping goes out asynchronously, so the test waits for it. It names the unit's id
    // 500 and the kind "movie" for type 0.
    ASSERT_TRUE(runUntil([&] { return server.requestCount("/api/serials/set_rating/") == 1; }, 10));
    auto ping = server.lastRequest("/api/serials/set_rating/");
    EXPECT_EQ(ping->query.at("id"), "500");
    EXPECT_EQ(ping->query.at("type"), "movie");

    // A refused add (already queued): no toast, no ping, no delegate call.
    panel->downloadButtonClicked(*panel->downloadButton());
    EXPECT_EQ(toastTexts().size(), 1u);
    EXPECT_EQ(host->started, 1);
    // Drains the main queue first, so a late second ping would already have been counted.
    drainMainQueue();
    EXPECT_EQ(server.requestCount("/api/serials/set_rating/"), 1u);
    EXPECT_EQ(panel->downloadButton()->titleForState(UIControlStateNormal), "IN QUEUE...");
    // Another language is not queued.
    tapSegment(panel->languagesSegmentControl(), 1);
    EXPECT_EQ(panel->downloadButton()->titleForState(UIControlStateNormal), "DOWNLOAD");
}

TEST_F(ReadyPanelTest, NoStreamToOfferAnswersFileMissed) {
    // With every quality of de deleted, no segment and no address remain.
    for (const auto& q : de->qualities()) context()->deleteObject(q);
    save();
    panel->buildForLanguages(unit->activeLanguages());
    EXPECT_TRUE(panel->qualitiesSegmentControl()->segmentButtons().empty());
    panel->downloadButtonClicked(*panel->downloadButton());
    panel->watchButtonClicked(*panel->watchButton());
    // Each action shows its own alert, so two alerts are stacked.
    EXPECT_EQ(alertTexts(), (std::vector<std::string>{"Plovix|File Missed...|Cancel", "Plovix|File Missed...|Cancel"}));
    EXPECT_FALSE(shownPlayer());
    EXPECT_TRUE(toastTexts().empty());
    // An empty address cannot be downloaded either.
    tapAlertButton(0);
    tapAlertButton(0);
    // A quality exists, but with an empty address, which still counts as no stream.
    makeQuality(de, 2, "", 4e6);
    panel->buildForLanguages(unit->activeLanguages());
    panel->downloadButtonClicked(*panel->downloadButton());
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"Plovix|File Missed...|Cancel"});
    EXPECT_FALSE(DownloadVideoManager::shared()->languageInQueue(de));
}

TEST_F(ReadyPanelTest, DeletingAsksAndRemovesTheFileAfterTheFlagIsStored) {
    markDownloaded(de, 100);
    save();
    panel->configurateActionButtons();
    const auto file = fileOf(de);
    ASSERT_TRUE(exists(file));
    window->tapView(*panel->deleteButton());
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"Remove video|Are you sure?|No|Yes"});
    // "No" keeps the file, keeps PLAY and posts no removal.
    tapAlertButton(0);
    EXPECT_TRUE(exists(file));
    EXPECT_DOUBLE_EQ(panel->playButton()->alpha(), 1);
    EXPECT_TRUE(removals.empty());

    window->tapView(*panel->deleteButton());
    // "Yes" deletes the file, clears the flag and posts exactly one removal for type 0 and id 51.
    tapAlertButton(1);
    EXPECT_FALSE(exists(file));
    EXPECT_EQ(de->isDownloaded(), false);
    const nlohmann::json removed = {{"type", 0}, {"id", 51}};
    EXPECT_EQ(removals, std::vector<nlohmann::json>{removed});
    // Back to WATCH and DOWNLOAD through the panel's own observer.
    EXPECT_EQ(buttonLook(), (std::vector<std::string>{"1/on", "1/on", "1/on", "0/on", "0/on"}));
    // The group title and date stay; the flag is in the store file.
    EXPECT_TRUE(de->downloadedGroupTitle());
    // Every reference is released and the store is torn down and reopened, so the flag is read
    // back from the file instead of from memory. An empty optional from setupPlovixStore means the
    // reopen succeeded.
    panel.reset();
    de.reset();
    en.reset();
    unit.reset();
    MagicalRecord::cleanUp();
    restart();
    ASSERT_FALSE(setupPlovixStore().has_value());
    auto reopened = first<LanguageEntity>(NSKeyPath("remoteId") == std::int64_t(51));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->isDownloaded(), false);
}

TEST_F(ReadyPanelTest, HiddenButtonsTakeNoTapsAndTheHelpPageOpensOutside) {
    // PLAY and DELETE lie over WATCH and DOWNLOAD at alpha 0.
    window->tapView(*panel->deleteButton());
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"Video added to queue."});
    // Likewise, the tap on PLAY reaches WATCH and opens the player.
    window->tapView(*panel->playButton());
    ASSERT_TRUE(shownPlayer());
    shownPlayer()->closePlayer();
    advance(1);

    // A parse error without a download is the failure state that shows the help button, whose tap
    // opens the server's /vpn.html outside the app.
    de->setParseError(true);
    de->setIsDownloaded(false);
    panel->configurateActionButtons();
    window->tapView(*panel->vkErrorButton());
    EXPECT_EQ(opened, std::vector<std::string>{server.baseURL() + "/vpn.html"});
}

}  // namespace
