// The iPhone movie details screen and the behaviour both devices share: the
// info block, the hourly detail sync and what an answer that cannot be used
// leaves behind, the loading view's two reasons, the full-screen ad gate on
// the panel, favourites kept across a kill, the share sheet, the report page
// and the "See Also" grid.
#include <unistd.h>

#include <csignal>
#include <future>

#include "Categories/NSBundle+AppInfo.h"
#include "Categories/UIViewController+ActivityIndicator.h"
#include "Controllers/iPhone/ArtworkDescription/ArtworkDescriptionViewController_iPhone.h"
#include "Controllers/iPhone/Movies/MovieDetailsViewController_iPhone.h"
#include "Controllers/iPhone/WebViewController/WebViewController_iPhone.h"
#include "CoreData/PlovixStore.h"
#include "Factories/DetailsControllersFactory.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/SharingManager.h"
#include "Plovix/Controllers/MovieDetailsTestSupport.h"
#include "Services/Mail/MFMailComposeViewController.h"
#include "Services/Social/SLComposeViewController.h"
#include "Support/ChildProcess.h"
#include "UIKit/UIActionSheet.h"
#include "UIKit/UINavigationItem.h"
#include "Views/TrailerButton.h"
#include "Views/UICollectionMovieDetailsHeaderView.h"
#include "Views/UIListCollectionViewCell.h"
#include "Views/UnderlineButton.h"

namespace {

using Screen = MovieDetailsViewController_iPhone;

// Args: sandbox, bundle, movie id. Opens the movie's screen, taps the
// favourites button, says so with one byte and waits to be killed.
const ChildRoleRegistration kMovieFavouriteTapper("movie-details-favourite-tapper",
                                                  [](const std::vector<std::string>& args) {
                                                      // Each failure ends with its own code (9 bad
                                                      // arguments, 2 store, 3 movie not found, 4 write),
                                                      // so the parent can tell where the child stopped.
                                                      if (args.size() != 3) return 9;
                                                      NSFileManager::setSandboxRoot(args[0]);
                                                      NSBundle::setMainBundlePath(args[1]);
                                                      // A present result means the store could not be set
                                                      // up. The parent uses the same check after the kill.
                                                      if (setupPlovixStore()) return 2;
                                                      // The third argument is parsed as the movie's remote
                                                      // id. A non-numeric argument makes std::stoll throw.
                                                      auto movie = MR_findFirstWithPredicate<ArtworkEntity>(
                                                          NSKeyPath("remoteId") == std::stoll(args[2]),
                                                          MR_defaultContext());
                                                      if (!movie) return 3;
                                                      auto screen = Screen::detailsControllerWithArtwork(movie);
                                                      screen->loadViewIfNeeded();
                                                      // The tap comes right after the view loads, with no
                                                      // window and no run loop, so the change is made
                                                      // before anything else happens.
                                                      screen->favoritesButtonClicked();
                                                      char c = 1;
                                                      // The parent blocks on this byte, so it kills the
                                                      // child only after the favourite has been set.
                                                      if (write(STDOUT_FILENO, &c, 1) != 1) return 4;
                                                      // pause() waits until a signal arrives. The return
                                                      // after it is reached only if a handled signal ends
                                                      // the wait.
                                                      pause();
                                                      return 0;
                                                  });

// Fixture for the iPhone details screen. open(), movie, server, images, log and navigation come
// from MovieDetailsTest.
class MovieDetailsIPhoneTest : public MovieDetailsTest {
protected:
    std::shared_ptr<Screen> openMovie() { return open(Screen::detailsControllerWithArtwork(movie)); }
    // A screen whose details are fresh: no request at opening.
    std::shared_ptr<Screen> openFresh() {
        // Stamping the movie as just updated makes its details less than an hour old, which the
        // age check treats as fresh.
        UpdateCacheManager::movieUpdated(kMovieId);
        return openMovie();
    }
    // The overlay is the activity indicator that the ActivityIndicator category attaches to the
    // screen.
    static bool overlayShown(Screen& screen) { return pbActivityIndicator(screen) != nullptr; }
    static std::vector<std::string> seeAlsoTitles(Screen& screen) {
        std::vector<std::string> out;
        auto grid = screen.collectionView();
        grid->layoutIfNeeded();
        if (grid->numberOfSections() == 0) return out;
        for (long i = 0; i < grid->numberOfItemsInSection(0); ++i) {
            auto cell = std::dynamic_pointer_cast<UIListCollectionViewCell>(
                screen.collectionViewCellForItemAtIndexPath(*grid, NSIndexPath::indexPathForRow(i, 0)));
            out.push_back(cell ? cell->titleLabel()->textOrEmpty() : "<none>");
        }
        return out;
    }
    // Waits for the recommendation lookup that each fill starts.
    static void recommendationsArrive(Screen& screen) {
        // Waits up to 10 for recommendedMoviesIds to hold a value, empty or not, which marks the
        // end of the lookup.
        ASSERT_TRUE(runUntil([&] { return screen.recommendedMoviesIds().has_value(); }, 10));
    }
};

// ---- the info block and the detail sync ----

TEST_F(MovieDetailsIPhoneTest, OpeningShowsTheStoreThenImportsTheAnswerUnderTheLoadingView) {
    auto screen = openMovie();
    // The navigation bar shows no title; the movie title is shown in the info block instead.
    EXPECT_FALSE(screen->navigationItem()->title());
    ASSERT_EQ(screen->navigationItem()->rightBarButtonItems().size(), 2u);
    EXPECT_EQ(screen->headerView()->superview(), screen->collectionView());
    EXPECT_EQ(screen->headerView()->width(), screen->collectionView()->width());
    EXPECT_TRUE(screen->collectionView()->alwaysBounceVertical());

    // What the store holds, at once, under the overlay of the refresh.
    EXPECT_EQ(screen->movieTitleLabel()->textOrEmpty(), "Night Harbour");
    EXPECT_EQ(screen->yearLabel()->textOrEmpty(), "2012");
    EXPECT_EQ(screen->genresLabel()->textOrEmpty(), "Crime, Drama");
    EXPECT_EQ(screen->imdbLabel()->textOrEmpty(), "IMDB Rating: 7.4");
    EXPECT_EQ(screen->descriptionLabel()->textOrEmpty(), "A lighthouse keeper waits.");
    // While the refresh runs, the overlay covers the screen, the action buttons do not respond and
    // the video panel has not been built.
    EXPECT_TRUE(screen->detailsRefreshRunning());
    EXPECT_TRUE(overlayShown(*screen));
    EXPECT_FALSE(screen->actionsView()->isUserInteractionEnabled());
    EXPECT_FALSE(screen->videoUnitViewController());
    EXPECT_TRUE(screen->indicatorView()->isAnimating());

    // refreshed() waits for the running refresh to end.
    refreshed(screen);
    EXPECT_EQ(detailRequests(), 1u);
    // One request, for the movie's remote id.
    EXPECT_EQ(server.lastRequest(kDetailsPath)->query.at("id"), "4101");
    EXPECT_FALSE(overlayShown(*screen));
    EXPECT_TRUE(screen->actionsView()->isUserInteractionEnabled());
    EXPECT_EQ(screen->descriptionLabel()->textOrEmpty(), "Fresh words from the server.");
    EXPECT_EQ(screen->imdbLabel()->textOrEmpty(), "IMDB Rating: 8.5");
    // A successful import clears the due mark for this movie.
    EXPECT_FALSE(UpdateCacheManager::needUpdateForMovieId(kMovieId));
    ASSERT_TRUE(screen->videoUnitViewController());
    EXPECT_EQ(screen->videoUnitViewController()->view()->superview(), screen->videoInfoContainerView());
    EXPECT_EQ(screen->videoUnitViewController()->delegate().get(), screen.get());
    // The panel is built after the import, from the stored entity's video unit, and reports to
    // this screen.
    EXPECT_EQ(screen->videoUnitViewController()->videoUnit(), stored(kMovieId)->movieVideoUnit());
    // The answer's recommendations, in its order.
    ASSERT_TRUE(runUntil([&] { return seeAlsoTitles(*screen).size() == 2; }));
    // The answer's order differs from the stored order used in the See Also test, so the grid
    // follows what the answer gives.
    EXPECT_EQ(seeAlsoTitles(*screen), (std::vector<std::string>{"Third Lantern", "Second Tide"}));
    // The poster spinner stops when the loader is done, with a picture or without.
    EXPECT_TRUE(screen->indicatorView()->isAnimating());
    // Each poster request is completed with no image, and the spinner still stops.
    for (std::size_t i = 0; i < images->requests().size(); ++i) images->complete(i, nullptr);
    EXPECT_FALSE(screen->indicatorView()->isAnimating());
}

TEST_F(MovieDetailsIPhoneTest, DetailsAreAskedForAtMostOnceAnHour) {
    struct Case {
        double age;  // seconds since the last import; negative: never imported
        bool asked;
    };
    // 3599 s is still fresh and 3600 s is due, so the age check includes the full hour. -1 skips
    // the stamp, so the movie was never imported.
    for (const auto& c : {Case{3599, false}, Case{3600, true}, Case{-1, true}}) {
        SCOPED_TRACE(c.age);
        if (c.age >= 0) {
            UpdateCacheManager::movieUpdated(kMovieId);
            advance(c.age);
        }
        // The log and the server log are cleared so each case counts only its own opening.
        log.clear();
        server.clearLog();
        auto screen = openMovie();
        EXPECT_EQ(screen->detailsRefreshRunning(), c.asked);
        EXPECT_EQ(overlayShown(*screen), c.asked);
        // The "Cached Info" line is logged exactly when no request is made.
        EXPECT_EQ(log.contains("[MovieDetailsViewController_iPhone] Cached Info"), !c.asked);
        // Fresh details: the panel is there from the opening.
        EXPECT_EQ(static_cast<bool>(screen->videoUnitViewController()), !c.asked);
        refreshed(screen);
        EXPECT_EQ(detailRequests(), c.asked ? 1u : 0u);
        EXPECT_TRUE(screen->videoUnitViewController());
        // The screen is closed so the next case opens a new one.
        navigation->popToRootViewControllerAnimated(false);
        // The next case starts with no mark.
        NSUserDefaults::standardUserDefaults().removeObjectForKey(kMoviesUpdatesKey);
    }
}

TEST_F(MovieDetailsIPhoneTest, AnAnswerThatCannotBeImportedLeavesTheDetailsDue) {
    struct Case {
        const char* name;
        FixtureServer::Response response;
    };
    // Four answers that cannot be used: an HTTP error, an HTML body, a JSON object of the wrong
    // shape and a top-level array.
    const std::vector<Case> cases{
        {"server error", FixtureServer::Response::withStatus(500)},
        {"not JSON", FixtureServer::Response::text("<html>busy</html>", 200, "text/html")},
        {"wrong shape", FixtureServer::Response::json({{"langs", 5}})},
        {"array", FixtureServer::Response::json(nlohmann::json::array({1, 2}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearLog();
        serveDetails(c.response);
        auto screen = openMovie();
        EXPECT_TRUE(overlayShown(*screen));
        refreshed(screen);
        EXPECT_FALSE(overlayShown(*screen));
        EXPECT_TRUE(screen->videoUnitViewController());
        // The stored description remains, and the panel is still built from the stored data.
        EXPECT_EQ(screen->descriptionLabel()->textOrEmpty(), "A lighthouse keeper waits.");
        EXPECT_TRUE(UpdateCacheManager::needUpdateForMovieId(kMovieId));
        navigation->popToRootViewControllerAnimated(false);
        // The next opening asks again.
        screen = openMovie();
        refreshed(screen);
        // The server log was cleared only at the start of the case, so both openings count, giving
        // two requests.
        EXPECT_EQ(detailRequests(), 2u);
        navigation->popToRootViewControllerAnimated(false);
    }
}

TEST_F(MovieDetailsIPhoneTest, AScreenClosedBeforeTheAnswerImportsNothing) {
    {
        auto screen = openMovie();
        EXPECT_TRUE(screen->detailsRefreshRunning());
        navigation->popToRootViewControllerAnimated(false);
    }
    ASSERT_TRUE(opened.back().expired());
    ASSERT_TRUE(server.waitForRequests(kDetailsPath, 1));
    // One second of clock and 0.3 s of real run-loop time with a predicate that never holds. A
    // late import would have happened by then.
    advance(1);
    runUntil([] { return false; }, 0.3);
    // The stored description is unchanged and the movie is still due.
    EXPECT_EQ(stored(kMovieId)->desc(), "A lighthouse keeper waits.");
    EXPECT_TRUE(UpdateCacheManager::needUpdateForMovieId(kMovieId));
}

TEST_F(MovieDetailsIPhoneTest, AScreenClosedBeforeTheImportEndsLeavesTheDetailsDue) {
    // The writer is held, so the import waits behind it.
    auto release = std::make_shared<std::promise<void>>();
    auto held = release->get_future().share();
    // This block holds the writer queue until the promise is kept, so the import queues behind it.
    dispatch_async(MagicalRecord::writerQueue(), [held] { held.wait(); });
    {
        auto screen = openMovie();
        ASSERT_TRUE(server.waitForRequests(kDetailsPath, 1));
        // The loop runs for half a second, long enough for the answer to arrive and queue its
        // import.
        runUntil([] { return false; }, 0.5);  // the answer arrives and asks for the import
        EXPECT_TRUE(screen->detailsRefreshRunning());
        navigation->popToRootViewControllerAnimated(false);
    }
    ASSERT_TRUE(opened.back().expired());
    // Once released, the import writes the new text to the store, yet the due mark stays because
    // its screen is gone.
    release->set_value();
    ASSERT_TRUE(runUntil([&] { return stored(kMovieId)->desc() == "Fresh words from the server."; }, 10));
    // The main queue is drained so any completion posted after the write has run before the mark
    // is checked.
    drainMainQueue();
    EXPECT_TRUE(UpdateCacheManager::needUpdateForMovieId(kMovieId));
}

TEST_F(MovieDetailsIPhoneTest, TheDescriptionIsCutAtNinetyPointsAndOnlyThenOffersMore) {
    auto screen = openFresh();
    auto label = screen->descriptionLabel();
    // Ten-point lines: a text of n lines fits n * 10 points.
    label->setFont(UIFont::fontWithName("HelveticaNeue-Light", 10));
    struct Case {
        int lines;  // 0: no description
        CGFloat height;
        bool more;
        NSTextAlignment alignment;
    };
    // Traces: 0 lines gives the centred placeholder at 90 points. 6 lines fit in 60 points with no
    // "more". 9 lines exactly fill 90 and already show "more". 20 lines are cut at 90. 1 line is
    // 10 points tall.
    for (const auto& c : {Case{0, 90, false, NSTextAlignmentCenter}, Case{6, 60, false, NSTextAlignmentLeft},
                          Case{9, 90, true, NSTextAlignmentLeft}, Case{20, 90, true, NSTextAlignmentLeft},
                          Case{1, 10, false, NSTextAlignmentLeft}}) {
        SCOPED_TRACE(c.lines);
        std::string text;
        for (int i = 0; i < c.lines; ++i) text += (i ? "\n" : "") + std::string("line");
        // Zero lines clears the description instead of setting an empty string.
        movie->setDesc(c.lines ? std::optional(text) : std::nullopt);
        // fillMovieData reads the entity again, so each case's text and layout take effect without
        // reopening.
        screen->fillMovieData();
        EXPECT_EQ(label->height(), c.height);
        EXPECT_EQ(!screen->descriptionButton()->isHidden(), c.more);
        EXPECT_EQ(label->textAlignment(), c.alignment);
        EXPECT_EQ(label->textOrEmpty(), c.lines ? text : "There are no description yet.");
    }
    // "more" pushes the whole description.
    screen->descriptionButtonClicked();
    advance(1);
    auto whole = std::dynamic_pointer_cast<ArtworkDescriptionViewController_iPhone>(navigation->topViewController());
    ASSERT_TRUE(whole);
    // The last case set a single line, so the pushed page shows the current text "line".
    EXPECT_EQ(whole->description(), "line");
}

TEST_F(MovieDetailsIPhoneTest, TheIMDBLabelShowsOnlyARatingAboveZeroWithOneDecimal) {
    struct Case {
        std::optional<double> rating;
        const char* text;
    };
    // A missing, zero or negative rating gives no text. 8.46 rounds to 8.5, and 0.04 is above zero
    // yet prints as 0.0.
    for (const auto& c : {Case{std::nullopt, ""}, Case{0, ""}, Case{-1, ""}, Case{7, "IMDB Rating: 7.0"},
                          Case{8.46, "IMDB Rating: 8.5"}, Case{0.04, "IMDB Rating: 0.0"}})
        EXPECT_EQ(MovieDetailsViewController::imdbRatingText(c.rating), c.text) << c.rating.value_or(-99);
}

TEST_F(MovieDetailsIPhoneTest, TheTrailerButtonFadesByTheTrailerAndWaitsForItsResolution) {
    // An empty trailer id counts as no trailer, so the button is fully transparent.
    movie->setTrailerId(std::string());
    auto screen = openFresh();
    auto trailer = screen->trailerButton();
    EXPECT_EQ(trailer->alpha(), 0);
    movie->setTrailerId("tr-night");
    screen->fillMovieData();
    EXPECT_EQ(trailer->alpha(), 1);  // the model value at once; the fade takes 0.3 s
    // No trailer host answers: the button comes back once the resolution ends.
    trailer->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // The tap disables the button and starts its spinner until the trailer lookup ends.
    EXPECT_FALSE(trailer->isEnabled());
    EXPECT_TRUE(trailer->indicatorView()->isAnimating());
    // This waits up to 20 for the lookup to end with no answer.
    ASSERT_TRUE(runUntil([&] { return trailer->isEnabled(); }, 20));
    EXPECT_FALSE(trailer->indicatorView()->isAnimating());
}

// ---- favourites ----

TEST_F(MovieDetailsIPhoneTest, FavouritesToggleWithTheirToastAndIcon) {
    auto screen = openFresh();
    // The name of the normal-state image, or "" when the image has none.
    auto icon = [&] { return screen->favoritesButton()->imageForState(UIControlStateNormal)->name().value_or(""); };
    EXPECT_EQ(icon(), "addToFavoritesIcon_iPhone");
    screen->favoritesButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(stored(kMovieId)->inFavorites(), true);
    // Adding sets a favourite date, and removing clears it.
    EXPECT_TRUE(stored(kMovieId)->addedToFavoriteDate());
    EXPECT_EQ(icon(), "removeFromFavoritesIcon_iPhone");
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"Added to 'My library'"});
    screen->favoritesButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(stored(kMovieId)->inFavorites(), false);
    EXPECT_FALSE(stored(kMovieId)->addedToFavoriteDate());
    EXPECT_EQ(icon(), "addToFavoritesIcon_iPhone");
    // Newest first.
    EXPECT_EQ(toastTexts(), (std::vector<std::string>{"Removed from 'My library'", "Added to 'My library'"}));
}

TEST_F(MovieDetailsIPhoneTest, AFavouriteChosenJustBeforeAKillIsThereAfterTheRestart) {
    UpdateCacheManager::movieUpdated(kMovieId);
    // The parent's store is torn down before the child starts and set up again after the kill, so
    // what it reads afterwards comes from the store file.
    MagicalRecord::cleanUp();
    ChildProcess::Options options;
    options.out = ChildProcess::Stream::Pipe;
    options.err = ChildProcess::Stream::Discard;
    options.withoutDisplay = true;
    auto child = spawnChildRole(
        "movie-details-favourite-tapper",
        {NSFileManager::sandboxRoot(), NSBundle::mainBundle().bundlePath(), std::to_string(kMovieId)}, options);
    char byte = 0;
    // This blocks until the child's byte arrives, which means the favourite tap has run.
    ASSERT_EQ(read(child.output(), &byte, 1), 1);
    // The child is killed with no chance to finish on its own.
    child.kill();
    // The next launch reads what reached the file.
    ASSERT_FALSE(setupPlovixStore().has_value());
    auto again = stored(kMovieId);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->inFavorites(), true);
    EXPECT_TRUE(again->addedToFavoriteDate());
}

// ---- sharing and the report page ----

TEST_F(MovieDetailsIPhoneTest, TheShareSheetActsOnTheButtonsItWasBuiltWith) {
    // Unavailable services answer with an alert naming them: the tap is seen by it.
    SLComposeViewController::setAvailabilityOverride(false);
    MFMailComposeViewController::setCanSendMailOverride(false);
    // flagAtOpening decides the sheet's layout: with the flag set, index 3 is the report button;
    // without it, index 3 is cancel. flagAtTap changes no outcome. For instance, {true, false, 3}
    // still reports and {false, true, 3} does nothing.
    struct Case {
        bool flagAtOpening, flagAtTap;
        long index;
        const char* action;  // "facebook", "twitter", "email", "report" or "" (nothing)
    };
    const std::vector<Case> cases{
        {false, false, 0, "facebook"}, {false, false, 1, "twitter"}, {false, false, 2, "email"},
        {false, false, 3, ""},         {false, true, 3, ""},         {true, true, 3, "report"},
        {true, true, 4, ""},           {true, false, 3, "report"},   {true, false, 4, ""},
        {false, true, 4, ""},
    };
    auto screen = openFresh();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flagAtOpening << c.flagAtTap << " " << c.index);
        screen->canReportAboutProblems(c.flagAtOpening);
        screen->actionsButtonClicked();
        auto sheet = screen->shownActionSheet();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(sheet->isVisible());
        // Three sharing buttons, plus report when the flag is set, with cancel last.
        const long others = c.flagAtOpening ? 4 : 3;
        ASSERT_EQ(sheet->numberOfButtons(), others + 1);
        EXPECT_EQ(sheet->cancelButtonIndex(), others);
        EXPECT_EQ(sheet->buttonTitleAtIndex(0), "FACEBOOK");
        EXPECT_EQ(sheet->buttonTitleAtIndex(others), "CANCEL");
        EXPECT_EQ(sheet->title(), "");
        EXPECT_EQ(sheet->actionSheetStyle(), UIActionSheetStyleBlackTranslucent);
        EXPECT_EQ(sheet->shownInView(), drawer->view());
        // The flag is changed after the sheet is built, to show that the tap follows the sheet's
        // own buttons.
        screen->canReportAboutProblems(c.flagAtTap);
        // An index past the last button is not tapped. For example, {false, true, 4} on a
        // four-button sheet does nothing.
        if (c.index < sheet->numberOfButtons()) sheet->tapButtonAtIndex(c.index);
        advance(1);

        std::string seen;
        auto alerts = alertTexts();
        // The latest alert names the service that was picked. Tapping its first button closes it
        // before the next case.
        if (!alerts.empty()) {
            const auto& text = alerts.back();
            if (text.find("Facebook") != std::string::npos) seen = "facebook";
            if (text.find("Twitter") != std::string::npos) seen = "twitter";
            if (text.find("mail client") != std::string::npos) seen = "email";
            tapAlertButton(0);
        }
        // The report page comes as a presented navigation stack. Its URL carries type, id and app
        // version, and it is dismissed so the next case starts clean.
        if (auto presented = drawer->presentedViewController()) {
            auto nav = std::dynamic_pointer_cast<UINavigationControllerExtended>(presented);
            ASSERT_TRUE(nav);
            auto page = std::dynamic_pointer_cast<WebViewController_iPhone>(nav->topViewController());
            ASSERT_TRUE(page);
            EXPECT_EQ(page->url(), server.baseURL() + "/api/plovix/report_problem/?type=movie&id=4101&version=" +
                                       appVersion(NSBundle::mainBundle()));
            seen = "report";
            drawer->dismissViewControllerAnimated(false);
            advance(1);
        }
        EXPECT_EQ(seen, c.action);
    }
}

TEST_F(MovieDetailsIPhoneTest, TheShareTextNamesTheMovieAndTheIPhone) {
    auto screen = openFresh();
    EXPECT_EQ(screen->sharingText(),
              "I just downloaded the movie 'Night Harbour' to my iPhone for free. Plovix app in Cydia");
}

// ---- the panel, the ad gate and the loading view ----

TEST_F(MovieDetailsIPhoneTest, TheAdGateHoldsThePanelAndItsOverlayUntilTheAdEnds) {
    // Each case opens fresh details, so the panel exists from the opening but waits for the
    // full-screen ad.
    enableFullScreenAds();
    struct Case {
        const char* name;
        std::optional<bool> shown;  // none: the ad never answers
    };
    for (const auto& c : {Case{"shown", true}, Case{"failed", false}, Case{"no answer", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        auto screen = openFresh();
        auto panel = screen->videoUnitViewController();
        ASSERT_TRUE(panel);
        EXPECT_TRUE(screen->fullScreenAdLoading());
        EXPECT_TRUE(panel->waitForFullScreenBunnerLoading());
        // Waiting for the ad alone shows no overlay; it appears only once a watch is asked for.
        EXPECT_FALSE(overlayShown(*screen));
        // A watch request while the ad loads is refused and covered.
        panel->watchButtonClicked(*panel->watchButton());
        EXPECT_TRUE(overlayShown(*screen));
        EXPECT_FALSE(screen->actionsView()->isUserInteractionEnabled());
        if (c.shown) {
            answerAd(*c.shown);
        } else {
            // With no answer, the overlay stays until one second before the ad timeout and is
            // lifted when the timeout passes.
            advance(AdsManager::kFullScreenAdTimeout - 1);
            EXPECT_TRUE(overlayShown(*screen));
            advance(1);
        }
        EXPECT_FALSE(screen->fullScreenAdLoading());
        EXPECT_FALSE(panel->waitForFullScreenBunnerLoading());
        EXPECT_FALSE(overlayShown(*screen));
        EXPECT_TRUE(screen->actionsView()->isUserInteractionEnabled());
        // A shown ad may have presented a screen, which is dismissed before the next case.
        if (auto root = window->rootViewController(); root && root->presentedViewController())
            root->dismissViewControllerAnimated(false);
        advance(1);
        navigation->popToRootViewControllerAnimated(false);
    }
}

TEST_F(MovieDetailsIPhoneTest, TheOverlayStaysWhileEitherTheRefreshOrTheAdHoldsIt) {
    enableFullScreenAds();
    // The details answer waits until the ad has ended, so the refresh is
    // certain to be the one still running.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // A one-shot release. Its destructor keeps the promise too, so a test that stops early does
    // not leave the server handler waiting its full 10 s.
    struct Release {
        std::promise<void>& promise;
        bool done = false;
        void operator()() {
            if (!done) promise.set_value();
            done = true;
        }
        ~Release() { (*this)(); }
    } releaseAnswer{release};
    // The handler holds the details answer until the release, or for at most 10 s.
    serveDetails([released](const FixtureServer::Request&) {
        released.wait_for(std::chrono::seconds(10));
        return FixtureServer::Response::json(answer("Fresh words from the server."));
    });
    auto screen = openMovie();
    // The refresh holds the overlay; the ad that ends first does not lift it.
    EXPECT_TRUE(screen->fullScreenAdLoading());
    EXPECT_TRUE(overlayShown(*screen));
    // The ad fails first. The overlay stays because the refresh still holds it.
    answerAd(false);
    EXPECT_FALSE(screen->fullScreenAdLoading());
    EXPECT_TRUE(overlayShown(*screen));
    releaseAnswer();
    refreshed(screen);
    EXPECT_FALSE(overlayShown(*screen));
    // A panel built after the ad ended is not gated.
    EXPECT_FALSE(screen->videoUnitViewController()->waitForFullScreenBunnerLoading());
    navigation->popToRootViewControllerAnimated(false);

    // The other way round: the refresh ends while the ad still loads. The
    // panel built then is gated, and a refused watch keeps the overlay until the ad's end.
    NSUserDefaults::standardUserDefaults().removeObjectForKey(kMoviesUpdatesKey);
    screen = openMovie();
    ASSERT_TRUE(screen->fullScreenAdLoading());
    // Here the refresh ends while the ad is still loading, so the panel built then is gated.
    refreshed(screen);
    EXPECT_FALSE(overlayShown(*screen));
    auto panel = screen->videoUnitViewController();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->waitForFullScreenBunnerLoading());
    panel->watchButtonClicked(*panel->watchButton());
    EXPECT_TRUE(overlayShown(*screen));
    // The ad's end lifts the overlay left by the refused watch and ungates the panel.
    answerAd(false);
    EXPECT_FALSE(overlayShown(*screen));
    EXPECT_FALSE(panel->waitForFullScreenBunnerLoading());
}

TEST_F(MovieDetailsIPhoneTest, ThePanelsReportAnswerIsKeptAndItsRefusalShowsTheOverlayOnlyWhileAnAdLoads) {
    auto screen = openFresh();
    // The screen answers the panel's report and deprecated-action callbacks but not the
    // download-start one.
    EXPECT_TRUE(screen->respondsTo(VideoUnitControllerDelegateMethod::CanReportAboutProblems));
    EXPECT_TRUE(screen->respondsTo(VideoUnitControllerDelegateMethod::ActionWasTriggeredButDeprecatedForNow));
    EXPECT_FALSE(screen->respondsTo(VideoUnitControllerDelegateMethod::DownloadDidStarted));
    // The last answer given is kept, and canReportProblem reads it back.
    screen->canReportAboutProblems(true);
    EXPECT_TRUE(screen->canReportProblem());
    screen->canReportAboutProblems(false);
    EXPECT_FALSE(screen->canReportProblem());
    // No ad loading: nothing would ever lift an overlay, so none shows.
    screen->actionWasTriggeredButDeprecatedForNow();
    EXPECT_FALSE(overlayShown(*screen));
}

// ---- "See Also" ----

TEST_F(MovieDetailsIPhoneTest, ASeeAlsoTapReplacesTheStackByItsFirstScreenAndTheNewOne) {
    auto a = std::make_shared<UIViewController>(), b = std::make_shared<UIViewController>(),
         list = std::make_shared<UIViewController>(), library = std::make_shared<UIViewController>();
    using Stack = std::vector<std::shared_ptr<UIViewController>>;
    struct Case {
        Stack before, after;
    };
    // The first screen of the old stack is kept and the new one follows it, whatever came between.
    // An empty stack gives just the new screen. For example, {list, a, a} gives {list, b}.
    for (const auto& c : {Case{{list, a}, {list, b}}, Case{{library, a}, {library, b}}, Case{{list}, {list, b}},
                          Case{{}, {b}}, Case{{list, a, a}, {list, b}}})
        EXPECT_EQ(MovieDetailsViewController::stackReplacedBy(c.before, b), c.after);

    auto screen = openFresh();
    recommendationsArrive(*screen);
    auto grid = screen->collectionView();
    ASSERT_EQ(screen->numberOfSectionsInCollectionView(*grid), 1);
    // The movie 9999 is not stored: two cells.
    EXPECT_EQ(seeAlsoTitles(*screen), (std::vector<std::string>{"Second Tide", "Third Lantern"}));
    auto header = std::dynamic_pointer_cast<UICollectionMovieDetailsHeaderView>(
        screen->collectionViewViewForSupplementaryElementOfKindAtIndexPath(
            *grid, std::string(UICollectionElementKindSectionHeader), NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->headerView()->titleLabel()->textOrEmpty(), "SEE ALSO");
    EXPECT_EQ(screen->collectionViewLayoutReferenceSizeForHeaderInSection(*grid, *grid->collectionViewLayout(), 0),
              CGSizeMake(0, screen->headerView()->height() + 36));
    auto cell = std::dynamic_pointer_cast<UIListCollectionViewCell>(
        screen->collectionViewCellForItemAtIndexPath(*grid, NSIndexPath::indexPathForRow(0, 0)));
    EXPECT_EQ(cell->titleLabel()->font(), UIFont::fontWithName("HelveticaNeue-Light", 12));

    // Item 1 is "Third Lantern", remote id 4103. The stack becomes the list screen plus a new
    // details screen.
    screen->collectionViewDidSelectItemAtIndexPath(*grid, NSIndexPath::indexPathForRow(1, 0));
    advance(1);
    const auto& stack = navigation->viewControllers();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[0], listScreen);
    auto next = std::dynamic_pointer_cast<Screen>(stack[1]);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->movieArtwork()->remoteId(), 4103);
}

TEST_F(MovieDetailsIPhoneTest, WithoutStoredRecommendationsThereIsNoSeeAlsoYetTheInfoBlockScrolls) {
    // Neither having no recommended ids nor having ids that are not stored ("77,88") gives a See
    // Also section.
    for (const auto& recommended : {std::optional<std::string>(), std::optional<std::string>("77,88")}) {
        SCOPED_TRACE(recommended.value_or("<none>"));
        movie->setRecommended(recommended);
        auto screen = openFresh();
        recommendationsArrive(*screen);
        auto grid = screen->collectionView();
        EXPECT_EQ(screen->numberOfSectionsInCollectionView(*grid), 0);
        EXPECT_TRUE(seeAlsoTitles(*screen).empty());
        // The whole block, and its end clear of the banner.
        EXPECT_EQ(grid->contentInset().bottom, screen->headerView()->bottom() + 50);
        navigation->popToRootViewControllerAnimated(false);
    }
}

TEST_F(MovieDetailsIPhoneTest, TheFactoryMakesThisScreenForAMovieOnTheIPhone) {
    // The factory gives the iPhone movie screen for this movie without loading its view.
    auto screen = std::dynamic_pointer_cast<Screen>(DetailsControllersFactory::detailsControllerWithArtwork(movie));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->movieArtwork(), movie);
    EXPECT_FALSE(screen->isViewLoaded());
}

}  // namespace

namespace {

// The screen as a person sees it: real fonts, posters answered, details
// imported, compared with the kept picture.
TEST_F(MovieDetailsIPhoneTest, LooksAsKept) {
    // Clearing the shared font metrics leaves text measured with the real fonts.
    FontMetrics::setShared(nullptr);
    auto screen = openMovie();
    refreshed(screen);
    ASSERT_TRUE(
        runUntil([&] { return screen->recommendedMoviesIds() && screen->recommendedMoviesIds()->size() == 2; }));
    window->layoutIfNeeded();
    // Each poster gets a picture based on its request index, so the picture is the same on every
    // run.
    for (std::size_t i = 0; i < images->requests().size(); ++i) images->complete(i, colouredPoster(i));
    advance(1);
    window->layoutIfNeeded();
    // The whole window is rendered at the main screen's size and scale 1, then compared with the
    // kept picture.
    auto shot = ModalOverlay::renderScreen(*window, UIScreen::mainScreen()->bounds().size, 1);
    ASSERT_TRUE(shot);
    ::expectLooksAsKept(shot, "tests/Plovix/Controllers/iPhone/Snapshots", "MovieDetails_iPhone_portrait");
}

}  // namespace
