#pragma once
// The side menu: the sections, which one is current, the news and queue
// badges, the server-alerts header and the catalogue-update progress view.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Controllers/Parent/UIViewControllerExtended.h"
#include "Managers/NotificationsManager.h"
#include "UIKit/UITableView.h"
#include "Views/NotificationsHeaderView.h"
#include "Views/SyncView.h"

inline constexpr std::string_view kFAQPath = "api/plovix/faq/";
inline constexpr std::string_view kOrderFilmPath = "api/plovix/order_film/";

class MenuViewController : public UIViewControllerExtended,
                           public UITableViewDataSource,
                           public UITableViewDelegate,
                           public NotificationsViewDelegate {
public:
    enum Row : long {
        kMoviesRow = 0,
        kShowsRow,
        kMusicRow,
        kLibraryRow,
        kFilesRow,
        kUpdatesRow,
        kQueueRow,
        kFAQRow,
        kOrderRow
    };

    // Reads the rows from the bundle's "menu" property list.
    MenuViewController();
    ~MenuViewController() override;

    void viewDidLoad() override;
    void setupAppearance() override;
    void viewWillAppear(bool animated) override;
    void reloadMenu();

    // The rows of a property list: an array of dictionaries with "icon" and
    // "title"; anything else gives no rows.
    static nlohmann::json menuFromPlistFile(const std::string& path);

    // The server page of the "FAQ" or "Order Movie" row, when the stored
    // server root is known and the address is http(s).
    static std::optional<std::string> webPageURLForRow(long row);
    static std::string webPageTitleForRow(long row);

    // UITableViewDataSource / UITableViewDelegate
    long tableViewNumberOfRowsInSection(UITableView&, long section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    std::optional<CGFloat> tableViewHeightForHeaderInSection(UITableView&, long section) override;
    std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, long section) override;
    void tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath&) override;

    // NotificationsViewDelegate
    void attemptToViewNotification() override;

    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

    const std::shared_ptr<NotificationsManager>& notificationsManager() const { return _notificationsManager; }
    std::shared_ptr<SyncView> syncView() const { return _syncView.lock(); }
    long selectedMenuIndex() const { return _selectedMenuIndex; }
    void setSelectedMenuIndex(long i) { _selectedMenuIndex = i; }
    const nlohmann::json& menu() const { return _menu; }
    const std::shared_ptr<NotificationsHeaderView>& notificationsView() const { return _notificationsView; }
    std::shared_ptr<UIView> headerView() const { return _headerView.lock(); }
    std::shared_ptr<UIView> separatorView() const { return _separatorView.lock(); }
    std::shared_ptr<UITableView> tableView() const { return _tableView.lock(); }

    static void registerNib();

private:
    long notificationsCount() const;

    std::shared_ptr<NotificationsManager> _notificationsManager;
    std::weak_ptr<SyncView> _syncView;
    long _selectedMenuIndex = 0;
    nlohmann::json _menu = nlohmann::json::array();
    std::shared_ptr<NotificationsHeaderView> _notificationsView;
    std::weak_ptr<UIView> _headerView, _separatorView;
    std::weak_ptr<UITableView> _tableView;
};
