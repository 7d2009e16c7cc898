/*
 * Lists the age ranges from the bundle's ages plist in a table and, once a row is chosen, pushes a
 * GenderListViewController that carries that entry. viewDidLoad loads the list and clears the
 * selection; the shared targeting-list helpers draw the rows.
 */
#include "Controllers/Common/AdvTargetingControllers/AgesListViewController.h"

#include "Controllers/Common/AdvTargetingControllers/GenderListViewController.h"
#include "Controllers/Common/AdvTargetingControllers/TargetingListSupport.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSRunLoop.h"
#include "Managers/DataManager+Downloads.h"
#include "UIKit/UINavigationController.h"

namespace {
// Accepts only whole numbers: 18 and 24 pass, while 18.5, "18" or a missing key fail.
bool isWholeAgeBound(const nlohmann::json& entry, const char* key) {
    auto it = entry.find(key);
    return it != entry.end() && (it->is_number_integer() || it->is_number_unsigned());
}
}  // namespace

AgesListViewController::AgesListViewController() : UIViewControllerExtended(std::string("AgesListViewController")) {
    detail::registerTargetingListNib("AgesListViewController");
}

// Keeps only dictionaries with a string ageTitle and whole minAge and maxAge; a missing file or a
// non-array file gives an empty list.
nlohmann::json AgesListViewController::loadAgesList() {
    auto list = nlohmann::json::array();
    auto path = NSBundle::mainBundle().pathForResource("ages", "plist");
    if (!path) return list;
    auto plist = NSPropertyListSerialization::propertyListWithContentsOfFile(*path);
    if (!plist || !plist->is_array()) return list;
    for (const auto& entry : *plist) {
        if (!entry.is_object()) continue;
        auto title = entry.find("ageTitle");
        if (title == entry.end() || !title->is_string()) continue;
        if (!isWholeAgeBound(entry, "minAge") || !isWholeAgeBound(entry, "maxAge")) continue;
        list.push_back(entry);
    }
    return list;
}

void AgesListViewController::viewDidLoad() {
    UIViewControllerExtended::viewDidLoad();
    setTitle(uppercaseText("Select Age"));
    _agesList = loadAgesList();
    // -1 matches no row, so no cell starts selected.
    _selectedAgeIndex = -1;
}

long AgesListViewController::tableViewNumberOfRowsInSection(UITableView&, long) {
    return static_cast<long>(_agesList.size());
}

std::shared_ptr<UITableViewCell> AgesListViewController::tableViewCellForRowAtIndexPath(UITableView&,
                                                                                        const NSIndexPath& indexPath) {
    const auto row = static_cast<std::size_t>(indexPath.row);
    // A row out of range shows an empty title rather than failing.
    std::string title = row < _agesList.size() ? _agesList[row].value("ageTitle", std::string()) : std::string();
    return detail::targetingListCell(title, indexPath.row == _selectedAgeIndex);
}

void AgesListViewController::tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
    const auto row = static_cast<std::size_t>(indexPath.row);
    // A negative row wraps to a huge size_t, so it is rejected here as well.
    if (row >= _agesList.size()) return;
    _selectedAgeIndex = indexPath.row;
    // Reloads so the chosen row shows as selected before the push.
    if (auto table = tableView()) table->reloadData();
    auto weak = weakSelf<AgesListViewController>();
    // Copied so the pushed screen gets this entry even if the list changes before the delay ends.
    auto entry = _agesList[row];
    // Pushes after kPushDelay. If the screen is gone or no longer has a navigation controller by
    // then, nothing is pushed.
    NSRunLoop::mainRunLoop().scheduleAfter(kPushDelay, [weak, entry] {
        auto self = weak.lock();
        if (!self) return;
        auto nav = self->navigationController();
        if (!nav) return;
        auto gender = std::make_shared<GenderListViewController>();
        gender->setAgeInfo(entry);
        nav->pushViewController(gender, true);
    });
}

bool AgesListViewController::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "tableView") {
        _tableView = std::dynamic_pointer_cast<UITableView>(object);
        return true;
    }
    return UIViewControllerExtended::setOutlet(name, object);
}
