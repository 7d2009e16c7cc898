/*
 * Holds what the value list needs to draw and report: the filter type, the values, the one that
 * gets the checkmark, the block that receives (filter type, chosen value), and a weak handle to
 * its table. FilterViewController_iPhone fills all four setters when it opens a list, and sets the
 * result block just after pushing the list.
 */
#pragma once
// The iPhone list of a filter's values ("All" first): the current value has
// the checkmark; a tap moves it, reports the value and closes the list 0.3
// seconds later.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Controllers/Parent/UIViewControllerExtended.h"
#include "UIKit/UITableView.h"

class FilterListViewController_iPhone : public UIViewControllerExtended,
                                        public UITableViewDataSource,
                                        public UITableViewDelegate {
public:
    static constexpr double kPopDelay = 0.3;
    using ResultBlock = std::function<void(const std::string& filterType, const std::string& value)>;

    FilterListViewController_iPhone();
    static void registerNib();

    const std::string& filterType() const { return _filterType; }
    void setFilterType(std::string type) { _filterType = std::move(type); }
    const std::vector<std::string>& dataSource() const { return _dataSource; }
    // The setters take their argument by value and move it in, so a temporary, such as a list
    // returned by FilterManager, is moved rather than copied again.
    void setDataSource(std::vector<std::string> values) { _dataSource = std::move(values); }
    const std::string& selection() const { return _selection; }
    void setSelection(std::string value) { _selection = std::move(value); }
    const ResultBlock& resultBlock() const { return _resultBlock; }
    void setResultBlock(ResultBlock block) { _resultBlock = std::move(block); }
    std::shared_ptr<UITableView> tableView() const { return _tableView.lock(); }

    void viewDidLoad() override;

    // UITableViewDataSource / UITableViewDelegate
    long tableViewNumberOfRowsInSection(UITableView&, long section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath&) override;

    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

private:
    std::string _filterType;
    std::vector<std::string> _dataSource;
    std::string _selection;
    ResultBlock _resultBlock;
    // Weak, so the controller does not keep its table alive; tableView() returns null once the
    // table is gone.
    std::weak_ptr<UITableView> _tableView;
};
