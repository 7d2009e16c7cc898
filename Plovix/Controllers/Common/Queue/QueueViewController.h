#pragma once
// The download queue in the side menu's Queue section: every download in
// queue order with live progress, pause, resume and removal, and the turbo
// mode button that offers turbo mode for a full-screen ad.
#include <functional>
#include <memory>
#include <vector>

#include "Controllers/Parent/UIViewControllerExtended.h"
#include "Managers/TurboModeManager.h"
#include "Models/DownloadItem.h"
#include "UIKit/UIButton.h"
#include "Views/QueueCell.h"
#include "Views/UITableViewWithNoData.h"

class QueueViewController : public UIViewControllerExtended,
                            public UITableViewDataSource,
                            public UITableViewDelegate,
                            public QueueCellDelegate,
                            public DownloadItemDelegate,
                            public TurboModeManagerDelegate {
public:
    // Replaces the full-screen ad that the button offers for turbo mode
    // (tests); nullptr restores the ads manager's.
    using TurboModeOffer = std::function<void()>;
    static void setTurboModeOffer(TurboModeOffer offer);

    QueueViewController();
    ~QueueViewController() override;
    static void registerNibs();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void setupAppearance() override;
    MenuBadgeContent menuBadgeContent() const override { return MenuBadgeContent::NewsOnly; }

    void updateTurboModeButtonAppearance();
    void turbomodeButtonClicked();
    // The queue's list again, the table reloaded.
    void reloadQueueList();

    long tableViewNumberOfRowsInSection(UITableView&, long section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;

    void changeDownloadStateFromCell(long state, QueueCell& cell) override;
    void removeDownload(QueueCell& cell) override;
    void progressUpdated(float progress, DownloadItem& downloadItem) override;
    void turboModeStateChanged() override { updateTurboModeButtonAppearance(); }

    const std::vector<std::shared_ptr<DownloadItem>>& downloadItems() const { return _downloadItems; }
    std::shared_ptr<UITableViewWithNoData> tableView() const { return _tableView.lock(); }
    const std::shared_ptr<UIView>& turboModeView() const { return _turboModeView; }
    std::shared_ptr<UIButton> turboModeButton() const { return _turboModeButton.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

private:
    // The item of the row that shows this cell; none when the cell is not in the table.
    std::shared_ptr<DownloadItem> itemOfCell(QueueCell& cell) const;

    std::vector<std::shared_ptr<DownloadItem>> _downloadItems;
    std::weak_ptr<UITableViewWithNoData> _tableView;
    // Lives in the navigation bar, outside the view tree: the screen keeps it.
    std::shared_ptr<UIView> _turboModeView;
    std::weak_ptr<UIButton> _turboModeButton;
};
