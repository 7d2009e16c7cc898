// The iPhone details screens of a TV show and a music artist, and the rules
// both devices share: groups and their titles, the live grid, the group
// choice kept in the store file, the hourly refresh of the active group
// (which imports and marks the group it asked for, and only on success),
// favourites, sharing and the report page.
#include <gtest/gtest.h>

#include "Categories/NSBundle+AppInfo.h"
#include "Categories/UIViewController+ActivityIndicator.h"
#include "Controllers/Common/VideoUnitPopup/VideoUnitPopupViewController.h"
#include "Controllers/iPhone/ArtworkDescription/ArtworkDescriptionViewController_iPhone.h"
#include "Controllers/iPhone/Music/MusicDetailsViewController_iPhone.h"
#include "Controllers/iPhone/Shows/ShowDetailsViewController_iPhone.h"
#include "Controllers/iPhone/WebViewController/WebViewController_iPhone.h"
#include "Factories/DetailsControllersFactory.h"
#include "Foundation/NSBundle.h"
#include "Plovix/Controllers/ArtworkDetailsTestSupport.h"
#include "Services/Mail/MFMailComposeViewController.h"
#include "Services/Social/SLComposeViewController.h"
#include "Support/KeptPicture.h"
#include "UIKit/Render/ModalOverlay.h"
#include "UIKit/UIActionSheet.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"

namespace {

using json = nlohmann::json;
using Response = FixtureServer::Response;

// Fixture for both iPhone details screens, built on ArtworkDetailsTest; its helpers open a screen
// through the factory, read the grid and the wheel as text, and drive the group choice the way a
// user would.
class ShowMusicDetailsTest : public ArtworkDetailsTest {
protected:
    // Asks the factory for the screen of the show title and casts it to the show kind. If the
    // factory gives another kind, the cast is empty: EXPECT_TRUE records the failure and nullptr
    // comes back, so callers can stop with ASSERT_TRUE.
    std::shared_ptr<ShowDetailsViewController_iPhone> openShow() {
        // dynamic_pointer_cast gives an empty pointer rather than throwing, which is what lets the
        // checks below report a wrong kind.
        auto screen = std::dynamic_pointer_cast<ShowDetailsViewController_iPhone>(
            DetailsControllersFactory::detailsControllerWithArtwork(title(kShowId)));
        EXPECT_TRUE(screen);
        return screen ? show(screen) : nullptr;
    }
    // Same as openShow for the artist title; a factory that returns anything but the music screen
    // yields nullptr.
    std::shared_ptr<MusicDetailsViewController_iPhone> openArtist() {
        auto screen = std::dynamic_pointer_cast<MusicDetailsViewController_iPhone>(
            DetailsControllersFactory::detailsControllerWithArtwork(title(kArtistId)));
        EXPECT_TRUE(screen);
        return screen ? show(screen) : nullptr;
    }

    // The units the grid shows, in order, as their titles.
    static std::vector<std::string> gridTitles(ArtworkDetailsViewController& screen) {
        std::vector<std::string> out;
        auto grid = screen.collectionView();
        // A missing grid ends the loop at once, giving an empty list; only section 0 is read,
        // since the screens lay their units out in one section.
        for (long i = 0; grid && i < grid->numberOfItemsInSection(0); ++i) {
            auto unit = screen.videoUnitAtIndexPath(NSIndexPath::indexPathForRow(i, 0));
            out.push_back(unit ? unit->title().value_or("") : "<none>");
        }
        return out;
    }

    // The wheel's rows as their group numbers and titles.
    static std::vector<std::string> pickerRows(VideoGroupPickerView& picker) {
        std::vector<std::string> out;
        // Rows are read through the data-source calls on component 0, so the list is exactly what
        // the wheel would draw.
        for (long row = 0; row < picker.pickerViewNumberOfRowsInComponent(picker, 0); ++row)
            out.push_back(picker.pickerViewTitleForRowForComponent(picker, row, 0).value_or(""));
        return out;
    }

    // Turns the wheel to a group and taps Done.
    static void choose(ArtworkDetailsViewController_iPhone& screen, std::int64_t group) {
        // The wheel only exists once the selector button has been tapped, so this must come before
        // videoGroupPickerView().
        screen.groupSelectorButtonClicked();
        auto picker = screen.videoGroupPickerView();
        ASSERT_TRUE(picker);
        // The row is the group's position in groupNumbers(), so it follows the wheel's own order;
        // for a show (3, 2, 1, 0), choosing 2 gives row 1.
        const auto& numbers = picker->groupNumbers();
        auto it = std::find(numbers.begin(), numbers.end(), group);
        // ASSERT in a void helper returns only from the helper; the calling test goes on after the
        // recorded failure.
        ASSERT_NE(it, numbers.end());
        const long row = static_cast<long>(it - numbers.begin());
        picker->selectRow(row, 0, true);
        // The wheel is moved and its delegate told of the move, as a real turn does both; the
        // choice is only committed by Done below.
        picker->pickerViewDidSelectRowInComponent(*picker, row, 0);
        screen.groupToolbarDoneButtonClicked();
    }

    // The loading overlay counts as shown exactly when pbActivityIndicator finds an indicator on
    // the screen.
    static bool overlayShown(ArtworkDetailsViewController& screen) {
        return static_cast<bool>(pbActivityIndicator(screen));
    }

    // The newest sheet is the last in the application's list; nullptr when none is up.
    std::shared_ptr<UIActionSheet> visibleSheet() {
        auto& sheets = UIApplication::sharedApplication()->visibleActionSheets();
        return sheets.empty() ? nullptr : sheets.back();
    }
};

// ---- rules without a screen ----

TEST_F(ShowMusicDetailsTest, GroupTitlesAndOrderFollowTheKindOfTitle) {
    struct Case {
        ArtworkType type;
        std::optional<std::int64_t> group;
        std::string title;
    };
    // A show titles every group "SEASON n", 0 and 12 alike. Music maps 3, 2 and 1 to Clips,
    // Concerts and Other, and gives an empty title for any other number or for no group.
    for (const auto& c : std::vector<Case>{{ArtworkTypeTVShow, 3, "SEASON 3"},
                                           {ArtworkTypeTVShow, 0, "SEASON 0"},
                                           {ArtworkTypeTVShow, 12, "SEASON 12"},
                                           {ArtworkTypeMusic, 3, "Clips"},
                                           {ArtworkTypeMusic, 2, "Concerts"},
                                           {ArtworkTypeMusic, 1, "Other"},
                                           {ArtworkTypeMusic, 0, ""},
                                           {ArtworkTypeMusic, 4, ""},
                                           {ArtworkTypeMusic, std::nullopt, ""}})
        EXPECT_EQ(ArtworkDetailsViewController::videoGroupTitle(c.type, c.group), c.title)
            << c.type << " " << c.group.value_or(-99);

    // Groups run from the highest down; a show includes season 0, while an artist has exactly the
    // three groups 3, 2, 1.
    EXPECT_EQ(ArtworkDetailsViewController::videoGroupNumbers(*title(kShowId)),
              (std::vector<std::int64_t>{3, 2, 1, 0}));
    EXPECT_EQ(ArtworkDetailsViewController::videoGroupNumbers(*title(kArtistId)), (std::vector<std::int64_t>{3, 2, 1}));
}

TEST_F(ShowMusicDetailsTest, TheBannerStretchesOnlyBeyondAPullOf64) {
    struct Case {
        CGFloat offsetY;
        std::optional<CGRect> frame;
    };
    // Resting banner 157 points (the 197-point header less its 40-point strip).
    for (const auto& c : std::vector<Case>{{-100, CGRectMake(0, -36, 320, 193)},
                                           {-65, CGRectMake(0, -1, 320, 158)},
                                           {-64, std::nullopt},
                                           {-10, std::nullopt},
                                           {120, std::nullopt}}) {
        // Worked case: a pull of 100 is 36 past the 64-point threshold, so the banner rises by 36
        // (y = -36) and grows by 36 (157 + 36 = 193). A pull of 65 gives y = -1 and height 158. A
        // pull of 64 or less, or a push, gives no frame.
        auto frame = ArtworkDetailsViewController::stretchedBannerFrame(157, c.offsetY, 320);
        // Presence is compared first, so the dereference below only runs when both sides hold a
        // frame.
        ASSERT_EQ(frame.has_value(), c.frame.has_value()) << c.offsetY;
        if (frame) {
            EXPECT_EQ(*frame, *c.frame) << c.offsetY;
        }
    }
}

// ---- opening ----

TEST_F(ShowMusicDetailsTest, AShowOpensOnItsHighestSeasonWithTheHighestEpisodeFirst) {
    auto screen = openShow();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->groupSelectorButton()->titleForState(UIControlStateNormal), "SEASON 3");
    // The selector button's right edge sits 8 points in from the right edge of the screen's view.
    EXPECT_EQ(screen->groupSelectorButton()->frame().origin.x + screen->groupSelectorButton()->width(),
              screen->view()->width() - 8);
    // The highest season (3) is active and its episodes run from the highest number down.
    EXPECT_EQ(gridTitles(*screen), (std::vector<std::string>{"S3E3", "S3E2", "S3E1"}));
    EXPECT_EQ(screen->artworkTitleLabel()->text(), "Northern Lights");
    EXPECT_EQ(screen->artworkCategoriesLabel()->text(), "Drama, Mystery");
    EXPECT_FALSE(screen->infoButton()->isHidden());
    // The navigation bar carries no title; the name is shown in the header label instead.
    EXPECT_TRUE(screen->navigationItem()->title().value_or("").empty());

    // The header rides on the grid: 197 points with a banner, the first row below it.
    EXPECT_EQ(screen->headerView()->superview(), screen->collectionView());
    EXPECT_EQ(screen->headerView()->height(), 197);
    auto grid = screen->collectionView();
    // The grid's top inset equals the 197-point header, so the first row starts below it; the
    // sides get 2 points each.
    auto insets = screen->collectionViewLayoutInsetForSectionAtIndex(*grid, *grid->collectionViewLayout(), 0);
    ASSERT_TRUE(insets);
    EXPECT_EQ(*insets, (UIEdgeInsets{197, 2, 0, 2}));

    // The banner loads with its spinner, which stops when the image comes.
    ASSERT_EQ(images->requests().size() >= 1, true);
    // The first image request is the banner of show 91001.
    EXPECT_EQ(images->requests()[0].url, "http://img.plovix.invalid/banners/t91001.jpg");
    EXPECT_TRUE(screen->indicatorView()->isAnimating());
    auto picture = FakeImageLoader::image(4, 2);
    // Finishing request 0 hands its image to the screen; the spinner stops and the image is set.
    images->complete(0, picture);
    EXPECT_FALSE(screen->indicatorView()->isAnimating());
    EXPECT_EQ(screen->bannerImageView()->image(), picture);
}

TEST_F(ShowMusicDetailsTest, AnArtistOpensOnClipsNewestFirstWithoutTheDescriptionButton) {
    auto screen = openArtist();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->groupSelectorButton()->titleForState(UIControlStateNormal), "Clips");
    // Year descending, then title ascending.
    EXPECT_EQ(gridTitles(*screen), (std::vector<std::string>{"Beta", "Gamma", "Alpha"}));
    // The description button stays hidden for an artist, while a show keeps it visible.
    EXPECT_TRUE(screen->infoButton()->isHidden());

    // No banner: nothing loads, the header is the 40-point strip, and the
    // banner view never moves.
    EXPECT_TRUE(images->requests().empty() || images->requests()[0].url.find("banners") == std::string::npos);
    EXPECT_EQ(screen->headerView()->height(), 40);
    auto grid = screen->collectionView();
    auto insets = screen->collectionViewLayoutInsetForSectionAtIndex(*grid, *grid->collectionViewLayout(), 0);
    // With no banner the top inset is the height of the details strip alone.
    EXPECT_EQ(insets->top, screen->detailsView()->height());
    const auto before = screen->bannerImageView()->frame();
    // A pull of 160 would stretch a show's banner; the artist's banner frame must not change.
    grid->setContentOffset(CGPointMake(0, -160), false);
    screen->scrollViewDidScroll(*grid);
    EXPECT_EQ(screen->bannerImageView()->frame(), before);
}

TEST_F(ShowMusicDetailsTest, PullingAShowsGridStretchesItsBanner) {
    auto screen = openShow();
    auto grid = screen->collectionView();
    grid->setContentOffset(CGPointMake(0, -100), false);
    screen->scrollViewDidScroll(*grid);
    // The same numbers as the table above: a pull of 100 gives y = -36 and height 193.
    EXPECT_EQ(screen->bannerImageView()->frame(), CGRectMake(0, -36, grid->width(), 193));
    // Back to a pull of 64: the frame keeps its last value.
    grid->setContentOffset(CGPointMake(0, -64), false);
    screen->scrollViewDidScroll(*grid);
    EXPECT_EQ(screen->bannerImageView()->frame(), CGRectMake(0, -36, grid->width(), 193));
}

TEST_F(ShowMusicDetailsTest, ABannerThatDoesNotLoadShowsTheNoImagePicture) {
    auto screen = openShow();
    ASSERT_FALSE(images->requests().empty());
    // A nil image stands for a load that failed; the spinner must stop here too.
    images->complete(0, nullptr);
    EXPECT_FALSE(screen->indicatorView()->isAnimating());
    ASSERT_TRUE(screen->bannerImageView()->image());
    EXPECT_EQ(screen->bannerImageView()->image(), UIImage::imageNamed("bannerNoImage"));
}

TEST_F(ShowMusicDetailsTest, AGroupWithoutVideosShowsTheEmptyText) {
    auto screen = openArtist();
    // In the fixture the artist's group 2 (Concerts) has no videos.
    choose(*screen, 2);
    EXPECT_TRUE(gridTitles(*screen).empty());
    auto label = screen->collectionView()->emptyResultLabel();
    EXPECT_EQ(label->text(), "There are no videos yet.");
    // The label is faded in with alpha 1, not added, and faded out with alpha 0 when a group has
    // videos.
    EXPECT_EQ(label->alpha(), 1);
    choose(*screen, 1);
    EXPECT_EQ(gridTitles(*screen), (std::vector<std::string>{"Live at Dusk"}));
    EXPECT_EQ(label->alpha(), 0);
}

// ---- choosing a group ----

TEST_F(ShowMusicDetailsTest, TheWheelListsTheGroupsOnTheActiveOneAboveItsToolbar) {
    auto screen = openShow();
    screen->groupSelectorButtonClicked();
    auto picker = screen->videoGroupPickerView();
    ASSERT_TRUE(picker);
    // The wheel takes the standard input-view size of 320 by 216 points.
    EXPECT_EQ(picker->frame().size, CGSizeMake(320, 216));
    EXPECT_EQ(pickerRows(*picker), (std::vector<std::string>{"SEASON 3", "SEASON 2", "SEASON 1", "SEASON 0"}));
    // Row 0 is season 3, the group the screen opened on.
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    // A hidden text field hosts the wheel as its input view and the toolbar as its accessory;
    // making it first responder is what brings both up.
    auto field = screen->fakeTextField();
    EXPECT_EQ(field->inputView(), picker);
    EXPECT_EQ(field->inputAccessoryView(), screen->videoGroupToolbarView());
    EXPECT_TRUE(field->isFirstResponder());
    // The wheel stands in for the keys, the toolbar on top of it.
    EXPECT_EQ(UIKeyboard::inputView(), picker);
    EXPECT_EQ(picker->superview(), window);
    EXPECT_EQ(picker->frame().origin.y, window->height() - 216);
    // The 44-point toolbar sits directly above the wheel at the bottom of the window.
    EXPECT_EQ(screen->videoGroupToolbarView()->frame().origin.y, window->height() - 216 - 44);

    // Turning the wheel changes nothing until Done; the same wheel comes back.
    picker->selectRow(1, 0, true);
    picker->pickerViewDidSelectRowInComponent(*picker, 1, 0);
    // The stored choice is still -1, as before any Done.
    EXPECT_EQ(title(kShowId)->viewedGroupNumber(), -1);
    // Dismissing without Done and reopening gives back the same wheel instance, set again to the
    // active group's row.
    field->resignFirstResponder();
    screen->groupSelectorButtonClicked();
    EXPECT_EQ(screen->videoGroupPickerView(), picker);
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);

    // An artist's wheel lists the three music group titles in the same high-to-low order.
    auto artist = openArtist();
    artist->groupSelectorButtonClicked();
    EXPECT_EQ(pickerRows(*artist->videoGroupPickerView()), (std::vector<std::string>{"Clips", "Concerts", "Other"}));
}

TEST_F(ShowMusicDetailsTest, DoneKeepsTheGroupInTheStoreFileAndShowsIt) {
    // Every request for the show is answered with two videos, Fresh 1 and Fresh 2, whatever season
    // it asks for.
    server.get(kShowPath, Response::json(seasonAnswer(2, "Fresh")));
    auto screen = openShow();
    // Opening asks for season 3, which has never been refreshed, so the first request is counted
    // before the choice.
    ASSERT_TRUE(waitForRequests(kShowPath, 1));
    ASSERT_TRUE(runUntil([&] { return !overlayShown(*screen); }));

    choose(*screen, 2);
    EXPECT_FALSE(screen->fakeTextField()->isFirstResponder());
    EXPECT_EQ(screen->groupSelectorButton()->titleForState(UIControlStateNormal), "SEASON 2");
    // The stored season-2 episodes show at once, before the refresh answer arrives.
    EXPECT_EQ(gridTitles(*screen), (std::vector<std::string>{"S2E2", "S2E1"}));
    ASSERT_TRUE(waitForRequests(kShowPath, 2));
    auto request = server.lastRequest(kShowPath);
    // The refresh asks by the show's server id and the chosen season number.
    EXPECT_EQ(request->query.at("id"), "91001");
    EXPECT_EQ(request->query.at("season"), "2");
    ASSERT_TRUE(runUntil([&] { return !overlayShown(*screen); }));
    // The imported answer replaces the stored videos in the grid.
    EXPECT_EQ(gridTitles(*screen), (std::vector<std::string>{"Fresh 2", "Fresh 1"}));

    // The choice is in the file: the store opened anew starts on season 2.
    window.reset();
    navigation.reset();
    screen.reset();
    MagicalRecord::cleanUp();
    // An empty result from setupPlovixStore means the store opened without error.
    ASSERT_FALSE(setupPlovixStore().has_value());
    EXPECT_EQ(title(kShowId)->viewedGroupNumber(), 2);
    auto again = openShow();
    EXPECT_EQ(again->groupSelectorButton()->titleForState(UIControlStateNormal), "SEASON 2");
    // Fresh for an hour: no request this time.
    drainMainQueue();
    // Only the two earlier requests exist: season 2 was marked when its answer was imported.
    EXPECT_EQ(server.requestCount(kShowPath), 2u);
}

TEST_F(ShowMusicDetailsTest, DoneOnTheActiveGroupRunsTheWholeChoice) {
    // The answer holds one video whatever group is asked for.
    server.get(kArtistPath, Response::json(groupAnswer(1, "Clip")));
    auto screen = openArtist();
    ASSERT_TRUE(waitForRequests(kArtistPath, 1));
    // The active group 3 is sent to the server as type 1.
    EXPECT_EQ(server.lastRequest(kArtistPath)->query.at("type"), "1");
    ASSERT_TRUE(runUntil([&] { return !overlayShown(*screen); }));
    // Done on the group already active still stores it, as the next line checks.
    choose(*screen, 3);
    // The group is stored as chosen; it is fresh, so nothing is asked.
    EXPECT_EQ(title(kArtistId)->viewedGroupNumber(), 3);
    drainMainQueue();
    EXPECT_EQ(server.requestCount(kArtistPath), 1u);
    // A full hour later group 3 is stale, so the same Done now sends a request.
    advance(3600);
    choose(*screen, 3);
    ASSERT_TRUE(waitForRequests(kArtistPath, 2));
    // The server's group types: 3 -> 1, 2 -> 2, 1 -> 3.
    choose(*screen, 1);
    ASSERT_TRUE(waitForRequests(kArtistPath, 3));
    // Group 1 (Other) is sent as type 3.
    EXPECT_EQ(server.lastRequest(kArtistPath)->query.at("type"), "3");
    ASSERT_TRUE(runUntil([&] { return !overlayShown(*screen); }));
}

// ---- the refresh of the active group ----

TEST_F(ShowMusicDetailsTest, AGroupIsAskedForAtMostOnceAnHour) {
    server.get(kShowPath, Response::json(seasonAnswer(1, "New")));
    // Season 1 is marked fresh now, then the clock moves ten minutes.
    UpdateCacheManager::tvShowUpdated(kShowId, 1);
    advance(600);
    // Season 3 never refreshed: asked at opening, under the overlay.
    auto screen = openShow();
    EXPECT_TRUE(overlayShown(*screen));
    // While the overlay is up the actions bar takes no touches; it is enabled again once the
    // answer is handled.
    EXPECT_FALSE(screen->actionsView()->isUserInteractionEnabled());
    ASSERT_TRUE(waitForRequests(kShowPath, 1));
    ASSERT_TRUE(runUntil([&] { return !overlayShown(*screen); }));
    EXPECT_TRUE(screen->actionsView()->isUserInteractionEnabled());
    // A successful import marks season 3 as refreshed.
    EXPECT_FALSE(UpdateCacheManager::needUpdateForTVShowId(kShowId, 3));

    // Season 1, refreshed ten minutes ago: nothing; back to season 3: nothing.
    choose(*screen, 1);
    choose(*screen, 3);
    EXPECT_FALSE(overlayShown(*screen));
    drainMainQueue();
    EXPECT_EQ(server.requestCount(kShowPath), 1u);

    // 3,599 seconds after its refresh season 3 is still fresh; at 3,600 it is asked again.
    advance(3599);
    choose(*screen, 3);
    drainMainQueue();
    EXPECT_EQ(server.requestCount(kShowPath), 1u);
    advance(1);
    choose(*screen, 3);
    ASSERT_TRUE(waitForRequests(kShowPath, 2));
    ASSERT_TRUE(runUntil([&] { return !overlayShown(*screen); }));
}

TEST_F(ShowMusicDetailsTest, AnAnswerThatFailsOrCannotBeImportedMarksNothing) {
    const std::vector<std::pair<std::string, Response>> failures = {
        {"server error", Response::withStatus(500)},
        {"not JSON", Response::text("<html>busy</html>", 200, "text/html")},
        {"empty body", Response::text("", 200)},
        {"wrong shape", Response::json({{"banner", "b"}, {"thumbs", "none"}})},
        {"an array", Response::json(json::array({1, 2}))},
    };
    auto screen = openShow();
    // Each pass clears the request log, so waiting for one request counts only this pass's
    // request.
    for (const auto& [name, failure] : failures) {
        SCOPED_TRACE(name);
        server.clearLog();
        server.get(kShowPath, failure);
        // The first pass switches from season 3 to 2. Later passes pick the already-active season
        // 2, which is still refreshed because no failure marked it.
        choose(*screen, 2);
        ASSERT_TRUE(waitForRequests(kShowPath, 1));
        ASSERT_TRUE(runUntil([&] { return !overlayShown(*screen); }));
        drainMainQueue();
        // The stored videos stay; the season is not marked, so it is asked again.
        EXPECT_EQ(gridTitles(*screen), (std::vector<std::string>{"S2E2", "S2E1"}));
        EXPECT_TRUE(UpdateCacheManager::needUpdateForTVShowId(kShowId, 2));
        // A failed answer must still re-enable the actions bar.
        EXPECT_TRUE(screen->actionsView()->isUserInteractionEnabled());
    }
    // This answer holds three videos; a grid of three, not five, shows the import replaced the two
    // stored episodes.
    server.get(kShowPath, Response::json(seasonAnswer(3, "Good")));
    choose(*screen, 2);
    ASSERT_TRUE(runUntil([&] { return !UpdateCacheManager::needUpdateForTVShowId(kShowId, 2); }));
    ASSERT_TRUE(runUntil([&] { return gridTitles(*screen).size() == 3; }));
}

TEST_F(ShowMusicDetailsTest, AGroupChangedDuringARequestGetsNeitherTheOtherGroupsVideosNorItsMark) {
    // Season 3's answer waits; meanwhile the user picks season 2.
    holdAnswers(kShowPath, [](const FixtureServer::Request& r) {
        const auto season = r.query.at("season");
        return Response::json(seasonAnswer(season == "3" ? 4 : 1, "From" + season));
    });
    auto screen = openShow();
    ASSERT_TRUE(waitForRequests(kShowPath, 1));
    choose(*screen, 2);
    ASSERT_TRUE(waitForRequests(kShowPath, 2));
    // The second request is for season 2, while season 3's answer is still held.
    EXPECT_EQ(server.requestsFor(kShowPath)[1].query.at("season"), "2");
    // The overlay stays up while a request is outstanding.
    EXPECT_TRUE(overlayShown(*screen));
    release();

    // Both seasons get marked, which shows each answer marks only the season it was asked for,
    // regardless of which group is active when it lands.
    ASSERT_TRUE(runUntil([&] {
        return !UpdateCacheManager::needUpdateForTVShowId(kShowId, 3) &&
               !UpdateCacheManager::needUpdateForTVShowId(kShowId, 2) && !overlayShown(*screen);
    }));
    // Each answer landed in the season it was asked for.
    EXPECT_EQ(unitTitles(kShowId, 3), (std::vector<std::string>{"From3 1", "From3 2", "From3 3", "From3 4"}));
    EXPECT_EQ(unitTitles(kShowId, 2), (std::vector<std::string>{"From2 1"}));
    EXPECT_EQ(gridTitles(*screen), (std::vector<std::string>{"From2 1"}));
    // Season 1 was never asked for, so it stays unmarked.
    EXPECT_TRUE(UpdateCacheManager::needUpdateForTVShowId(kShowId, 1));
}

TEST_F(ShowMusicDetailsTest, AClosedShowScreenImportsNothingAndAClosedArtistScreenFinishesItsImport) {
    holdAnswers(kShowPath, [](const FixtureServer::Request&) { return Response::json(seasonAnswer(5, "Late")); });
    holdAnswers(kArtistPath, [](const FixtureServer::Request&) { return Response::json(groupAnswer(2, "Late")); });
    // Weak pointers keep the test from holding the screens alive, so their lifetime can be
    // checked.
    std::weak_ptr<ShowDetailsViewController_iPhone> showScreen = openShow();
    ASSERT_TRUE(waitForRequests(kShowPath, 1));
    std::weak_ptr<MusicDetailsViewController_iPhone> artistScreen = openArtist();
    ASSERT_TRUE(waitForRequests(kArtistPath, 1));
    // Both leave the screen.
    window.reset();
    navigation.reset();
    EXPECT_TRUE(showScreen.expired());
    EXPECT_FALSE(artistScreen.expired());
    release();

    // The artist's held answer is still imported into group 3 and marked after its screen has
    // left.
    ASSERT_TRUE(runUntil([&] { return !UpdateCacheManager::needUpdateForArtistId(kArtistId, 3); }));
    EXPECT_EQ(unitTitles(kArtistId, 3), (std::vector<std::string>{"Late 1", "Late 2"}));
    // The artist screen is freed only after its import has finished.
    ASSERT_TRUE(runUntil([&] { return artistScreen.expired(); }));
    drainMainQueue();
    // The show's late answer is dropped: season 3 keeps its fixture episodes and stays unmarked.
    EXPECT_EQ(unitTitles(kShowId, 3), (std::vector<std::string>{"S3E1", "S3E2", "S3E3"}));
    EXPECT_TRUE(UpdateCacheManager::needUpdateForTVShowId(kShowId, 3));
}

TEST_F(ShowMusicDetailsTest, ATappedVideoOpensInThePopupOverTheNavigation) {
    auto screen = openShow();
    auto grid = screen->collectionView();
    // Row 1 of the grid (S3E3, S3E2, S3E1) is episode 2, so the popup gets group 3, unit 2.
    screen->collectionViewDidSelectItemAtIndexPath(*grid, NSIndexPath::indexPathForRow(1, 0));
    auto popup = VideoUnitPopupViewController::shownPopup();
    ASSERT_TRUE(popup);
    // The popup's view is added to the navigation controller's view, not to the screen.
    EXPECT_EQ(popup->view()->superview(), navigation->view());
    EXPECT_EQ(popup->artwrokType(), ArtworkTypeTVShow);
    EXPECT_EQ(popup->groupNumber(), 3);
    EXPECT_EQ(popup->videoUnitNumber(), 2);

    // Another video replaces it; the artist's popup is the music kind.
    auto artist = openArtist();
    artist->collectionViewDidSelectItemAtIndexPath(*artist->collectionView(), NSIndexPath::indexPathForRow(0, 0));
    auto second = VideoUnitPopupViewController::shownPopup();
    ASSERT_TRUE(second);
    // Opening a second video puts up a new popup rather than reusing the first.
    EXPECT_NE(second, popup);
    EXPECT_EQ(second->artwrokType(), ArtworkTypeMusic);
    EXPECT_EQ(second->groupNumber(), 3);
    // The popup is hidden so it does not carry into later tests.
    VideoUnitPopupViewController::hide();
}

// ---- favourites, sharing, report ----

TEST_F(ShowMusicDetailsTest, TheFavouritesButtonAddsAndRemovesWithAToast) {
    auto screen = openShow();
    auto button = screen->favoritesButton();
    // The icon shows the action the next tap will take.
    EXPECT_EQ(button->imageForState(UIControlStateNormal), UIImage::imageNamed("addToFavoritesIcon_iPhone"));
    screen->favoritesButtonClicked();
    EXPECT_TRUE(title(kShowId)->inFavorites().value_or(false));
    EXPECT_EQ(button->imageForState(UIControlStateNormal), UIImage::imageNamed("removeFromFavoritesIcon_iPhone"));
    screen->favoritesButtonClicked();
    EXPECT_FALSE(title(kShowId)->inFavorites().value_or(true));
    EXPECT_EQ(button->imageForState(UIControlStateNormal), UIImage::imageNamed("addToFavoritesIcon_iPhone"));
    // The toasts are listed newest first: the removal, which came second, heads the list.
    EXPECT_EQ(toastTexts(), (std::vector<std::string>{"Removed from 'My library'", "Added to 'My library'"}));
}

TEST_F(ShowMusicDetailsTest, TheShareSheetsShareEachTitleByIndex) {
    // Without accounts or a mail client each service says so: which alert
    // comes up shows which service the button reached.
    SLComposeViewController::setAvailabilityOverride(false);
    MFMailComposeViewController::setCanSendMailOverride(false);
    struct Case {
        bool show;
        std::vector<std::string> buttons;
        std::string text;
    };
    // The text expected in the alert for buttons 0, 1 and 2. The report entry comes after these,
    // so the indices match for both kinds.
    const std::vector<std::string> services{"Facebook account", "Twitter account", "e-mail"};
    for (const auto& c :
         std::vector<Case>{{true,
                            {"FACEBOOK", "TWITTER", "EMAIL", "REPORT PROBLEM", "CANCEL"},
                            "Download any episode of 'Northern Lights' on your iPhone for free. Plovix app in Cydia"},
                           {false,
                            {"FACEBOOK", "TWITTER", "EMAIL", "CANCEL"},
                            "All Music Videos of 'The Quiet Hours' on your iPhone for free. Plovix app in Cydia"}}) {
        SCOPED_TRACE(c.show ? "show" : "artist");
        std::shared_ptr<ArtworkDetailsViewController_iPhone> screen;
        if (c.show)
            screen = openShow();
        else
            screen = openArtist();
        // The sharing text differs by kind: a show offers its episodes, an artist its music
        // videos.
        EXPECT_EQ(screen->sharingMessage(kSharingDeviceIPhone), c.text);
        screen->actionsButtonClicked();
        auto sheet = visibleSheet();
        ASSERT_TRUE(sheet);
        std::vector<std::string> buttons;
        for (long i = 0; i < sheet->numberOfButtons(); ++i)
            buttons.push_back(sheet->buttonTitleAtIndex(i).value_or(""));
        EXPECT_EQ(buttons, c.buttons);
        // Cancel is always the last button.
        EXPECT_EQ(sheet->cancelButtonIndex(), static_cast<long>(c.buttons.size()) - 1);
        EXPECT_EQ(sheet->actionSheetStyle(), UIActionSheetStyleBlackTranslucent);
        // The sheet is shown in the root view controller's view, not in the details screen.
        EXPECT_EQ(sheet->shownInView(), window->rootViewController()->view());
        // The first sheet is used for button 0; the loop reopens the sheet for each later service.
        sheet->tapButtonAtIndex(0);

        for (long index = 0; index < static_cast<long>(services.size()); ++index) {
            if (index > 0) {
                screen->actionsButtonClicked();
                visibleSheet()->tapButtonAtIndex(index);
            }
            auto& alerts = UIApplication::sharedApplication()->visibleAlertViews();
            // Exactly one alert per tap; each is dismissed below so the next count starts again
            // from zero.
            ASSERT_EQ(alerts.size(), 1u) << index;
            EXPECT_NE(alerts.back()->message().value_or("").find(services[static_cast<std::size_t>(index)]),
                      std::string::npos)
                << index;
            alerts.back()->dismissWithClickedButtonIndex(0, false);
        }
        // Cancel does nothing.
        screen->actionsButtonClicked();
        // The last button is Cancel for both kinds.
        visibleSheet()->tapButtonAtIndex(static_cast<long>(c.buttons.size()) - 1);
        EXPECT_TRUE(UIApplication::sharedApplication()->visibleAlertViews().empty());
        EXPECT_FALSE(window->rootViewController()->presentedViewController());
    }
    // Clearing the overrides returns both services to their normal availability checks.
    SLComposeViewController::setAvailabilityOverride(std::nullopt);
    MFMailComposeViewController::setCanSendMailOverride(std::nullopt);
}

TEST_F(ShowMusicDetailsTest, TheReportEntryOpensTheShowsReportPage) {
    auto screen = openShow();
    screen->actionsButtonClicked();
    // Index 3 is REPORT PROBLEM on a show's sheet.
    visibleSheet()->tapButtonAtIndex(3);
    // The report page is presented modally inside its own navigation stack.
    auto stack = std::dynamic_pointer_cast<UINavigationControllerExtended>(
        window->rootViewController()->presentedViewController());
    ASSERT_TRUE(stack);
    auto page = std::dynamic_pointer_cast<WebViewController_iPhone>(stack->topViewController());
    ASSERT_TRUE(page);
    // The URL names the kind as tv, the show's server id and the app's bundle version.
    EXPECT_EQ(page->url(), server.baseURL() + "/api/plovix/report_problem/?type=tv&id=91001&version=" +
                               appVersion(NSBundle::mainBundle()));
    // The modal is dismissed so it does not stay over later tests.
    window->rootViewController()->dismissViewControllerAnimated(false);
}

TEST_F(ShowMusicDetailsTest, TheDescriptionButtonPushesTheShowsDescription) {
    auto screen = openShow();
    screen->infoButtonClicked();
    // The description is pushed only once a second passes on the test clock.
    advance(1);
    EXPECT_NE(navigation->topViewController(), screen);
    EXPECT_TRUE(std::dynamic_pointer_cast<ArtworkDescriptionViewController_iPhone>(navigation->topViewController()));
}

}  // namespace

namespace {

// The screens drawn as a person sees them, held against the kept pictures.
class ShowMusicDetailsSnapshotTest : public ArtworkDetailsTest {
protected:
    // Both titles get every group, 0 to 3, marked as freshly updated before each picture test.
    void SetUp() override {
        ArtworkDetailsTest::SetUp();
        // The shared font metrics are cleared before any screen is drawn.
        FontMetrics::setShared(nullptr);
        // Fresh: the screens open without the loading overlay.
        for (std::int64_t group : {0, 1, 2, 3}) {
            UpdateCacheManager::tvShowUpdated(kShowId, group);
            UpdateCacheManager::artistInfoUpdated(kArtistId, group);
        }
    }

    // Draws the window and compares it with the kept picture of the given name.
    void expectLooksAsKept(const std::string& name) {
        advance(1);
        window->layoutIfNeeded();
        // Image requests are answered only after layout, so those made during layout are included.
        // Each request gets a poster coloured by its index, which keeps pictures the same from run
        // to run.
        for (std::size_t i = 0; i < images->requests().size(); ++i) images->complete(i, colouredPoster(i));
        advance(1);
        // The whole screen is rendered at scale 1, matching the kept pictures.
        auto shot = ModalOverlay::renderScreen(*window, UIScreen::mainScreen()->bounds().size, 1);
        ASSERT_TRUE(shot);
        ::expectLooksAsKept(shot, "tests/Plovix/Controllers/iPhone/Snapshots", name);
    }
};

TEST_F(ShowMusicDetailsSnapshotTest, AShowWithItsBannerAndSeason) {
    // The show screen's own factory method is used here, not the shared factory.
    show(ShowDetailsViewController_iPhone::detailsControllerWithArtwork(title(kShowId)));
    expectLooksAsKept("ShowDetails_iPhone");
}

TEST_F(ShowMusicDetailsSnapshotTest, AnArtistWithoutBanner) {
    show(MusicDetailsViewController_iPhone::detailsControllerWithArtwork(title(kArtistId)));
    expectLooksAsKept("MusicDetails_iPhone");
}

TEST_F(ShowMusicDetailsSnapshotTest, AShowsSeasonWheel) {
    auto screen = show(ShowDetailsViewController_iPhone::detailsControllerWithArtwork(title(kShowId)));
    // Tapping the selector puts the wheel and its toolbar on screen before the picture is taken.
    screen->groupSelectorButtonClicked();
    expectLooksAsKept("ShowDetails_iPhone_wheel");
}

}  // namespace
