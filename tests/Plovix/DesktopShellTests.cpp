// The application in a desktop window on a virtual X server: the mouse opens
// the side menu with the drawer's edge gesture and clicks on its rows switch
// the section. Skipped where Xvfb is missing.
#include "Controllers/Common/MenuViewController.h"
#include "Controllers/iPhone/Movies/MoviesListViewController_iPhone.h"
#include "Controllers/iPhone/Shows/ShowsListViewController_iPhone.h"
#include "Plovix/ShellTestSupport.h"
#include "Support/VirtualDisplay.h"
#include "UIKit/Render/DesktopWindow.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableView.h"

class DesktopShellTest : public ShellTest {};

TEST_F(DesktopShellTest, DragOpensTheMenuAndAClickOnARowSwitchesTheSection) {
    VirtualDisplay xvfb;
    if (xvfb.display().empty()) GTEST_SKIP() << "no Xvfb here";
    useDisplay(xvfb);
    serveDocuments();
    auto app = launch();
    ASSERT_TRUE(waitForSettingsStep(*app));
    auto drawer = app->drawerController();
    auto menu = app->menuViewController();
    ASSERT_TRUE(menu && menu->tableView());
    auto window = app->window();

    std::string why;
    DesktopLeaksIgnored leaks;
    auto desktop = DesktopWindow::open(UIScreen::mainScreen()->bounds().size, "Plovix", why);
    ASSERT_TRUE(desktop) << why;
    auto pump = [&] {
        EXPECT_TRUE(desktop->pump(window.get()));
        advance(0.02);
    };
    pump();

    // A drag from the left edge of the screen opens the menu.
    auto drag = [&] {
        pushMouseButton(true, 2, 300);
        pump();
        for (int x : {20, 60, 120, 180, 240}) {
            pushMouseMotion(x, 300, true);
            pump();
        }
        pushMouseButton(false, 240, 300);
        pump();
        advance(1);
    };
    drag();
    ASSERT_EQ(drawer->openSide(), MMDrawerSideLeft);

    auto click = [&](long row) {
        auto table = menu->tableView();
        CGRect rect = table->convertRectToView(table->rectForRowAtIndexPath({0, row}), window.get());
        auto x = static_cast<int>(CGRectGetMidX(rect)), y = static_cast<int>(CGRectGetMidY(rect));
        pushMouseButton(true, x, y);
        pump();
        pushMouseButton(false, x, y);
        pump();
        advance(1);
        pump();
    };

    // A section's row puts a fresh stack of its list in the centre and closes the menu.
    auto listOnTop = [&] {
        auto stack = std::dynamic_pointer_cast<UINavigationController>(drawer->centerViewController());
        return stack ? stack->topViewController() : nullptr;
    };
    ASSERT_TRUE(std::dynamic_pointer_cast<MoviesListViewController_iPhone>(listOnTop()));
    auto before = drawer->centerViewController();
    click(1);
    EXPECT_EQ(menu->selectedMenuIndex(), 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<ShowsListViewController_iPhone>(listOnTop()));
    EXPECT_EQ(drawer->openSide(), MMDrawerSideNone);

    drag();
    ASSERT_EQ(drawer->openSide(), MMDrawerSideLeft);
    click(0);
    EXPECT_EQ(menu->selectedMenuIndex(), 0);
    EXPECT_NE(drawer->centerViewController(), before);
    EXPECT_TRUE(std::dynamic_pointer_cast<MoviesListViewController_iPhone>(listOnTop()));
    EXPECT_EQ(drawer->openSide(), MMDrawerSideNone);

    pushQuit();
    EXPECT_FALSE(desktop->pump(window.get()));
}
