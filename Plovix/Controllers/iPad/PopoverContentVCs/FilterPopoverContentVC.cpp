/*
 * Implements the list behind the iPad filter popovers. A nib built in code holds a clear table
 * whose data source and delegate are its owner. On load the controller scrolls to the current
 * value. It draws rows from its data set, and a tap moves the selection, redraws the rows and
 * hands the value to reportSelection, which subclasses route to their delegates.
 */
#include "Controllers/iPad/PopoverContentVCs/FilterPopoverContentVC.h"

#include <algorithm>

#include "Managers/AppearanceManager.h"
#include "Managers/DataManager+Downloads.h"
#include "UIKit/UINib.h"

FilterPopoverContentVC::FilterPopoverContentVC(const std::string& nibName, CGSize size, bool flashesWhenPresented,
                                               std::vector<std::string> data, std::string currentSelection)
    : UIViewController(nibName),
      _size(size),
      _flashesWhenPresented(flashesWhenPresented),
      _dataSet(std::move(data)),
      _currentSelection(std::move(currentSelection)) {}

void FilterPopoverContentVC::registerPopoverNib(const std::string& name, CGSize size) {
    // The builder captures the size by value and runs on each load; an owner lacking either
    // protocol makes that cast empty, so the table gets no data source or delegate.
    UINib::registerNib(name, [size](const std::shared_ptr<UIResponder>& owner) {
        auto root = std::make_shared<UIView>(CGRectMake(0, 0, size.width, size.height));
        root->setBackgroundColor(UIColor::clearColor());
        auto table = std::make_shared<UITableView>(root->bounds(), UITableViewStylePlain);
        table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        table->setBackgroundColor(UIColor::clearColor());
        table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
        table->setDataSource(std::dynamic_pointer_cast<UITableViewDataSource>(owner));
        table->setDelegate(std::dynamic_pointer_cast<UITableViewDelegate>(owner));
        root->addSubview(table);
        UINib::Contents contents;
        contents.topLevelObjects = {root};
        // These names must match setOutlet: "view" goes to the base class and "contentTableView"
        // to this one.
        contents.outlets = {{"view", root}, {"contentTableView", table}};
        return contents;
    });
}

void FilterPopoverContentVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    setPreferredContentSize(_size);
    // A current value that is not in the data set leaves the table at its top.
    auto it = std::find(_dataSet.begin(), _dataSet.end(), _currentSelection);
    auto table = contentTableView();
    if (it == _dataSet.end() || !table) return;
    // The row is the value's position: with {"All", "Drama", "Comedy"} and "Comedy" current, row 2
    // is scrolled to the middle without animation.
    table->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(it - _dataSet.begin(), 0),
                                  UITableViewScrollPositionMiddle, false);
}

void FilterPopoverContentVC::didPresented() {
    // Only lists built with flashesWhenPresented flash their indicators once shown.
    if (!_flashesWhenPresented) return;
    if (auto table = contentTableView()) table->flashScrollIndicators();
}

unsigned FilterPopoverContentVC::supportedInterfaceOrientations() const { return UIInterfaceOrientationMaskAll; }

std::optional<CGFloat> FilterPopoverContentVC::tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath&) {
    return kRowHeight;
}

long FilterPopoverContentVC::tableViewNumberOfRowsInSection(UITableView&, long) {
    return static_cast<long>(_dataSet.size());
}

std::shared_ptr<UITableViewCell> FilterPopoverContentVC::tableViewCellForRowAtIndexPath(UITableView&,
                                                                                        const NSIndexPath& indexPath) {
    // A new cell for every row: the lists are short.
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault);
    cell->setBackgroundColor(UIColor::clearColor());
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    cell->setTintColor(UIColor::colorWithHexString("6d6d6d"));
    const auto row = static_cast<std::size_t>(indexPath.row);
    // An out-of-range row gets an empty title instead of reading past the vector.
    const auto& value = row < _dataSet.size() ? _dataSet[row] : std::string();
    auto label = cell->textLabel();
    label->setFont(AppearanceManager::helveticaNeueLightFontOfSize(15));
    label->setTextColor(UIColor::whiteColor());
    label->setText(uppercaseText(value));
    // Compares raw values, not the upper-cased text, so duplicate entries would all be checked.
    cell->setAccessoryType(value == _currentSelection ? UITableViewCellAccessoryCheckmark
                                                      : UITableViewCellAccessoryNone);
    return cell;
}

void FilterPopoverContentVC::tableViewDidSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    const auto row = static_cast<std::size_t>(indexPath.row);
    // Taps on rows past the data set are ignored.
    if (row >= _dataSet.size()) return;
    _currentSelection = _dataSet[row];
    // Reloading redraws every row, so the old checkmark goes and the new one shows before the
    // value is reported; the popover stays open.
    table.reloadData();
    reportSelection(_currentSelection);
}

bool FilterPopoverContentVC::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "contentTableView") {
        // A non-table object leaves the weak pointer empty, yet the name still counts as handled.
        _contentTableView = std::dynamic_pointer_cast<UITableView>(object);
        return true;
    }
    return UIViewController::setOutlet(name, object);
}
