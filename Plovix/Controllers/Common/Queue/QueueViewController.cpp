/*
 * Runs the download queue screen. It builds and registers one nib per device whose table and
 * turbo-mode button are wired back to the screen, lists a snapshot of the download manager's
 * items, and sends cell actions (pause, resume, remove) to that manager and per-item progress to
 * the visible cell. The snapshot in _downloadItems is taken again on each appearance and on the
 * download count and item status notifications, and every row lookup is checked against it.
 * Pressing the turbo button with a non-empty queue calls the installed offer, or else asks the ads
 * manager for a full-screen banner.
 */
#include "Controllers/Common/Queue/QueueViewController.h"

#include <algorithm>

#include "Categories/UIDevice+Additions.h"
#include "Categories/UIViewController+NavigationItems.h"
#include "Constants/AppConstants.h"
#include "Controllers/Common/Queue/TurboModeHintPopover.h"
#include "CoreData/Entities/DownloadEntity.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Singleton.h"
#include "Managers/AdsManager.h"
#include "Managers/DownloadVideoManager.h"
#include "Managers/NewsManager.h"
#include "Services/Drawer/MMDrawerController.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINib.h"
#include "Views/AdsPlaceholderView.h"

namespace {

// When set, a turbo button press with a non-empty queue calls this instead of the ads manager. It
// is cleared back to empty at the settings reset stage.
QueueViewController::TurboModeOffer gTurboModeOffer;
const GlobalStateReset kTurboModeOfferReset(ResetStage::Settings, [] { gTurboModeOffer = nullptr; });

// Builds one device's screen. The table starts 64 points down, below the bar, and the turbo view
// holds one right-aligned button of its own size. The data source, delegate and button action are
// wired only when the owner is a QueueViewController; any other owner gets the views and outlets
// unwired.
UINib::Builder queueScreenNib(CGSize screen, CGSize turboView, CGFloat fontSize) {
    return [screen, turboView, fontSize](const std::shared_ptr<UIResponder>& owner) {
        auto root = std::make_shared<UIView>(CGRectMake(0, 0, screen.width, screen.height));
        root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        auto table = std::make_shared<UITableViewWithNoData>(CGRectMake(0, 64, screen.width, screen.height - 64));
        table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        table->setBackgroundColor(UIColor::clearColor());
        table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
        clearBannerArea(*table);
        root->addSubview(table);
        auto turbo = std::make_shared<UIView>(CGRectMake(0, 0, turboView.width, turboView.height));
        turbo->setBackgroundColor(UIColor::clearColor());
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setFrame(CGRectMake(0, 0, turboView.width, turboView.height));
        button->titleLabel()->setFont(UIFont::fontWithName("HelveticaNeue", fontSize));
        button->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentRight);
        // Clear of the screen's edge, which the bar's item reaches.
        button->setContentEdgeInsets(UIEdgeInsets{0, 0, 0, 14});
        turbo->addSubview(button);
        if (auto screenController = std::dynamic_pointer_cast<QueueViewController>(owner)) {
            table->setDataSource(std::weak_ptr<UITableViewDataSource>(screenController));
            table->setDelegate(std::weak_ptr<UITableViewDelegate>(screenController));
            // Weak, so the button's action does not keep the screen alive; a press after the
            // screen is gone does nothing.
            std::weak_ptr<QueueViewController> weak = screenController;
            button->addTarget(
                button.get(),
                [weak](UIControl&) {
                    if (auto self = weak.lock()) self->turbomodeButtonClicked();
                },
                UIControlEventTouchUpInside);
        }
        UINib::Contents contents;
        contents.topLevelObjects = {root, turbo};
        // These names are the ones setOutlet stores here; "view" falls through to the base class.
        contents.outlets = {
            {"view", root}, {"tableView", table}, {"turboModeView", turbo}, {"turboModeButton", button}};
        return contents;
    };
}

}  // namespace

void QueueViewController::setTurboModeOffer(TurboModeOffer offer) { gTurboModeOffer = std::move(offer); }

// The nib name selects one of the two layouts that registerNibs, called just below, registers.
QueueViewController::QueueViewController()
    : UIViewControllerExtended(std::string(isIPad() ? "QueueViewController_iPad" : "QueueViewController_iPhone")) {
    registerNibs();
    setAutomaticallyAdjustsScrollViewInsets(true);
}

// Clears the table's data source and delegate so the table keeps no link to this screen once it is
// destroyed.
QueueViewController::~QueueViewController() {
    if (auto table = tableView()) {
        table->setDataSource({});
        table->setDelegate(std::weak_ptr<UITableViewDelegate>());
    }
}

void QueueViewController::registerNibs() {
    // The two screen nibs are registered once per process; QueueCell::registerNibs is still called
    // on every construction.
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        UINib::registerNib("QueueViewController_iPhone", queueScreenNib(CGSizeMake(320, 568), CGSizeMake(150, 44), 13));
        UINib::registerNib("QueueViewController_iPad", queueScreenNib(CGSizeMake(768, 1024), CGSizeMake(200, 44), 16));
    });
    QueueCell::registerNibs();
}

void QueueViewController::viewDidLoad() {
    UIViewControllerExtended::viewDidLoad();
    // The base keeps its own badge observers; these are added beside them.
    auto self = std::static_pointer_cast<QueueViewController>(sharedController());
    std::weak_ptr<QueueViewController> weak = self;
    // Both notifications rebuild the whole snapshot. The weak capture means an observer that
    // outlives the screen does nothing.
    auto reload = [weak](const NSNotification&) {
        if (auto screen = weak.lock()) screen->reloadQueueList();
    };
    auto& center = NSNotificationCenter::defaultCenter();
    center.addObserver(this, std::string(kDownloadsCounterChanged), nullptr, reload);
    center.addObserver(this, std::string(kDownloadItemStatusChanged), nullptr, reload);
    // Set weakly, so the shared manager does not keep the screen alive.
    TurboModeManager::shared()->setDelegate(std::weak_ptr<TurboModeManagerDelegate>(self));
}

void QueueViewController::viewWillAppear(bool animated) {
    UIViewControllerExtended::viewWillAppear(animated);
    // Takes a fresh snapshot each time the screen appears.
    reloadQueueList();
}

void QueueViewController::viewDidAppear(bool animated) {
    UIViewControllerExtended::viewDidAppear(animated);
    if (TurboModeManager::shared()->shouldShowTurboModeHint()) TurboModeHintPopover::show();
}

void QueueViewController::setupAppearance() {
    if (auto table = tableView()) table->emptyResultLabel()->setText(std::string("Download Queue is empty."));
    auto self = std::static_pointer_cast<QueueViewController>(sharedController());
    setMenuButton(MenuBadgeButton::buttonWithTarget(self, &QueueViewController::leftDrawerButtonPressed));
    setLeftNavigationItemWithView(*this, menuButton());
    // Without the turbo outlet the bar gets no right item.
    if (_turboModeView) setRightNavigationItemWithView(*this, _turboModeView);
    updateTurboModeButtonAppearance();
}

void QueueViewController::updateTurboModeButtonAppearance() {
    auto button = turboModeButton();
    if (!button) return;
    const bool on = TurboModeManager::shared()->turboModeEnabled();
    // The button is enabled only while turbo mode is off, because once it is on a press has
    // nothing left to grant.
    button->setEnabled(!on);
    button->setTitle(std::string(on ? "TURBO MODE: ON" : "TURBO MODE: OFF"), UIControlStateNormal);
    button->setTitleColor(UIColor::colorWithHexString(on ? "00a066" : "acabab"), UIControlStateNormal);
    // Disabled keeps the same look.
    button->setTitleColor(UIColor::colorWithHexString(on ? "00a066" : "acabab"), UIControlStateDisabled);
}

void QueueViewController::turbomodeButtonClicked() {
    // When turbo mode is already on, a press only brings the button's look in line with the
    // manager.
    if (TurboModeManager::shared()->turboModeEnabled()) return updateTurboModeButtonAppearance();
    if (!_downloadItems.empty()) {
        // The ads manager grants turbo mode when the ad was shown; its
        // delegate call then refreshes the button.
        if (gTurboModeOffer)
            gTurboModeOffer();
        else
            AdsManager::shared()->presentFullScreenBannerToEnableTurboMode(true, nullptr);
        return;
    }
    // With an empty queue, turbo mode is not offered, only explained.
    UIAlertView::showWithTitle(std::string(kAppTitle),
                               std::string("To enable Turbo Mode please add any video to queue."), std::string("OK"),
                               {}, nullptr);
}

void QueueViewController::reloadQueueList() {
    // Replaces the snapshot. Rows index into it, so the table must reload right after.
    _downloadItems = DownloadVideoManager::shared()->downloadItems();
    if (auto table = tableView()) table->reloadData();
}

long QueueViewController::tableViewNumberOfRowsInSection(UITableView&, long) {
    return static_cast<long>(_downloadItems.size());
}

std::optional<CGFloat> QueueViewController::tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath&) {
    return QueueCell::height();
}

std::shared_ptr<UITableViewCell> QueueViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                     const NSIndexPath& indexPath) {
    auto cell =
        std::dynamic_pointer_cast<QueueCell>(table.dequeueReusableCellWithIdentifier(QueueCell::reuseIdentifier()));
    if (!cell) {
        cell = QueueCell::cellForDevice();
        // When no device cell can be made, a plain cell is returned with no delegate and no
        // content.
        if (!cell) return std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, QueueCell::reuseIdentifier());
        // Only newly made cells get the delegate; dequeued cells already carry it.
        cell->setDelegate(
            std::weak_ptr<QueueCellDelegate>(std::static_pointer_cast<QueueViewController>(sharedController())));
    }
    // A row outside the snapshot gets the cell as dequeued, which may still show an earlier item.
    if (indexPath.row < 0 || indexPath.row >= static_cast<long>(_downloadItems.size())) return cell;
    const auto& item = _downloadItems[static_cast<std::size_t>(indexPath.row)];
    cell->reloadWithDownloadItem(*item);
    // Each item that is shown reports its progress to this screen, and progressUpdated routes it
    // to the item's visible row.
    item->setProgressReceiver(
        std::weak_ptr<DownloadItemDelegate>(std::static_pointer_cast<QueueViewController>(sharedController())));
    return cell;
}

std::shared_ptr<DownloadItem> QueueViewController::itemOfCell(QueueCell& cell) const {
    auto table = tableView();
    if (!table) return nullptr;
    // Returns null when the cell is not in the table, or when its row falls outside the current
    // snapshot.
    auto indexPath = table->indexPathForCell(cell);
    if (!indexPath || indexPath->row < 0 || indexPath->row >= static_cast<long>(_downloadItems.size())) return nullptr;
    return _downloadItems[static_cast<std::size_t>(indexPath->row)];
}

void QueueViewController::changeDownloadStateFromCell(long state, QueueCell& cell) {
    auto item = itemOfCell(cell);
    // Items held back by the queue limit are neither resumed nor paused. A state of 0 resumes the
    // item; any other value pauses it.
    if (!item || item->itemWaitQueueLimit()) return;
    if (state == 0)
        DownloadVideoManager::shared()->resumeDownload(item);
    else
        DownloadVideoManager::shared()->pauseDownload(item);
}

void QueueViewController::removeDownload(QueueCell& cell) {
    auto item = itemOfCell(cell);
    if (!item) return;
    std::string title, subtitle;
    if (const auto& download = item->download()) {
        title = download->title().value_or("");
        subtitle = download->subtitle().value_or("");
    }
    // With title Film and subtitle Part 2, the message is Film. and then, on a new line, Part 2.
    // With no subtitle it is just Film.
    const std::string message = title + "." + (subtitle.empty() ? std::string() : "\n" + subtitle + ".");
    std::weak_ptr<DownloadItem> weakItem = item;
    UIAlertView::showWithTitle(std::string("Remove from queue?"), message, std::string("No"), {"Yes"},
                               [weakItem](UIAlertView&, long index) {
                                   // The download may have finished and left the queue meanwhile.
                                   auto target = weakItem.lock();
                                   // Index 0 is the No button, so only a higher index, which is
                                   // Yes, stops the download.
                                   if (index > 0 && target) DownloadVideoManager::shared()->stopDownload(target);
                               });
}

void QueueViewController::progressUpdated(float progress, DownloadItem& downloadItem) {
    // Matches by object identity, so only the item object held in the current snapshot counts.
    auto it = std::find_if(_downloadItems.begin(), _downloadItems.end(),
                           [&](const std::shared_ptr<DownloadItem>& i) { return i.get() == &downloadItem; });
    auto table = tableView();
    if (it == _downloadItems.end() || !table) return;
    const long row = static_cast<long>(it - _downloadItems.begin());
    // Only a visible row in section 0 is updated; progress for an offscreen item is dropped here.
    for (const auto& visible : table->indexPathsForVisibleRows()) {
        if (visible.row != row || visible.section != 0) continue;
        if (auto cell = std::dynamic_pointer_cast<QueueCell>(table->cellForRowAtIndexPath(visible)))
            cell->updateProgress(progress);
        return;
    }
}

// Keeps the three queue outlets, and an object of the wrong type is stored as null. Other names,
// including view, go to the base class.
bool QueueViewController::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "tableView") {
        _tableView = std::dynamic_pointer_cast<UITableViewWithNoData>(object);
        return true;
    }
    if (name == "turboModeView") {
        _turboModeView = std::dynamic_pointer_cast<UIView>(object);
        return true;
    }
    if (name == "turboModeButton") {
        _turboModeButton = std::dynamic_pointer_cast<UIButton>(object);
        return true;
    }
    return UIViewControllerExtended::setOutlet(name, object);
}
