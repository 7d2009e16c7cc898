/*
 * Shows the choices for one filter as a table, with the row equal to the current selection marked
 * by a checkmark. Loading scrolls that row to the middle. A tap stores the new choice and passes
 * it, with the filter type, to the result block. The screen then closes itself after kPopDelay if
 * it is still on top. Its view tree comes from detail::choiceTableNib.
 */
#include "Controllers/iPhone/Filter/FilterListViewController_iPhone.h"

#include <algorithm>

#include "Controllers/iPhone/Filter/FilterViewController_iPhone.h"
#include "Foundation/Dispatch.h"
#include "Managers/DataManager+Downloads.h"
#include "UIKit/UINavigationController.h"

namespace {
constexpr const char* kValueCellIdentifier = "filterListReusableIdentifier";
}

FilterListViewController_iPhone::FilterListViewController_iPhone()
    : UIViewControllerExtended(std::string("FilterListViewController_iPhone")) {
    registerNib();
}

void FilterListViewController_iPhone::registerNib() {
    static dispatch_once_t once;
    // The first call registers the loader; every later call does nothing.
    dispatch_once(&once, [] { UINib::registerNib("FilterListViewController_iPhone", detail::choiceTableNib); });
}

void FilterListViewController_iPhone::viewDidLoad() {
    UIViewControllerExtended::viewDidLoad();
    // With duplicate strings, the first equal row is used. No match, or an empty list, leaves the
    // table at the top.
    auto it = std::find(_dataSource.begin(), _dataSource.end(), _selection);
    auto table = tableView();
    if (it == _dataSource.end() || !table) return;
    // Reloads first, so the target row exists before the scroll.
    table->reloadData();
    table->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(it - _dataSource.begin(), 0),
                                  UITableViewScrollPositionMiddle, true);
}

long FilterListViewController_iPhone::tableViewNumberOfRowsInSection(UITableView&, long) {
    return static_cast<long>(_dataSource.size());
}

std::shared_ptr<UITableViewCell> FilterListViewController_iPhone::tableViewCellForRowAtIndexPath(
    UITableView& table, const NSIndexPath& indexPath) {
    auto cell = table.dequeueReusableCellWithIdentifier(kValueCellIdentifier);
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, kValueCellIdentifier);
    detail::styleChoiceCell(*cell);
    const auto row = static_cast<std::size_t>(indexPath.row);
    // A row past the end of the list shows an empty title instead of reading outside the list.
    const auto& value = row < _dataSource.size() ? _dataSource[row] : std::string();
    cell->textLabel()->setText(uppercaseText(value));
    // Every row equal to the selection gets a checkmark, so duplicate strings are all checked.
    cell->setAccessoryType(value == _selection ? UITableViewCellAccessoryCheckmark : UITableViewCellAccessoryNone);
    return cell;
}

void FilterListViewController_iPhone::tableViewDidSelectRowAtIndexPath(UITableView& table,
                                                                       const NSIndexPath& indexPath) {
    const auto row = static_cast<std::size_t>(indexPath.row);
    // A tap past the end of the list is ignored.
    if (row >= _dataSource.size()) return;
    _selection = _dataSource[row];
    // The reload moves the checkmark to the new row.
    table.reloadData();
    if (_resultBlock) _resultBlock(_filterType, _selection);
    std::weak_ptr<FilterListViewController_iPhone> weak =
        std::static_pointer_cast<FilterListViewController_iPhone>(sharedController());
    // The close waits kPopDelay seconds, converted to nanoseconds. The block holds the screen
    // weakly, so a screen that is already freed is left alone.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<std::int64_t>(kPopDelay * NSEC_PER_SEC)),
                   dispatch_get_main_queue(), [weak] {
                       auto self = weak.lock();
                       auto navigation = self ? self->navigationController() : nullptr;
                       // Gone back already: nothing to close.
                       if (navigation && navigation->topViewController() == self)
                           navigation->popViewControllerAnimated(true);
                   });
}

bool FilterListViewController_iPhone::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    // Only the table is kept here; every other name goes to the base class.
    if (name == "tableView") {
        _tableView = std::dynamic_pointer_cast<UITableView>(object);
        return true;
    }
    return UIViewControllerExtended::setOutlet(name, object);
}
