#pragma once
// The first targeting question: the age ranges of the bundle's "ages" list.
#include <memory>

#include <nlohmann/json.hpp>

#include "Controllers/Parent/UIViewControllerExtended.h"
#include "UIKit/UITableView.h"

class AgesListViewController : public UIViewControllerExtended,
                               public UITableViewDataSource,
                               public UITableViewDelegate {
public:
    static constexpr double kPushDelay = 0.2;

    AgesListViewController();

    // The bundle's age ranges that can be answered: entries with a title and
    // whole "minAge" and "maxAge"; empty when the list is missing or unreadable.
    static nlohmann::json loadAgesList();

    void viewDidLoad() override;
    long tableViewNumberOfRowsInSection(UITableView&, long section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) override;

    std::shared_ptr<UITableView> tableView() const { return _tableView.lock(); }
    const nlohmann::json& agesList() const { return _agesList; }
    long selectedAgeIndex() const { return _selectedAgeIndex; }

    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

private:
    std::weak_ptr<UITableView> _tableView;
    nlohmann::json _agesList = nlohmann::json::array();
    long _selectedAgeIndex = -1;
};
