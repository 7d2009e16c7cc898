// The application in a desktop window on a virtual X server: the mouse opens
// the side menu with the drawer's edge gesture and clicks on its rows switch
// the section. Skipped where Xvfb is missing.
#include "Controllers/Common/Files/FilesViewController.h"
#include "Controllers/Common/MenuViewController.h"
#include "Controllers/Common/Queue/QueueViewController.h"
#include "Controllers/Common/Queue/TurboModeHintPopover.h"
#include "Controllers/iPad/Library/LibraryViewController_iPad.h"
#include "Controllers/iPad/Movies/MoviesListViewController_iPad.h"
#include "Controllers/iPad/Music/MusicListViewController_iPad.h"
#include "Controllers/iPad/PopupViewControllers/WebViewPopupVC_iPad.h"
#include "Controllers/iPad/Shows/ShowsListViewController_iPad.h"
#include "Controllers/iPad/Updates/UpdatesViewController_iPad.h"
#include "Controllers/iPhone/Library/LibraryViewController_iPhone.h"
#include "Controllers/iPhone/Movies/MoviesListViewController_iPhone.h"
#include "Controllers/iPhone/Music/MusicListViewController_iPhone.h"
#include "Controllers/iPhone/Shows/ShowsListViewController_iPhone.h"
#include "Controllers/iPhone/Updates/UpdatesViewController_iPhone.h"
#include "Controllers/iPhone/WebViewController/WebViewController_iPhone.h"
#include "Plovix/ShellTestSupport.h"
#include "Support/VirtualDisplay.h"
#include "UIKit/Render/DesktopWindow.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableView.h"

// The application launched in a desktop window on a virtual X server, driven
// by mouse events as SDL delivers them.
class DesktopShellTest : public ShellTest {
protected:
    void TearDown() override {
        // The window and the screens go before the platform they draw on.
        desktop.reset();
        window.reset();
        menu.reset();
        drawer.reset();
        app.reset();
        ShellTest::TearDown();
    }

    // False when the test should skip (no Xvfb here); a failed launch fails the test.
    bool openDesktop(const nlohmann::json& alerts = nlohmann::json::array()) {
        if (xvfb.display().empty()) return false;
        useDisplay(xvfb);
        serveDocuments(alerts);
        app = launch();
        EXPECT_TRUE(waitForSettingsStep(*app));
        drawer = app->drawerController();
        menu = app->menuViewController();
        window = app->window();
        EXPECT_TRUE(menu && menu->tableView());
        std::string why;
        desktop = DesktopWindow::open(UIScreen::mainScreen()->bounds().size, "Plovix", why);
        EXPECT_TRUE(desktop) << why;
        if (desktop) pump();
        return true;
    }

    void closeDesktop() {
        pushQuit();
        EXPECT_FALSE(desktop->pump(window.get()));
    }

    void pump() {
        // The window takes the shape of the screen, which turns with the interface.
        desktop->setSize(UIScreen::mainScreen()->bounds().size);
        EXPECT_TRUE(desktop->pump(window.get()));
        advance(0.02);
    }

    // Ctrl with an arrow, as the desktop's user turns the device; the turn runs its course.
    void turn(bool right) {
        pushCtrlArrow(right);
        pump();
        advance(1);
        pump();
    }

    // A press, a move in steps and a release, at the pace of a hand.
    void drag(CGPoint from, CGPoint to) {
        pushMouseButton(true, int(from.x), int(from.y));
        pump();
        for (int i = 1; i <= 6; ++i) {
            const double f = i / 6.0;
            pushMouseMotion(int(from.x + (to.x - from.x) * f), int(from.y + (to.y - from.y) * f), true);
            pump();
        }
        pushMouseButton(false, int(to.x), int(to.y));
        pump();
        advance(1);
        pump();
    }

    void click(int x, int y) {
        pushMouseButton(true, x, y);
        pump();
        pushMouseButton(false, x, y);
        pump();
        advance(1);
        pump();
    }

    // A drag from the left edge of the screen, which opens the menu.
    void dragFromLeftEdge() {
        pushMouseButton(true, 2, 300);
        pump();
        for (int x : {20, 60, 120, 180, 240}) {
            pushMouseMotion(x, 300, true);
            pump();
        }
        pushMouseButton(false, 240, 300);
        pump();
        advance(1);
        pump();
    }

    // As a user reaches a row: the menu dragged until the row shows whole, in
    // the part of the menu that no banner covers, then a click on it.
    void clickMenuRow(long row) {
        auto table = menu->tableView();
        auto rowRect = [&] { return table->convertRectToView(table->rectForRowAtIndexPath({0, row}), window.get()); };
        const CGRect shown = table->convertRectToView(table->bounds(), window.get());
        const CGFloat bannerTop = app->adsPlaceholderView()->frame().origin.y;
        const CGFloat bottom = std::min(CGRectGetMaxY(shown), bannerTop);
        const CGPoint middle{CGRectGetMidX(shown), CGRectGetMidY(shown)};
        for (int tries = 0; tries < 4 && (CGRectGetMaxY(rowRect()) > bottom || rowRect().origin.y < shown.origin.y);
             ++tries) {
            const CGFloat by = CGRectGetMaxY(rowRect()) > bottom ? bottom - CGRectGetMaxY(rowRect()) - 12
                                                                 : shown.origin.y - rowRect().origin.y + 12;
            drag(middle, {middle.x, middle.y + by});
        }
        const CGRect rect = rowRect();
        ASSERT_LE(CGRectGetMaxY(rect), bottom) << "row " << row << " cannot be scrolled clear of the banner";
        ASSERT_GE(rect.origin.y, shown.origin.y) << "row " << row;
        ASSERT_EQ(drawer->openSide(), MMDrawerSideLeft);
        click(static_cast<int>(CGRectGetMidX(rect)), static_cast<int>(CGRectGetMidY(rect)));
    }

    std::shared_ptr<UIViewController> centreScreen() const {
        auto stack = std::dynamic_pointer_cast<UINavigationController>(drawer->centerViewController());
        return stack ? stack->topViewController() : nullptr;
    }

    VirtualDisplay xvfb;
    DesktopLeaksIgnored leaks;
    std::shared_ptr<AppDelegate> app;
    std::shared_ptr<DrawerControllerExtended> drawer;
    std::shared_ptr<MenuViewController> menu;
    std::shared_ptr<UIWindow> window;
    std::unique_ptr<DesktopWindow> desktop;
};

TEST_F(DesktopShellTest, DragOpensTheMenuAndAClickOnARowSwitchesTheSection) {
    if (!openDesktop()) GTEST_SKIP() << "no Xvfb here";
    ASSERT_TRUE(desktop);

    dragFromLeftEdge();
    ASSERT_EQ(drawer->openSide(), MMDrawerSideLeft);

    // A section's row puts a fresh stack of its list in the centre and closes the menu.
    ASSERT_TRUE(std::dynamic_pointer_cast<MoviesListViewController_iPhone>(centreScreen()));
    auto before = drawer->centerViewController();
    clickMenuRow(1);
    EXPECT_EQ(menu->selectedMenuIndex(), 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<ShowsListViewController_iPhone>(centreScreen()));
    EXPECT_EQ(drawer->openSide(), MMDrawerSideNone);

    dragFromLeftEdge();
    ASSERT_EQ(drawer->openSide(), MMDrawerSideLeft);
    clickMenuRow(0);
    EXPECT_EQ(menu->selectedMenuIndex(), 0);
    EXPECT_NE(drawer->centerViewController(), before);
    EXPECT_TRUE(std::dynamic_pointer_cast<MoviesListViewController_iPhone>(centreScreen()));
    EXPECT_EQ(drawer->openSide(), MMDrawerSideNone);

    closeDesktop();
}

// Every row of the menu, clicked in turn, opens what it names: a section's
// screen in the centre, or the FAQ and order pages over it.
class DesktopMenuRowsTest : public DesktopShellTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        DesktopShellTest::SetUp();
        UIDevice::configure(GetParam() ? UIDeviceSettings::iPad() : UIDeviceSettings::iPhone());
    }
    void TearDown() override {
        UIDevice::configure(UIDeviceSettings::iPhone());
        DesktopShellTest::TearDown();
    }

    void clickEveryRow() {
        const bool iPad = GetParam();
        auto is = [](auto* typed) { return typed != nullptr; };
        struct Section {
            const char* name;
            std::function<bool(UIViewController*)> shown;
        };
        // clang-format off
        const std::vector<Section> sections = {
            {"movies", [&](UIViewController* c) { return iPad ? is(dynamic_cast<MoviesListViewController_iPad*>(c)) : is(dynamic_cast<MoviesListViewController_iPhone*>(c)); }},
            {"shows", [&](UIViewController* c) { return iPad ? is(dynamic_cast<ShowsListViewController_iPad*>(c)) : is(dynamic_cast<ShowsListViewController_iPhone*>(c)); }},
            {"music", [&](UIViewController* c) { return iPad ? is(dynamic_cast<MusicListViewController_iPad*>(c)) : is(dynamic_cast<MusicListViewController_iPhone*>(c)); }},
            {"library", [&](UIViewController* c) { return iPad ? is(dynamic_cast<LibraryViewController_iPad*>(c)) : is(dynamic_cast<LibraryViewController_iPhone*>(c)); }},
            {"files", [&](UIViewController* c) { return is(dynamic_cast<FilesViewController*>(c)); }},
            {"updates", [&](UIViewController* c) { return iPad ? is(dynamic_cast<UpdatesViewController_iPad*>(c)) : is(dynamic_cast<UpdatesViewController_iPhone*>(c)); }},
            {"queue", [&](UIViewController* c) { return is(dynamic_cast<QueueViewController*>(c)); }},
        };
        // clang-format on
        // The two web rows first, from the last: each shows its page over the
        // shell and leaves the section as it was.
        for (long row : {8L, 7L}) {
            SCOPED_TRACE(row);
            auto centre = drawer->centerViewController();
            const long selected = menu->selectedMenuIndex();
            dragFromLeftEdge();
            ASSERT_EQ(drawer->openSide(), MMDrawerSideLeft);
            clickMenuRow(row);
            EXPECT_EQ(menu->selectedMenuIndex(), selected);
            EXPECT_EQ(drawer->centerViewController(), centre);
            if (iPad) {
                EXPECT_TRUE(WebViewPopupVC_iPad::presentedViewController());
                WebViewPopupVC_iPad::hide();
            } else {
                auto stack = std::dynamic_pointer_cast<UINavigationController>(drawer->presentedViewController());
                ASSERT_TRUE(stack);
                EXPECT_TRUE(is(dynamic_cast<WebViewController_iPhone*>(stack->topViewController().get())));
                drawer->dismissViewControllerAnimated(false);
            }
            advance(1);
            pump();
            if (drawer->openSide() != MMDrawerSideNone) drawer->closeDrawerAnimated(false);
            pump();
        }
        // Then the sections, from the last row up, so that each click starts away from the row it opens.
        for (long row = static_cast<long>(sections.size()) - 1; row >= 0; --row) {
            SCOPED_TRACE(sections[static_cast<std::size_t>(row)].name);
            dragFromLeftEdge();
            ASSERT_EQ(drawer->openSide(), MMDrawerSideLeft);
            clickMenuRow(row);
            EXPECT_EQ(menu->selectedMenuIndex(), row);
            EXPECT_TRUE(sections[static_cast<std::size_t>(row)].shown(centreScreen().get()));
            EXPECT_EQ(drawer->openSide(), MMDrawerSideNone);
            // The queue's first visit lays the turbo-mode hint over the window; a click anywhere takes it away.
            if (TurboModeHintPopover::shownPopover()) {
                click(100, 400);
                EXPECT_FALSE(TurboModeHintPopover::shownPopover());
            }
        }
    }
};

// Every row, clicked as a user would, in the window as it opens, after a
// quarter turn and after turning back; with an alert's header above the rows,
// as the demo server shows one.
TEST_P(DesktopMenuRowsTest, EveryRowOpensItsScreenOrPage) {
    if (!openDesktop(nlohmann::json::array({{{"id", 1}, {"link", "http://example.com/one"}, {"text", "One"}}})))
        GTEST_SKIP() << "no Xvfb here";
    ASSERT_TRUE(desktop);
    ASSERT_TRUE(runUntil([&] { return menu->notificationsManager()->notificationsCount() == 1; }));
    const bool iPad = GetParam();
    const CGSize portrait = UIScreen::mainScreen()->bounds().size;
    {
        SCOPED_TRACE("as opened");
        clickEveryRow();
    }
    // Turned on the list screen: the iPad's interface turns, the iPhone's stays upright.
    ASSERT_EQ(menu->selectedMenuIndex(), 0);
    turn(true);
    EXPECT_EQ(UIScreen::mainScreen()->bounds().size, iPad ? CGSizeMake(portrait.height, portrait.width) : portrait);
    EXPECT_EQ(desktop->size(), UIScreen::mainScreen()->bounds().size);
    {
        SCOPED_TRACE("turned");
        clickEveryRow();
    }
    turn(false);
    EXPECT_EQ(UIScreen::mainScreen()->bounds().size, portrait);
    {
        SCOPED_TRACE("turned back");
        clickEveryRow();
    }
    closeDesktop();
}

INSTANTIATE_TEST_SUITE_P(Devices, DesktopMenuRowsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "iPad" : "iPhone"; });
