/*
 * Runs the gender step of the targeting flow. The nib registered in the constructor builds a table
 * whose data source and delegate are this controller, and the table shows two titled rows. A tap
 * records the row index and installs a Done bar button. Done hands AdvTargetingManager the age
 * info given through setAgeInfo together with that index. The back item pops the navigation stack.
 * Both bar-item callbacks capture the controller weakly, so a closed screen ignores late taps.
 */
#include "Controllers/Common/AdvTargetingControllers/GenderListViewController.h"

#include "Categories/UIViewController+NavigationItems.h"
#include "Controllers/Common/AdvTargetingControllers/TargetingListSupport.h"
#include "Managers/AdvTargetingManager.h"
#include "Managers/AppearanceManager.h"
#include "Managers/DataManager+Downloads.h"
#include "UIKit/UINavigationController.h"

namespace {
// Indexed by row: row 0 is "Male" and row 1 is "Female", and that same index is what Done saves as
// the gender.
constexpr const char* kGenderTitles[] = {"Male", "Female"};
// The x origin given to each row's checkmark image, replacing the one from the cell's nib.
constexpr double kGenderCheckmarkLeft = 230;
}  // namespace

GenderListViewController::GenderListViewController()
    : UIViewControllerExtended(std::string("GenderListViewController")) {
    // The nib is built only on the first construction; later screens find it already registered.
    detail::registerTargetingListNib("GenderListViewController");
}

void GenderListViewController::viewDidLoad() {
    UIViewControllerExtended::viewDidLoad();
    setTitle(uppercaseText("Select Gender"));
    auto weak = weakSelf<GenderListViewController>();
    setLeftNavigationItemWithImage(*this, UIImage::imageNamed("backButton"), [weak](UIBarButtonItem&) {
        if (auto self = weak.lock()) self->backButtonClicked();
    });
    // Reset on each load, so a loaded view starts with no row chosen and Done does nothing.
    _selectedGender = -1;
}

void GenderListViewController::backButtonClicked() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void GenderListViewController::doneButtonClicked() {
    // -1 means no row has been tapped yet, so an early Done saves nothing.
    if (_selectedGender < 0) return;
    AdvTargetingManager::shared()->saveTargetAgeInfo(_ageInfo, _selectedGender);
}

long GenderListViewController::tableViewNumberOfRowsInSection(UITableView&, long) { return 2; }

std::shared_ptr<UITableViewCell> GenderListViewController::tableViewCellForRowAtIndexPath(
    UITableView&, const NSIndexPath& indexPath) {
    // Guards the two-entry title array: any other row gets an empty title instead of an index past
    // its end.
    const bool known = indexPath.row == 0 || indexPath.row == 1;
    return detail::targetingListCell(known ? uppercaseText(kGenderTitles[indexPath.row]) : std::string(),
                                     indexPath.row == _selectedGender, kGenderCheckmarkLeft);
}

void GenderListViewController::tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
    // Rows other than 0 and 1 leave the choice unchanged.
    if (indexPath.row != 0 && indexPath.row != 1) return;
    _selectedGender = indexPath.row;
    // Reloading redraws every row, so the checkmark moves from the old choice to the new one.
    if (auto table = tableView()) table->reloadData();
    // A new Done button is built on every tap and set as the right item again. The controller
    // keeps it only weakly, through _doneButton.
    auto done = UIButton::buttonWithType(UIButtonTypeCustom);
    done->setFrame(CGRectMake(0, 0, 60, 44));
    done->setTitle(std::string("Done"), UIControlStateNormal);
    done->setTitleColor(UIColor::colorWithHexString("EFC000"), UIControlStateNormal);
    done->setBackgroundColor(UIColor::clearColor());
    if (auto label = done->titleLabel()) label->setFont(AppearanceManager::helveticaNeueLightFontOfSize(16));
    auto weak = weakSelf<GenderListViewController>();
    done->addTarget(
        done.get(),
        [weak](UIControl&) {
            if (auto self = weak.lock()) self->doneButtonClicked();
        },
        UIControlEventTouchUpInside);
    _doneButton = done;
    setRightNavigationItemWithView(*this, done);
}

// Nib loading hands over outlets by name. "tableView" is kept weakly, and every other name goes to
// the base class.
bool GenderListViewController::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "tableView") {
        _tableView = std::dynamic_pointer_cast<UITableView>(object);
        return true;
    }
    return UIViewControllerExtended::setOutlet(name, object);
}
