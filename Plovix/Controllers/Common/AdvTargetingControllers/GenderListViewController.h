/*
 * Holds the state of the gender step. The caller sets the age info before the user answers. The
 * chosen row starts at -1 until a tap, and Done reads both values. The table and the Done button
 * are held weakly, so the accessors return null once those views are gone.
 */
#pragma once
// The second targeting question: "Male" or "Female", then "Done".
#include <memory>

#include <nlohmann/json.hpp>

#include "Controllers/Parent/UIViewControllerExtended.h"
#include "UIKit/UIButton.h"
#include "UIKit/UITableView.h"

class GenderListViewController : public UIViewControllerExtended,
                                 public UITableViewDataSource,
                                 public UITableViewDelegate {
public:
    GenderListViewController();

    void viewDidLoad() override;
    void backButtonClicked();
    void doneButtonClicked();
    long tableViewNumberOfRowsInSection(UITableView&, long section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) override;

    const nlohmann::json& ageInfo() const { return _ageInfo; }
    void setAgeInfo(nlohmann::json info) { _ageInfo = std::move(info); }
    std::shared_ptr<UITableView> tableView() const { return _tableView.lock(); }
    long selectedGender() const { return _selectedGender; }
    // The "Done" button once a row is chosen.
    std::shared_ptr<UIButton> doneButton() const { return _doneButton.lock(); }

    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

private:
    // Whatever setAgeInfo was given, passed unchanged to the manager on Done; it stays empty if
    // never set.
    nlohmann::json _ageInfo;
    std::weak_ptr<UITableView> _tableView;
    std::weak_ptr<UIButton> _doneButton;
    // 0 or 1 once a row is tapped; -1 blocks Done.
    long _selectedGender = -1;
};
