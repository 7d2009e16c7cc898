// The side menu: rows from the property list, colours and badges, section
// choice, the server pages and the alerts header fed by the fixture server.
#include <filesystem>
#include <fstream>

#include "Controllers/Parent/UINavigationControllerExtended.h"
#include "Managers/AppearanceManager.h"
#include "Managers/NewsManager.h"
#include "Plovix/ShellTestSupport.h"
#include "Views/MenuCell.h"

class MenuTest : public ShellTest {
protected:
    // Serves the documents with the given alerts, launches the app and waits for the settings
    // step. It then keeps the menu controller and its table for the tests.
    std::shared_ptr<AppDelegate> launchOnline(const nlohmann::json& alerts = nlohmann::json::array()) {
        serveDocuments(alerts);
        auto app = launch();
        EXPECT_TRUE(waitForSettingsStep(*app));
        menu = app->menuViewController();
        table = menu->tableView();
        return app;
    }

    std::shared_ptr<UIMenuCell> cell(long row) {
        // Lays the table out before asking the controller for the cell at section 0 and the given
        // row.
        table->layoutIfNeeded();
        return std::dynamic_pointer_cast<UIMenuCell>(menu->tableViewCellForRowAtIndexPath(*table, {0, row}));
    }

    bool waitForAlerts(long count) {
        // Polls until the alerts manager holds exactly count alerts, since they arrive from the
        // fixture server after launch.
        return runUntil([&] { return menu->notificationsManager()->notificationsCount() == count; });
    }

    std::shared_ptr<MenuViewController> menu;
    std::shared_ptr<UITableView> table;
};

TEST_F(MenuTest, RowsComeFromTheMenuPropertyList) {
    auto app = launchOnline();
    // The property list gives nine rows, and the table shows each one.
    ASSERT_EQ(menu->menu().size(), 9u);
    EXPECT_EQ(table->numberOfRowsInSection(0), 9);
    std::vector<std::string> titles;
    for (long row = 0; row < 9; ++row) titles.push_back(cell(row)->titleLabel()->textOrEmpty());
    EXPECT_EQ(titles, (std::vector<std::string>{"Movies", "TV Shows", "Music", "Library", "Files", "Updates", "Queue",
                                                "FAQ", "Order Movie"}));
    auto first = cell(0);
    ASSERT_TRUE(first->iconImageView()->image());
    EXPECT_EQ(first->iconImageView()->image()->renderingMode(), UIImageRenderingModeAlwaysTemplate);
    // The selected section, row 0 at launch, is drawn in the app's yellow for both title and icon,
    // while other rows have white titles.
    EXPECT_EQ(first->titleLabel()->textColor(), AppearanceManager::appYellowColor());
    EXPECT_EQ(first->iconImageView()->tintColor(), AppearanceManager::appYellowColor());
    EXPECT_EQ(cell(1)->titleLabel()->textColor(), UIColor::whiteColor());
    // The badge sits 4 points right of the title.
    EXPECT_EQ(first->badgeLabel()->left(), first->titleLabel()->right() + 4);
}

TEST_F(MenuTest, AMissingOrMalformedListGivesNoRows) {
    auto folder = sandbox() + "/lists";
    std::filesystem::create_directories(folder);
    // A file whose root is a dictionary rather than a list of rows.
    std::ofstream(folder + "/dict.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>icon</key><string>x</string></dict></plist>)";
    std::ofstream(folder + "/garbage.plist") << "not a list at all";
    // A missing file, a dictionary root and unparseable text all give an empty menu.
    EXPECT_TRUE(MenuViewController::menuFromPlistFile(folder + "/none.plist").empty());
    EXPECT_TRUE(MenuViewController::menuFromPlistFile(folder + "/dict.plist").empty());
    EXPECT_TRUE(MenuViewController::menuFromPlistFile(folder + "/garbage.plist").empty());
}

TEST_F(MenuTest, BadgesFollowTheNewsCounter) {
    auto app = launchOnline();
    auto news = NewsManager::shared();
    news->saveBadgeCounter(0, ArtworkTypeMovie);
    news->saveBadgeCounter(0, ArtworkTypeTVShow);
    news->saveUpdatesBadgeCounter(0);  // posts the change
    // With every counter at zero the badges show no text.
    EXPECT_EQ(cell(5)->badgeLabel()->textOrEmpty(), "");
    EXPECT_EQ(cell(6)->badgeLabel()->textOrEmpty(), "");
    news->saveBadgeCounter(4, ArtworkTypeMovie);
    news->saveBadgeCounter(3, ArtworkTypeTVShow);
    news->saveUpdatesBadgeCounter(7);
    // Only the Updates row shows a number, and the movie and TV counters do not appear on rows 0
    // and 6.
    EXPECT_EQ(cell(5)->badgeLabel()->textOrEmpty(), "7");
    EXPECT_EQ(cell(0)->badgeLabel()->textOrEmpty(), "");
    EXPECT_EQ(cell(6)->badgeLabel()->textOrEmpty(), "");
}

TEST_F(MenuTest, ChoosingASectionBuildsAFreshStackAndClosesTheDrawer) {
    auto app = launchOnline();
    auto drawer = app->drawerController();
    auto before = drawer->centerViewController();
    drawer->openDrawerSide(MMDrawerSideLeft, false);
    // Tapping a section replaces the drawer's centre with a new navigation controller.
    table->tapRowAtIndexPath({0, 0});
    auto after = drawer->centerViewController();
    EXPECT_NE(after, before);
    EXPECT_TRUE(std::dynamic_pointer_cast<UINavigationControllerExtended>(after));
    // After the close animation the drawer is shut. The section stays recorded while the row's
    // table selection is cleared.
    advance(1);
    EXPECT_EQ(drawer->openSide(), MMDrawerSideNone);
    EXPECT_EQ(menu->selectedMenuIndex(), 0);
    EXPECT_FALSE(table->indexPathForSelectedRow());

    // The server pages leave the current section marked.
    table->tapRowAtIndexPath({0, MenuViewController::kFAQRow});
    // Neither server page replaces the centre controller.
    table->tapRowAtIndexPath({0, MenuViewController::kOrderRow});
    EXPECT_EQ(menu->selectedMenuIndex(), 0);
    EXPECT_EQ(drawer->centerViewController(), after);

    table->tapRowAtIndexPath({0, 3});
    EXPECT_EQ(menu->selectedMenuIndex(), 3);
    // Colours follow the selected index, so the new row turns yellow and the old one white.
    EXPECT_EQ(cell(3)->titleLabel()->textColor(), AppearanceManager::appYellowColor());
    EXPECT_EQ(cell(0)->titleLabel()->textColor(), UIColor::whiteColor());
}

TEST_F(MenuTest, ServerPagesNeedAnAcceptedServerRoot) {
    // Before launch no server root has been accepted, so no page URL exists.
    EXPECT_FALSE(MenuViewController::webPageURLForRow(MenuViewController::kFAQRow));
    auto app = launchOnline();
    EXPECT_EQ(MenuViewController::webPageURLForRow(MenuViewController::kFAQRow), server.baseURL() + "/api/plovix/faq/");
    EXPECT_EQ(MenuViewController::webPageURLForRow(MenuViewController::kOrderRow),
              server.baseURL() + "/api/plovix/order_film/");
    // Rows other than FAQ and order have no page.
    EXPECT_FALSE(MenuViewController::webPageURLForRow(0));
    EXPECT_EQ(MenuViewController::webPageTitleForRow(MenuViewController::kFAQRow), "FAQ");
    EXPECT_EQ(MenuViewController::webPageTitleForRow(MenuViewController::kOrderRow), "Order Movie");
}

TEST_F(MenuTest, AlertsHeaderCountsAndOpensTheLowestId) {
    auto alerts = nlohmann::json::array({{{"id", 7}, {"link", "http://example.com/seven"}, {"text", "Seven"}},
                                         {{"id", 3}, {"link", "http://example.com/three"}, {"text", "Three"}},
                                         {{"id", 5}, {"link", "https://example.com/five"}, {"text", "Five"}}});
    auto app = launchOnline(alerts);
    // Alerts come from the fixture server after launch, so the test waits for all three.
    ASSERT_TRUE(waitForAlerts(3));
    // While alerts exist, the header is the notifications view at its own height. Three alerts
    // give the plural text and the counter "3".
    EXPECT_EQ(menu->tableViewHeightForHeaderInSection(*table, 0), menu->notificationsView()->height());
    auto header = menu->tableViewViewForHeaderInSection(*table, 0);
    ASSERT_EQ(header, menu->notificationsView());
    EXPECT_EQ(menu->notificationsView()->messageLabel()->textOrEmpty(), "Important messages");
    EXPECT_EQ(menu->notificationsView()->counterLabel()->textOrEmpty(), "3");

    menu->notificationsView()->buttonClicked();
    // The first tap opens the lowest id, 3, even though 7 was served first. Later taps follow
    // ascending ids, 5 then 7.
    EXPECT_EQ(opened, std::vector<std::string>{"http://example.com/three"});
    ASSERT_TRUE(waitForAlerts(2));
    // The header is asked for again before the counter is read, which then shows 2.
    menu->tableViewViewForHeaderInSection(*table, 0);
    EXPECT_EQ(menu->notificationsView()->counterLabel()->textOrEmpty(), "2");

    menu->notificationsView()->buttonClicked();
    menu->notificationsView()->buttonClicked();
    ASSERT_TRUE(waitForAlerts(0));
    EXPECT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[1], "https://example.com/five");
    // With every alert seen, the header has zero height and no view.
    EXPECT_EQ(menu->tableViewHeightForHeaderInSection(*table, 0), 0.0);
    EXPECT_EQ(menu->tableViewViewForHeaderInSection(*table, 0), nullptr);
}

TEST_F(MenuTest, OneAlertWithoutALinkStaysAfterATap) {
    auto app = launchOnline(nlohmann::json::array({{{"id", 1}, {"text", "Read me"}}}));
    ASSERT_TRUE(waitForAlerts(1));
    menu->tableViewViewForHeaderInSection(*table, 0);
    EXPECT_EQ(menu->notificationsView()->messageLabel()->textOrEmpty(), "Important message");
    // One alert gets the singular text and no counter.
    EXPECT_EQ(menu->notificationsView()->counterLabel()->textOrEmpty(), "");
    menu->notificationsView()->buttonClicked();
    // Lets queued main-queue work run, so anything the tap scheduled has happened before the
    // checks.
    drainMainQueue();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(menu->notificationsManager()->notificationsCount(), 1);
}

TEST_F(MenuTest, ABadLinkOpensNothingButIsMarkedSeen) {
    auto app = launchOnline(nlohmann::json::array({{{"id", 1}, {"link", "javascript:alert(1)"}, {"text", "x"}}}));
    ASSERT_TRUE(waitForAlerts(1));
    menu->notificationsView()->buttonClicked();
    // A javascript: link is not opened, yet the alert is still removed as seen, unlike the
    // linkless one above.
    EXPECT_TRUE(opened.empty());
    ASSERT_TRUE(waitForAlerts(0));
}

TEST_F(MenuTest, MenuCellSelectedBackground) {
    UIMenuCell::registerNib();
    auto c = UIMenuCell::cellFromNib();
    ASSERT_TRUE(c);
    EXPECT_EQ(UIMenuCell::reuseIdentifier(), "UIMenuCell");
    auto bg = c->selectedBackgroundView();
    ASSERT_TRUE(bg);
    // The selected background is 320 × 50 in half-alpha black, with 0.5-point lines at the top and
    // bottom edges.
    EXPECT_EQ(bg->frame(), CGRectMake(0, 0, 320, 50));
    EXPECT_EQ(bg->backgroundColor(), UIColor::colorWithWhite(0, 0.5));
    ASSERT_EQ(bg->subviews().size(), 2u);
    EXPECT_EQ(bg->subviews()[0]->frame(), CGRectMake(0, 0, 320, 0.5));
    EXPECT_EQ(bg->subviews()[1]->frame(), CGRectMake(0, 50, 320, 0.5));
    EXPECT_EQ(bg->subviews()[1]->backgroundColor(), UIColor::colorWithHexString("3D3D3D"));
    BadgeLabel badge;
    badge.setBadgeValue(0);
    // Zero and negative values show no text, and positive values show the number.
    EXPECT_EQ(badge.textOrEmpty(), "");
    badge.setBadgeValue(-1);
    EXPECT_EQ(badge.textOrEmpty(), "");
    badge.setBadgeValue(12);
    EXPECT_EQ(badge.textOrEmpty(), "12");
}
