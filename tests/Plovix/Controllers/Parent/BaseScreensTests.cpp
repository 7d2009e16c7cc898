// The base screen's badge rule, the menu button, the bar look and the bar items.
#include "Categories/UIViewController+NavigationItems.h"
#include "Categories/UIViewController+Orientation.h"
#include "Controllers/Parent/UINavigationControllerExtended.h"
#include "Controllers/Parent/UIViewControllerExtended.h"
#include "Factories/MenuControllersFactory.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/AppearanceManager.h"
#include "Managers/DownloadVideoManager.h"
#include "Managers/NewsManager.h"
#include "Support/PlovixTest.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationItem.h"
#include "Views/BlurView.h"

namespace {
// A base screen for tests. It counts setupAppearance calls and presses of its menu button, and its
// badge content is chosen per instance.
class MenuScreen : public UIViewControllerExtended {
public:
    explicit MenuScreen(MenuBadgeContent content = MenuBadgeContent::NewsAndDownloads) : _content(content) {}
    void setupAppearance() override {
        ++setups;
        // The button's action holds the screen weakly, so the button does not keep the screen
        // alive. Freeing the screen must still remove its observers.
        auto weak = weakSelf<MenuScreen>();
        setMenuButton(MenuBadgeButton::buttonWithTarget(this, [weak](UIControl&) {
            if (auto self = weak.lock()) ++self->presses;
        }));
        // Places the menu button as the left bar item, which ScreenLookAndHooks checks.
        setLeftNavigationItemWithView(*this, menuButton());
    }
    MenuBadgeContent menuBadgeContent() const override { return _content; }
    int setups = 0, presses = 0;

private:
    MenuBadgeContent _content;
};
}  // namespace

class BaseScreensTest : public PlovixTest {
protected:
    // Stores a movie news count and posts the badge notification so that loaded screens read the
    // count again.
    void setNews(long count) {
        NewsManager::shared()->saveBadgeCounter(count, ArtworkTypeMovie);
        NSNotificationCenter::defaultCenter().postNotificationName(std::string(kUpdatesBadgeValueChanged));
    }
};

TEST_F(BaseScreensTest, ScreenLookAndHooks) {
    auto screen = std::make_shared<MenuScreen>();
    screen->loadViewIfNeeded();
    EXPECT_EQ(screen->view()->backgroundColor(), UIColor::colorWithHexString("1D1D1D"));
    EXPECT_EQ(screen->preferredStatusBarStyle(), UIStatusBarStyleLightContent);
    // Loading the view calls setupAppearance exactly once.
    EXPECT_EQ(screen->setups, 1);
    ASSERT_TRUE(screen->menuButton());
    EXPECT_EQ(screen->navigationItem()->leftBarButtonItem()->customView(), screen->menuButton());
    screen->menuButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(screen->presses, 1);
}

// News shows in the badge only for the NewsAndDownloads and NewsOnly kinds, and only when the
// count is positive. For example, NewsOnly with 3 shows "3", while DownloadsOnly with 3, a count
// of 0 and a count of -2 each hide the label and leave "0".
TEST_F(BaseScreensTest, BadgeRulePerScreenKind) {
    using C = UIViewControllerExtended::MenuBadgeContent;
    struct Case {
        C content;
        long news;
        bool shown;
        std::string text;
    } cases[] = {
        {C::NewsAndDownloads, 3, true, "3"},  {C::NewsOnly, 3, true, "3"},           {C::DownloadsOnly, 3, false, "0"},
        {C::NewsAndDownloads, 0, false, "0"}, {C::NewsAndDownloads, -2, false, "0"},
    };
    for (auto& c : cases) {
        auto screen = std::make_shared<MenuScreen>(c.content);
        screen->loadViewIfNeeded();
        setNews(c.news);
        auto label = screen->menuButton()->badgeLabel();
        // The count is streamed so a failing case can be told apart from the others.
        EXPECT_EQ(!label->isHidden(), c.shown) << c.news;
        EXPECT_EQ(label->textOrEmpty(), c.text) << c.news;
    }
}

TEST_F(BaseScreensTest, BadgeFollowsNotificationsUntilTheScreenIsFreed) {
    auto screen = std::make_shared<MenuScreen>();
    screen->loadViewIfNeeded();
    setNews(4);
    EXPECT_EQ(screen->menuButton()->badgeLabel()->textOrEmpty(), "4");
    // A downloads notification alone does not clear the news count already shown.
    NSNotificationCenter::defaultCenter().postNotificationName(std::string(kDownloadsCounterChanged));
    EXPECT_EQ(screen->menuButton()->badgeLabel()->textOrEmpty(), "4");
    auto before = NSNotificationCenter::defaultCenter().observerCount();
    screen.reset();
    // A freed screen takes its two observers with it, so the notifications that follow reach no
    // freed object.
    EXPECT_EQ(NSNotificationCenter::defaultCenter().observerCount(), before - 2);
    setNews(5);  // nobody left to hear it

    // Without a menu button the notifications change nothing.
    auto plain = std::make_shared<UIViewControllerExtended>();
    plain->loadViewIfNeeded();
    setNews(6);
    EXPECT_FALSE(plain->menuButton());
}

TEST_F(BaseScreensTest, MenuButtonGeometry) {
    // A button with no target or action still gets its full look.
    auto button = MenuBadgeButton::buttonWithTarget(nullptr, nullptr);
    EXPECT_EQ(button->frame(), CGRectMake(0, 0, 30, 44));
    EXPECT_EQ(button->backgroundColor(), UIColor::clearColor());
    EXPECT_TRUE(button->imageForState(UIControlStateNormal));
    EXPECT_EQ(button->contentHorizontalAlignment(), UIControlContentHorizontalAlignmentLeft);
    auto label = button->badgeLabel();
    // The label starts at x 23 and is 28 wide, so it reaches 51, past the button's width of 30.
    EXPECT_EQ(label->frame(), CGRectMake(23, 1, 28, 14));
    EXPECT_EQ(label->font(), UIFont::fontWithName("HelveticaNeue-Light", 12));
    EXPECT_EQ(label->textColor(), UIColor::colorWithHexString("ffc801"));
    // The label starts hidden, and a positive value shows it with that number.
    EXPECT_TRUE(label->isHidden());
    button->updateBadgeValue(12);
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->textOrEmpty(), "12");

    auto screen = std::make_shared<MenuScreen>();
    screen->loadViewIfNeeded();
    // The badge's alpha follows the visible fraction passed in: 0.3 gives alpha 0.3.
    screen->updateViewsWithPersentsVisible(0.3);
    EXPECT_FLOAT_EQ(screen->menuButton()->badgeLabel()->alpha(), 0.3f);
}

TEST_F(BaseScreensTest, NavigationBarLook) {
    for (bool pad : {false, true}) {
        // Checks the bar on both devices; the look is the same and only the pop gesture differs.
        UIDevice::configure(pad ? UIDeviceSettings::iPad() : UIDeviceSettings::iPhone());
        auto nav = MenuControllersFactory::moviesListNavigationController();
        nav->loadViewIfNeeded();
        auto& bar = nav->navigationBar();
        EXPECT_EQ(bar->titleTextAttributes().foregroundColor, UIColor::whiteColor());
        EXPECT_EQ(bar->titleTextAttributes().font, UIFont::fontWithName("HelveticaNeue-Thin", 24));
        EXPECT_TRUE(bar->isTranslucent());
        EXPECT_EQ(bar->barTintColor(), UIColor::colorWithHexString("2c2c2c"));
        EXPECT_EQ(bar->tintColor(), UIColor::whiteColor());
        EXPECT_TRUE(bar->shadowImage());
        EXPECT_TRUE(bar->hasBackgroundImageForBarMetrics(UIBarMetricsDefault));
        auto& subs = nav->view()->subviews();
        ASSERT_GE(subs.size(), 3u);
        // The backdrop and the blur sit right above the first subview, in that order.
        EXPECT_EQ(subs[1], nav->barBackdropView());
        EXPECT_EQ(subs[2], nav->barBlurView());
        // The backdrop covers the bar's full width and 64 points of height, and stretches with the
        // width.
        EXPECT_EQ(nav->barBackdropView()->frame(), CGRectMake(0, 0, bar->width(), 64));
        EXPECT_FLOAT_EQ(nav->barBackdropView()->alpha(), 0.65f);
        EXPECT_EQ(nav->barBackdropView()->autoresizingMask(), unsigned(UIViewAutoresizingFlexibleWidth));
        auto blur = std::dynamic_pointer_cast<VRXBlurView>(nav->barBlurView());
        ASSERT_TRUE(blur);
        EXPECT_EQ(blur->blurLayer()->blurRadius(), 5.0);
        // The swipe-back gesture is enabled only on the iPhone.
        EXPECT_EQ(nav->interactivePopGestureRecognizer()->isEnabled(), !pad);
        EXPECT_EQ(nav->preferredStatusBarStyle(), UIStatusBarStyleLightContent);
        // A fresh stack at every call.
        EXPECT_NE(MenuControllersFactory::moviesListNavigationController(), nav);
    }
    // Puts the iPhone back, since the loop ends on the iPad.
    UIDevice::configure(UIDeviceSettings::iPhone());
}

TEST_F(BaseScreensTest, NavigationItems) {
    auto vc = std::make_shared<UIViewController>();
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 40, 30));
    // A right custom view is preceded by a fixed space of -12, which pulls it toward the edge.
    setRightNavigationItemWithView(*vc, view);
    auto& right = vc->navigationItem()->rightBarButtonItems();
    ASSERT_EQ(right.size(), 2u);
    EXPECT_EQ(right[0]->systemItem(), UIBarButtonSystemItemFixedSpace);
    EXPECT_EQ(right[0]->width(), -12);
    EXPECT_EQ(right[1]->customView(), view);

    // An empty text still gives a 5 by 25 button, with a -8 fixed space before it.
    auto empty = setLeftNavigationButtonWithText(*vc, "", nullptr);
    EXPECT_EQ(empty->frame(), CGRectMake(0, 0, 5, 25));
    auto& left = vc->navigationItem()->leftBarButtonItems();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0]->width(), -8);
    EXPECT_EQ(left[1]->customView(), empty);

    auto close = setLeftNavigationButtonWithText(*vc, "CLOSE", nullptr);
    EXPECT_EQ(close->titleForState(UIControlStateNormal), "CLOSE");
    EXPECT_EQ(close->titleColorForState(UIControlStateNormal), UIColor::colorWithHexString("efc000"));
    EXPECT_EQ(close->titleLabel()->font(), UIFont::fontWithName("HelveticaNeue", 17));
    // A text widens the button beyond the empty one's 5 points, while its height stays 25.
    EXPECT_GT(close->width(), 5);
    EXPECT_EQ(close->height(), 25);
}

TEST_F(BaseScreensTest, PortraitOrientationAndAppearanceValues) {
    auto vc = std::make_shared<UIViewController>();
    EXPECT_TRUE(isPortraitOrientation(*vc));
    // The yellows are given as fractions of 255, for example 200/255 green.
    EXPECT_EQ(AppearanceManager::appYellowColor(), UIColor::colorWithRed(1, 200.0 / 255, 1.0 / 255, 1));
    EXPECT_EQ(AppearanceManager::appDarkYellowColor(), UIColor::colorWithRed(239.0 / 255, 192.0 / 255, 0, 1));
    EXPECT_EQ(AppearanceManager::helveticaNeueBoldFontOfSize(9), UIFont::fontWithName("HelveticaNeue-Bold", 9));
}
