/*
 * Runs the side menu. The rows come from the bundle's menu property list and are drawn with the
 * current row tinted yellow and badges on the updates and queue rows. A tap either swaps the
 * drawer's centre stack or opens a server web page. reloadMenu is the single refresh path. It runs
 * from viewWillAppear, from the downloads-counter and updates-badge notifications, from the
 * notifications manager's change block and after an alert is marked seen. The alerts header shows
 * only while the manager reports more than zero alerts. registerNib builds the view tree once and
 * passes its outlets to setOutlet by name.
 */
#include "Controllers/Common/MenuViewController.h"

#include <mutex>

#include "Categories/UIDevice+Additions.h"
#include "Categories/UIView+Nib.h"
#include "Controllers/Parent/DrawerControllerExtended.h"
#include "Controllers/Parent/UINavigationControllerExtended.h"
#include "Controllers/iPad/PopupViewControllers/WebViewPopupVC_iPad.h"
#include "Controllers/iPhone/WebViewController/WebViewController_iPhone.h"
#include "Factories/MenuControllersFactory.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Helpers/PlatformSeams.h"
#include "Helpers/PresentingScreen.h"
#include "Managers/AppearanceManager.h"
#include "Managers/DataManager+Downloads.h"
#include "Managers/DataSynchronizer.h"
#include "Managers/DownloadVideoManager.h"
#include "Managers/NewsManager.h"
#include "Network/URLUtilities.h"
#include "Services/Drawer/MMDrawerController.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINib.h"
#include "Views/AdsPlaceholderView.h"
#include "Views/MenuCell.h"

namespace {

// The stack of a section row; nothing for the sections whose screens have not
// joined the application yet.
std::shared_ptr<UINavigationControllerExtended> sectionNavigationController(long row) {
    // Every row in the selection range kMoviesRow through kQueueRow has a case here. Any other row
    // gives nullptr, and the drawer's centre is left alone.
    switch (row) {
        case MenuViewController::kMoviesRow:
            return MenuControllersFactory::moviesListNavigationController();
        case MenuViewController::kShowsRow:
            return MenuControllersFactory::showsListNavigationController();
        case MenuViewController::kMusicRow:
            return MenuControllersFactory::musicListNavigationController();
        case MenuViewController::kLibraryRow:
            return MenuControllersFactory::libraryNavigationController();
        case MenuViewController::kFilesRow:
            return MenuControllersFactory::filesNavigationController();
        case MenuViewController::kQueueRow:
            return MenuControllersFactory::queueNavigationController();
        case MenuViewController::kUpdatesRow:
            return MenuControllersFactory::updatesNavigationController();
        default:
            return nullptr;
    }
}

std::string stringValue(const nlohmann::json& entry, const char* key) {
    // A non-object entry, a missing key or a non-string value gives an empty string. A malformed
    // plist row is therefore drawn with no icon name and no title instead of throwing.
    if (!entry.is_object()) return {};
    auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

MenuViewController::MenuViewController() : UIViewControllerExtended(std::string("MenuViewController")) {
    // The nib is registered before anything can load this screen's view. Without the plist, _menu
    // keeps its empty-array default, and the table shows zero rows.
    registerNib();
    if (auto path = NSBundle::mainBundle().pathForResource("menu", "plist")) _menu = menuFromPlistFile(*path);
}

// Drops every observer added in viewDidLoad, so no notification can arrive after destruction.
MenuViewController::~MenuViewController() { NSNotificationCenter::defaultCenter().removeObserver(this); }

nlohmann::json MenuViewController::menuFromPlistFile(const std::string& path) {
    // Any value other than an array, including a missing or unreadable file, gives an empty array.
    // The entries themselves are checked only when they are read, by stringValue.
    auto value = NSPropertyListSerialization::propertyListWithContentsOfFile(path);
    if (!value || !value->is_array()) return nlohmann::json::array();
    return *value;
}

void MenuViewController::viewDidLoad() {
    UIViewControllerExtended::viewDidLoad();
    auto& center = NSNotificationCenter::defaultCenter();
    // The menu shows both counts itself; the base class's badge observers go.
    center.removeObserver(this);
    // The observers capture a weak pointer, so a notification that arrives after the screen is
    // gone does nothing.
    auto weak = weakSelf<MenuViewController>();
    auto reload = [weak](const NSNotification&) {
        if (auto self = weak.lock()) self->reloadMenu();
    };
    center.addObserver(this, std::string(kDownloadsCounterChanged), nullptr, reload);
    center.addObserver(this, std::string(kUpdatesBadgeValueChanged), nullptr, reload);
    // The manager is created only here. Before viewDidLoad, notificationsCount returns 0, so no
    // alerts header shows.
    _notificationsManager = NotificationsManager::managerWithChangesBlock([weak](bool) {
        if (auto self = weak.lock()) self->reloadMenu();
    });
}

void MenuViewController::setupAppearance() {
    auto separator = separatorView();
    auto header = headerView();
    if (separator && header) {
        // The separator is half a point tall on retina and one point otherwise. Its bottom is set
        // to the header's height, so with the 64-point header it ends at 64.
        separator->setHeight(isRetina() ? 0.5 : 1);
        separator->setBottom(header->height());
    }
    // The header nib is registered before viewFromNib so the load can find it. One header view is
    // built and reused for every header request.
    NotificationsHeaderView::registerNib();
    _notificationsView = viewFromNib<NotificationsHeaderView>();
    if (_notificationsView)
        _notificationsView->setDelegate(std::static_pointer_cast<MenuViewController>(sharedController()));
}

void MenuViewController::viewWillAppear(bool animated) {
    UIViewControllerExtended::viewWillAppear(animated);
    // Reloading on each appearance keeps the badges and the selected tint current even without a
    // notification.
    reloadMenu();
}

void MenuViewController::reloadMenu() {
    if (auto table = tableView()) table->reloadData();
}

long MenuViewController::notificationsCount() const {
    // Without a manager the count is 0, which hides the alerts header.
    return _notificationsManager ? _notificationsManager->notificationsCount() : 0;
}

bool MenuViewController::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    // The outlets are held weakly, since the view tree built by registerNib holds them. An object
    // of the wrong type stores null but is still reported as handled.
    if (name == "syncView") {
        _syncView = std::dynamic_pointer_cast<SyncView>(object);
        return true;
    }
    if (name == "headerView") {
        _headerView = std::dynamic_pointer_cast<UIView>(object);
        return true;
    }
    if (name == "separatorView") {
        _separatorView = std::dynamic_pointer_cast<UIView>(object);
        return true;
    }
    if (name == "tableView") {
        _tableView = std::dynamic_pointer_cast<UITableView>(object);
        return true;
    }
    return UIViewControllerExtended::setOutlet(name, object);
}

// ---- table -------------------------------------------------------------------

long MenuViewController::tableViewNumberOfRowsInSection(UITableView&, long) { return static_cast<long>(_menu.size()); }

std::optional<CGFloat> MenuViewController::tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath&) {
    // Every row has the same fixed height.
    return UIMenuCell::kHeight;
}

std::optional<CGFloat> MenuViewController::tableViewHeightForHeaderInSection(UITableView&, long) {
    // A height of 0 hides the header. This has to agree with tableViewViewForHeaderInSection,
    // which returns nullptr under the same conditions.
    if (notificationsCount() > 0 && _notificationsView) return _notificationsView->height();
    return 0.0;
}

std::shared_ptr<UIView> MenuViewController::tableViewViewForHeaderInSection(UITableView&, long) {
    long count = notificationsCount();
    if (count <= 0 || !_notificationsView) return nullptr;
    // The counter is refreshed every time the header is requested, so each reloadMenu brings it up
    // to date.
    _notificationsView->updateNotificationsCounter(count);
    return _notificationsView;
}

std::shared_ptr<UITableViewCell> MenuViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                    const NSIndexPath& indexPath) {
    auto cell =
        std::dynamic_pointer_cast<UIMenuCell>(table.dequeueReusableCellWithIdentifier(UIMenuCell::reuseIdentifier()));
    if (!cell) {
        // If there is no reusable cell, one is loaded from the nib. If that load fails too, a
        // plain cell is returned, so the table never gets null, but that row has no icon or title.
        cell = UIMenuCell::cellFromNib();
        if (!cell) return std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, UIMenuCell::reuseIdentifier());
        cell->setBackgroundColor(UIColor::clearColor());
    }
    long row = indexPath.row;
    // A row outside the menu reads a null JSON value, so stringValue gives empty strings for it.
    const auto& entry =
        row >= 0 && row < static_cast<long>(_menu.size()) ? _menu[static_cast<std::size_t>(row)] : nlohmann::json();
    auto icon = cell->iconImageView();
    if (icon) {
        auto image = UIImage::imageNamed(stringValue(entry, "icon"));
        // Template rendering lets the tint colour set below recolour the icon.
        icon->setImage(image ? image->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate) : nullptr);
    }
    cell->updateMenuTitle(stringValue(entry, "title"));
    // The selected row uses the app's yellow and every other row uses white. The same colour goes
    // on the icon tint and the title.
    UIColor color = row == _selectedMenuIndex ? AppearanceManager::appYellowColor() : UIColor::whiteColor();
    if (icon) icon->setTintColor(color);
    if (auto title = cell->titleLabel()) title->setTextColor(color);
    // Only the updates and queue rows carry badges. Every other row is set back to 0, which
    // matters because reused cells keep their last badge.
    long badge = 0;
    if (row == kUpdatesRow) badge = static_cast<long>(NewsManager::shared()->storedUpdatesBadgeCounter());
    if (row == kQueueRow) badge = activeDownloadsCount();
    if (auto label = cell->badgeLabel()) label->setBadgeValue(badge);
    return cell;
}

void MenuViewController::tableViewDidSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    long row = indexPath.row;
    // For rows kMoviesRow through kQueueRow, the parent has to be an MMDrawerController and the
    // factory has to return a stack. Otherwise nothing is swapped, but the row still becomes the
    // selected one below.
    if (row >= kMoviesRow && row <= kQueueRow) {
        auto* drawer = dynamic_cast<MMDrawerController*>(parentPtr());
        if (auto stack = sectionNavigationController(row); stack && drawer)
            drawer->setCenterViewController(stack, true, nullptr);
    }
    // The web-page rows return before the selection changes, so the current section stays
    // highlighted.
    if (row == kFAQRow || row == kOrderRow) {
        // Nothing opens without an accepted server root.
        auto url = webPageURLForRow(row);
        auto drawer = presentingScreen();
        if (!url || !drawer) return;
        // On iPad the page opens in a popup with an uppercased title. On iPhone it opens in a full
        // web screen inside its own navigation controller.
        if (isIPad()) {
            WebViewPopupVC_iPad::showOnViewController(*drawer, uppercaseText(webPageTitleForRow(row)), *url);
        } else {
            auto screen = WebViewController_iPhone::webViewControllerWithURL(*url);
            screen->setBottomInset(0);
            drawer->presentViewController(std::make_shared<UINavigationControllerExtended>(screen), true);
        }
        return;
    }
    // Every row that is not a web-page row, including rows outside both ranges, becomes the
    // selected index, and the menu redraws to move the yellow tint.
    _selectedMenuIndex = row;
    reloadMenu();
}

std::optional<std::string> MenuViewController::webPageURLForRow(long row) {
    std::string_view path;
    if (row == kFAQRow)
        path = kFAQPath;
    else if (row == kOrderRow)
        path = kOrderFilmPath;
    else
        return std::nullopt;
    // For example, kFAQRow takes kFAQPath and DataSynchronizer resolves it. A missing result, or
    // one that is not http(s), gives nullopt, and the tap then does nothing.
    auto url = DataSynchronizer::shared()->actualURLforPath(std::string(path));
    if (!url || !URLIsHTTP(*url)) return std::nullopt;
    return url;
}

std::string MenuViewController::webPageTitleForRow(long row) {
    // Any row other than these two gets an empty title.
    return row == kFAQRow ? "FAQ" : row == kOrderRow ? "Order Movie" : std::string();
}

// ---- alerts header -------------------------------------------------------------

void MenuViewController::attemptToViewNotification() {
    // Only the first available alert is opened, and only if its link is non-empty. The link opens
    // outside the app. The alert is then marked seen, and once that finishes the menu reloads,
    // which removes the header when the count has fallen to zero.
    if (!_notificationsManager) return;
    auto notification = _notificationsManager->firstAvailableNotification();
    if (!notification || !notification->link() || notification->link()->empty()) return;
    openURLOutsideApplication(*notification->link());
    auto weak = weakSelf<MenuViewController>();
    _notificationsManager->markNotificationAsSeen(notification, [weak] {
        if (auto self = weak.lock()) self->reloadMenu();
    });
}

// ---- nib -----------------------------------------------------------------------

void MenuViewController::registerNib() {
    static dispatch_once_t once;
    // The constructor calls this for every new menu, and dispatch_once keeps the registration to a
    // single time.
    dispatch_once(&once, [] {
        SyncView::registerNib();
        UINib::registerNib("MenuViewController", [](const std::shared_ptr<UIResponder>& owner) {
            // The tree is built at the drawer's default width and a fixed height of 568. The
            // autoresizing masks stretch it to the view's real size.
            CGFloat width = MMDrawerController::kDefaultDrawerWidth;
            CGFloat height = 568;
            auto root = std::make_shared<UIView>(CGRectMake(0, 0, width, height));
            root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
            // The header is 64 tall and the separator is 1 tall at y 63, so the separator is the
            // header's last line and the table starts just below it at y 64.
            auto header = std::make_shared<UIView>(CGRectMake(0, 0, width, 64));
            header->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
            header->setBackgroundColor(UIColor::clearColor());
            auto separator = std::make_shared<UIView>(CGRectMake(0, 63, width, 1));
            separator->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
            separator->setBackgroundColor(UIColor::colorWithHexString("3D3D3D"));
            std::shared_ptr<SyncView> sync;
            // The first SyncView found among the SyncView nib's top-level objects is used. If
            // there is none, the header gets no sync view and no syncView outlet is passed on.
            for (auto& object : UINib::loadNibNamed("SyncView", nullptr))
                if ((sync = std::dynamic_pointer_cast<SyncView>(object))) break;
            if (sync) {
                // With x at width - 100 and a width of 90, the right edge sits 10 points inside
                // the header. The flexible left margin keeps it there when the root widens.
                sync->setFrame(CGRectMake(width - 100, 27, 90, 30));
                sync->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
                header->addSubview(sync);
            }
            // The rows end above the banners at the bottom of the shell, so the last one can be reached.
            const CGFloat banner = AdsPlaceholderView::bannerAreaHeight();
            // The banner area is subtracted from the table's height. For example, a
            // bannerAreaHeight of 50 gives 568 - 64 - 50 = 454.
            auto table =
                std::make_shared<UITableView>(CGRectMake(0, 64, width, height - 64 - banner), UITableViewStylePlain);
            table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
            table->setBackgroundColor(UIColor::clearColor());
            table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
            root->addSubview(header);
            root->addSubview(separator);
            root->addSubview(table);
            // The data source and delegate are set only when the owner is a MenuViewController.
            // They are held as weak pointers.
            if (auto menu = std::dynamic_pointer_cast<MenuViewController>(owner)) {
                table->setDataSource(std::weak_ptr<UITableViewDataSource>(menu));
                table->setDelegate(std::weak_ptr<UITableViewDelegate>(menu));
            }
            UINib::Contents contents;
            contents.topLevelObjects = {root};
            // Each named outlet reaches setOutlet. syncView is added only when a sync view was
            // found.
            contents.outlets = {
                {"view", root}, {"headerView", header}, {"separatorView", separator}, {"tableView", table}};
            if (sync) contents.outlets.push_back({"syncView", sync});
            return contents;
        });
    });
}
