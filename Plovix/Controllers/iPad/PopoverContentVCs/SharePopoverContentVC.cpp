/*
 * Implements the three-row share list. Its nib is registered on the first construction and builds
 * a clear 140 by 120 view around a table. The controller draws the row titles from kRowTitles, and
 * a tap passes only the row number to the weak delegate, which does the sharing.
 */
#include "Controllers/iPad/PopoverContentVCs/SharePopoverContentVC.h"

#include "Foundation/Dispatch.h"
#include "Managers/AppearanceManager.h"
#include "UIKit/UINib.h"

SharePopoverContentVC::SharePopoverContentVC() : UIViewController(std::string("SharePopoverContentVC")) {
    registerNib();
}

void SharePopoverContentVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    // Matches the root view built in registerNib.
    setPreferredContentSize({140, 120});
}

// Fixed at the three titles; the cell code guards its index with the same literal 3.
long SharePopoverContentVC::tableViewNumberOfRowsInSection(UITableView&, long) { return 3; }

std::optional<CGFloat> SharePopoverContentVC::tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath&) {
    return kRowHeight;
}

std::shared_ptr<UITableViewCell> SharePopoverContentVC::tableViewCellForRowAtIndexPath(UITableView&,
                                                                                       const NSIndexPath& indexPath) {
    // A fresh cell every time: three rows are not worth reusing.
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, std::nullopt);
    cell->setBackgroundColor(UIColor::clearColor());
    if (auto label = cell->textLabel()) {
        label->setFont(AppearanceManager::helveticaNeueLightFontOfSize(15));
        label->setTextColor(UIColor::whiteColor());
        // A row outside 0 to 2 keeps a blank label instead of indexing past kRowTitles.
        if (indexPath.row >= 0 && indexPath.row < 3) label->setText(std::string(kRowTitles[indexPath.row]));
    }
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    cell->setTintColor(UIColor::colorWithHexString("6d6d6d"));
    return cell;
}

void SharePopoverContentVC::tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
    // Passes the raw row with no range check and discards the returned bool; with no live delegate
    // the tap does nothing.
    if (auto d = delegate()) d->didSelectedSharingBy(indexPath.row);
}

bool SharePopoverContentVC::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "contentTableView") {
        _contentTableView = std::dynamic_pointer_cast<UITableView>(object);
        return true;
    }
    return UIViewController::setOutlet(name, object);
}

void SharePopoverContentVC::registerNib() {
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        UINib::registerNib("SharePopoverContentVC", [](const std::shared_ptr<UIResponder>& owner) {
            auto root = std::make_shared<UIView>(CGRectMake(0, 0, 140, 120));
            root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
            root->setBackgroundColor(UIColor::clearColor());
            // Three 31-point rows make 93 points; set 13 points down, the table leaves 14 below it
            // in the 120-point root, and scrolling is off because every row fits.
            auto table = std::make_shared<UITableView>(CGRectMake(0, 13, 140, 93), UITableViewStylePlain);
            table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
            table->setBackgroundColor(UIColor::clearColor());
            table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
            table->setScrollEnabled(false);
            root->addSubview(table);
            // An owner of any other class leaves the table with no data source or delegate.
            if (auto content = std::dynamic_pointer_cast<SharePopoverContentVC>(owner)) {
                table->setDataSource(std::weak_ptr<UITableViewDataSource>(content));
                table->setDelegate(std::weak_ptr<UITableViewDelegate>(content));
            }
            UINib::Contents contents;
            contents.topLevelObjects = {root};
            contents.outlets = {{"view", root}, {"contentTableView", table}};
            return contents;
        });
    });
}
