/*
 * Lists an artwork's video groups in a popover table and reports the one picked. The constructor
 * copies the type, the groups and the active group from the artwork, so an open popover does not
 * see later changes. Cells are rebuilt from _groupNumbers and _currentGroupNumber; a tap updates
 * _currentGroupNumber, reloads the table and then calls the weakly held delegate.
 */
#include "Controllers/iPad/PopoverContentVCs/VideoGroupPopoverContentVC.h"

#include <algorithm>

#include "Controllers/Common/ArtworkDetails/ArtworkDetailsViewController.h"
#include "Controllers/iPad/PopoverContentVCs/FilterPopoverContentVC.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "Foundation/Dispatch.h"
#include "Managers/AppearanceManager.h"

VideoGroupPopoverContentVC::VideoGroupPopoverContentVC(const ArtworkEntity& artwork)
    : UIViewController(std::string("VideoGroupPopoverContentVC")),
      _artworkType(artworkTypeFrom(artwork.type())),
      _groupNumbers(ArtworkDetailsViewController::videoGroupNumbers(artwork)),
      _currentGroupNumber(artwork.activeGroupNumber()) {
    registerNib();
}

void VideoGroupPopoverContentVC::registerNib() {
    static dispatch_once_t once;
    // The nib is registered with the show size for every type; viewDidLoad then applies
    // contentSize(), so music popovers shrink to 105 points.
    dispatch_once(&once,
                  [] { FilterPopoverContentVC::registerPopoverNib("VideoGroupPopoverContentVC", kShowContentSize); });
}

CGSize VideoGroupPopoverContentVC::contentSize() const {
    return _artworkType == ArtworkTypeTVShow ? kShowContentSize : kMusicContentSize;
}

void VideoGroupPopoverContentVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    setPreferredContentSize(contentSize());
    if (auto v = view()) v->setSize(contentSize());
    auto table = contentTableView();
    // There is nothing to scroll to without the table outlet or when the artwork has no active
    // group.
    if (!table || !_currentGroupNumber) return;
    // A group no longer listed gets no initial scroll.
    auto it = std::find(_groupNumbers.begin(), _groupNumbers.end(), *_currentGroupNumber);
    if (it == _groupNumbers.end()) return;
    // The row is the group's position in the list: with groups {4, 3, 2, 1, 0} and group 1 active,
    // row 3 is centred without animation.
    table->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(it - _groupNumbers.begin(), 0),
                                  UITableViewScrollPositionMiddle, false);
}

void VideoGroupPopoverContentVC::didPresented() {
    if (auto table = contentTableView()) table->flashScrollIndicators();
}

long VideoGroupPopoverContentVC::tableViewNumberOfRowsInSection(UITableView&, long) {
    return static_cast<long>(_groupNumbers.size());
}

std::optional<CGFloat> VideoGroupPopoverContentVC::tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath&) {
    // At 31 points a row, the 175-point show popover fits about five and a half rows and the
    // 105-point one about three.
    return kRowHeight;
}

std::shared_ptr<UITableViewCell> VideoGroupPopoverContentVC::tableViewCellForRowAtIndexPath(
    UITableView&, const NSIndexPath& indexPath) {
    // A new cell for every row: the lists are short.
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, std::nullopt);
    cell->setBackgroundColor(UIColor::clearColor());
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    cell->setTintColor(UIColor::colorWithHexString("6d6d6d"));
    auto label = cell->textLabel();
    label->setFont(AppearanceManager::helveticaNeueLightFontOfSize(15));
    label->setTextColor(UIColor::whiteColor());
    const auto row = static_cast<std::size_t>(indexPath.row);
    // A row outside the list keeps the styled cell but leaves it blank.
    if (indexPath.row < 0 || row >= _groupNumbers.size()) return cell;
    label->setText(ArtworkDetailsViewController::videoGroupTitle(_artworkType, _groupNumbers[row]));
    // An empty _currentGroupNumber never equals a group, so no row is checked.
    cell->setAccessoryType(_currentGroupNumber == _groupNumbers[row] ? UITableViewCellAccessoryCheckmark
                                                                     : UITableViewCellAccessoryNone);
    return cell;
}

void VideoGroupPopoverContentVC::tableViewDidSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (indexPath.row < 0 || row >= _groupNumbers.size()) return;
    // The new group is stored before the reload so the rebuilt cells move the checkmark; the
    // delegate's true-or-false answer is ignored.
    _currentGroupNumber = _groupNumbers[row];
    table.reloadData();
    if (auto d = delegate()) d->didSelectVideoGroupNumber(*_currentGroupNumber);
}

bool VideoGroupPopoverContentVC::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "contentTableView") {
        _contentTableView = std::dynamic_pointer_cast<UITableView>(object);
        return true;
    }
    return UIViewController::setOutlet(name, object);
}
