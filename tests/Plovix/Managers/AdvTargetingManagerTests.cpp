// The ad targeting: when the question is asked, the answer through the two
// lists, the location, and what each network's request carries.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Controllers/Common/AdvTargetingControllers/AdvTargetingPopupVC.h"
#include "Controllers/Common/AdvTargetingControllers/AgesListViewController.h"
#include "Controllers/Common/AdvTargetingControllers/GenderListViewController.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/AdvTargetingManager.h"
#include "Plovix/ShellTestSupport.h"
#include "Services/Ads/GADBannerView.h"
#include "Services/Ads/InneractiveAdSDK.h"
#include "Services/Ads/RevMobAds.h"
#include "UIKit/UINavigationController.h"

namespace {

NSUserDefaults& targetingTestDefaults() { return NSUserDefaults::standardUserDefaults(); }

const nlohmann::json kAge = {{"ageTitle", "18 - 24"}, {"minAge", 18}, {"maxAge", 24}};

class AdvTargetingTest : public ShellTest {
protected:
    void start() {
        app = launch();
        ASSERT_TRUE(waitForSettingsStep(*app));
    }
    static std::shared_ptr<AdvTargetingManager> targeting() { return AdvTargetingManager::shared(); }

    std::shared_ptr<AppDelegate> app;
};

TEST_F(AdvTargetingTest, TheQuestionComesAtTheFirstActivationMoreThanADayAfterTheFirstCheck) {
    start();
    targeting()->requestInfoIfNeeded();
    EXPECT_FALSE(AdvTargetingPopupVC::isPresented());
    ASSERT_TRUE(targetingTestDefaults().dateForKey(kTargetingRequestDateKey));
    const auto firstCheck = *targetingTestDefaults().dateForKey(kTargetingRequestDateKey);
    advance(23 * 3600);
    targeting()->requestInfoIfNeeded();
    EXPECT_FALSE(AdvTargetingPopupVC::isPresented());
    advance(2 * 3600);
    targeting()->requestInfoIfNeeded();
    ASSERT_TRUE(AdvTargetingPopupVC::isPresented());
    auto popup = AdvTargetingPopupVC::shownPopup();
    EXPECT_EQ(popup->view()->superview(), app->window()->rootViewController()->view());
    EXPECT_EQ(popup->view()->frame().size, app->window()->rootViewController()->view()->bounds().size);
    // Never a second one while it is shown; the first check's date stays.
    targeting()->requestInfoIfNeeded();
    EXPECT_EQ(AdvTargetingPopupVC::shownPopup(), popup);
    EXPECT_EQ(*targetingTestDefaults().dateForKey(kTargetingRequestDateKey), firstCheck);
}

TEST_F(AdvTargetingTest, AStoredDateInTheFutureHoldsTheQuestionBack) {
    start();
    targetingTestDefaults().setDate(NSDate::date().dateByAddingTimeInterval(3600), kTargetingRequestDateKey);
    EXPECT_FALSE(targeting()->shouldRequestInfo());
    advance(3600 + 86400);
    EXPECT_FALSE(targeting()->shouldRequestInfo());
    advance(1);
    EXPECT_TRUE(targeting()->shouldRequestInfo());
}

TEST_F(AdvTargetingTest, TheUserAnswersThroughBothListsAndIsNeverAskedAgain) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "iPad" : "iPhone");
        UIDevice::configure(pad ? UIDeviceSettings::iPad() : UIDeviceSettings::iPhone());
        start();
        targetingTestDefaults().setDate(NSDate::date().dateByAddingTimeInterval(-86401), kTargetingRequestDateKey);
        targeting()->requestInfoIfNeeded();
        auto popup = AdvTargetingPopupVC::shownPopup();
        ASSERT_TRUE(popup);
        auto nav = popup->questionNavigationController();
        auto ages = std::dynamic_pointer_cast<AgesListViewController>(nav->topViewController());
        ASSERT_TRUE(ages);
        EXPECT_EQ(ages->title(), "SELECT AGE");
        auto table = ages->tableView();
        const long rows = ages->tableViewNumberOfRowsInSection(*table, 0);
        ASSERT_GT(rows, 1);
        ages->tableViewDidSelectRowAtIndexPath(*table, NSIndexPath::indexPathForRow(1, 0));
        EXPECT_EQ(ages->selectedAgeIndex(), 1);
        advance(0.19);
        EXPECT_EQ(nav->topViewController(), ages);
        advance(0.01);
        auto gender = std::dynamic_pointer_cast<GenderListViewController>(nav->topViewController());
        ASSERT_TRUE(gender);
        advance(1);
        EXPECT_EQ(gender->ageInfo(), ages->agesList()[1]);
        EXPECT_EQ(gender->title(), "SELECT GENDER");
        EXPECT_FALSE(gender->doneButton());
        gender->tableViewDidSelectRowAtIndexPath(*gender->tableView(), NSIndexPath::indexPathForRow(1, 0));
        ASSERT_TRUE(gender->doneButton());
        EXPECT_EQ(gender->doneButton()->titleForState(UIControlStateNormal), "Done");
        gender->doneButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);

        EXPECT_TRUE(targeting()->targetingInfoReceived());
        EXPECT_TRUE(targetingTestDefaults().boolForKey(kTargetingInfoReceivedKey));
        auto stored = targetingTestDefaults().dictionaryForKey(kTargetingInfoKey);
        ASSERT_TRUE(stored);
        EXPECT_EQ((*stored)["age"], ages->agesList()[1]);
        EXPECT_EQ((*stored)["gender"], 1);
        advance(0.3);
        EXPECT_FALSE(AdvTargetingPopupVC::isPresented());
        restart();
        EXPECT_TRUE(targeting()->targetingInfoReceived());
        advance(86400 * 3);
        targeting()->requestInfoIfNeeded();
        EXPECT_FALSE(AdvTargetingPopupVC::isPresented());
        restart();
        targetingTestDefaults().removeObjectForKey(kTargetingInfoReceivedKey);
        targetingTestDefaults().removeObjectForKey(kTargetingInfoKey);
    }
}

TEST_F(AdvTargetingTest, TheBackButtonReturnsToTheAges) {
    start();
    auto popup = AdvTargetingPopupVC::showOnViewController(*app->drawerController());
    auto nav = popup->questionNavigationController();
    auto ages = std::dynamic_pointer_cast<AgesListViewController>(nav->topViewController());
    ages->tableViewDidSelectRowAtIndexPath(*ages->tableView(), NSIndexPath::indexPathForRow(0, 0));
    advance(1);
    auto gender = std::dynamic_pointer_cast<GenderListViewController>(nav->topViewController());
    ASSERT_TRUE(gender);
    gender->backButtonClicked();
    advance(1);
    EXPECT_EQ(nav->topViewController(), ages);
}

TEST_F(AdvTargetingTest, ConfigureWritesNothingBeforeTheAnswerAndEverythingAfter) {
    LocationRequest::setDeviceLocation(CLLocation{55.75, 37.62, 3000, {}});
    start();
    targeting()->requestInfoIfNeeded();
    drainMainQueue();
    ASSERT_TRUE(targeting()->userLocation());

    RevMobAds before(std::string("app"));
    GADRequest beforeRequest;
    auto beforeView =
        std::make_shared<IaAdView>(std::string("ia"), IaAdTypeBanner, std::weak_ptr<InneractiveAdDelegate>());
    targeting()->configRevMobSession(before);
    targeting()->configAdmobRequest(beforeRequest);
    targeting()->configInneractiveView(*beforeView);
    EXPECT_EQ(before.userGender(), 0);
    EXPECT_FALSE(before.userLatitude());
    EXPECT_FALSE(beforeRequest.location());
    EXPECT_FALSE(beforeRequest.birthday());
    EXPECT_FALSE(beforeView->adConfig().userAge);
    EXPECT_FALSE(beforeView->adConfig().location);

    for (auto [gender, revmob, admob, inneractive] :
         {std::tuple{0L, 1, kGADGenderMale, "m"}, std::tuple{1L, 2, kGADGenderFemale, "f"}}) {
        targeting()->saveTargetAgeInfo(kAge, gender);
        for (int i = 0; i < 20; ++i) {
            RevMobAds session(std::string("app"));
            GADRequest request;
            auto view = std::make_shared<IaAdView>(std::string("ia"), IaAdTypeInterstitial,
                                                   std::weak_ptr<InneractiveAdDelegate>());
            targeting()->configRevMobSession(session);
            targeting()->configAdmobRequest(request);
            targeting()->configInneractiveView(*view);
            EXPECT_EQ(session.userGender(), revmob);
            EXPECT_EQ(session.userAgeRangeMin(), 18);
            EXPECT_EQ(session.userAgeRangeMax(), 24);
            EXPECT_DOUBLE_EQ(*session.userLatitude(), 55.75);
            EXPECT_DOUBLE_EQ(*session.userLongitude(), 37.62);
            EXPECT_DOUBLE_EQ(*session.userAccuracy(), 3000);
            EXPECT_EQ(request.gender(), admob);
            const double years = -request.birthday()->timeIntervalSinceNow() / AdvTargetingManager::kSecondsPerYear;
            EXPECT_GE(years, 19 - 1e-6);
            EXPECT_LE(years, 24 + 1e-6);
            EXPECT_DOUBLE_EQ(request.location()->latitude, 55.75);
            EXPECT_EQ(view->adConfig().userGender, inneractive);
            EXPECT_GE(*view->adConfig().userAge, 19);
            EXPECT_LE(*view->adConfig().userAge, 24);
            EXPECT_DOUBLE_EQ(view->adConfig().location->longitude, 37.62);
            EXPECT_TRUE(view->adConfig().autoLocationData);
        }
    }
}

TEST_F(AdvTargetingTest, TheAgeDrawStaysInRangeAndNeverDividesByZero) {
    struct Case {
        long minAge, maxAge;
        std::uint32_t random;
        long age;
    };
    for (auto c : {Case{18, 24, 0, 19}, Case{18, 24, 5, 24}, Case{18, 24, 6, 19}, Case{18, 24, 0xffffffffu, 22},
                   Case{30, 30, 7, 30}, Case{40, 30, 7, 40}, Case{0, 1, 12345, 1}}) {
        SCOPED_TRACE(std::to_string(c.minAge) + ".." + std::to_string(c.maxAge));
        EXPECT_EQ(AdvTargetingManager::drawAge(c.minAge, c.maxAge, c.random), c.age);
    }
}

TEST_F(AdvTargetingTest, TheLocationIsStoredAsPlainValuesAndATimeOutKeepsIt) {
    LocationRequest::setDeviceLocation(CLLocation{48.85, 2.35, 1000, {}});
    start();
    targeting()->requestInfoIfNeeded();
    drainMainQueue();
    auto stored = targetingTestDefaults().objectForKey(kCurrentUserLocationKey);
    ASSERT_TRUE(stored.is_object());
    EXPECT_DOUBLE_EQ(stored["latitude"].get<double>(), 48.85);
    EXPECT_DOUBLE_EQ(stored["longitude"].get<double>(), 2.35);
    EXPECT_DOUBLE_EQ(stored["horizontalAccuracy"].get<double>(), 1000);
    // The preferences hold personal data: the user's only.
    struct stat info {};
    ASSERT_EQ(::stat(targetingTestDefaults().path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    restart();
    LocationRequest::setDeviceLocation(std::nullopt);
    EXPECT_DOUBLE_EQ(targeting()->userLocation()->latitude, 48.85);
    targeting()->requestInfoIfNeeded();
    advance(AdvTargetingManager::kLocationTimeout);
    EXPECT_DOUBLE_EQ(targeting()->userLocation()->latitude, 48.85);

    // Damaged stored values are no location.
    targetingTestDefaults().setObject({{"latitude", "north"}, {"longitude", 2}}, kCurrentUserLocationKey);
    restart();
    EXPECT_FALSE(targeting()->userLocation());
}

TEST_F(AdvTargetingTest, TheActivationAsksTargetingThenAdsThenTheCatalogue) {
    serveDocuments();
    auto delegate = launch();
    ASSERT_TRUE(waitForSettingsStep(*delegate));
    std::vector<std::string> order;
    for (auto& s : delegate->steps())
        if (s == "targeting" || s == "ads" || s == "requestUpdates") order.push_back(s);
    EXPECT_EQ(order, (std::vector<std::string>{"targeting", "ads", "requestUpdates"}));
    EXPECT_TRUE(targetingTestDefaults().dateForKey(kTargetingRequestDateKey));
    EXPECT_EQ(targetingTestDefaults().integerForKey("kAdsNetworkTypeStoredKey"), 2);
}

// The question is asked and ended only through the presenter the shell sets.
TEST_F(AdvTargetingTest, TheQuestionGoesThroughThePresenter) {
    struct Recording : AdvTargetingPresenter {
        bool hasAnswers() override { return answers; }
        bool isAsking() override { return asking; }
        void ask() override { calls.push_back("ask"); }
        void endAsking() override { calls.push_back("end"); }
        bool answers = false, asking = false;
        std::vector<std::string> calls;
    };
    start();
    auto presenter = std::make_shared<Recording>();
    presenter->answers = true;
    AdvTargetingManager::setPresenter(presenter);
    targeting()->requestInfoIfNeeded();  // the first check stores its date
    EXPECT_TRUE(presenter->calls.empty());
    advance(86401);

    // No answers to choose: never asked (one could never be closed).
    presenter->answers = false;
    targeting()->requestInfoIfNeeded();
    EXPECT_TRUE(presenter->calls.empty());
    presenter->answers = true;
    presenter->asking = true;
    targeting()->requestInfoIfNeeded();
    EXPECT_TRUE(presenter->calls.empty());
    presenter->asking = false;
    targeting()->requestInfoIfNeeded();
    EXPECT_EQ(presenter->calls, std::vector<std::string>{"ask"});
    EXPECT_FALSE(AdvTargetingPopupVC::isPresented());

    targeting()->saveTargetAgeInfo(kAge, 1);
    EXPECT_EQ(presenter->calls, (std::vector<std::string>{"ask", "end"}));
    targeting()->requestInfoIfNeeded();
    EXPECT_EQ(presenter->calls.size(), 2u);
}

}  // namespace
