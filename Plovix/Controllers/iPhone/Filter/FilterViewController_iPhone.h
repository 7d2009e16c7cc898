#pragma once
// The iPhone sort and filter screen of a list: the sort orders of the list's
// type (a tap stores one at once) and, for types with filters, the year and
// genre rows, each opening the list of its values. Every stored change is
// reported through the result block.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Controllers/Parent/UIViewControllerExtended.h"
#include "Models/ArtworkType.h"
#include "UIKit/UINib.h"
#include "UIKit/UITableView.h"

class FilterViewController_iPhone : public UIViewControllerExtended,
                                    public UITableViewDataSource,
                                    public UITableViewDelegate {
public:
    static constexpr CGFloat kHeaderHeight = 50;
    static constexpr CGFloat kFooterHeight = 10;

    FilterViewController_iPhone();
    static void registerNib();

    ArtworkType artworkType() const { return _artworkType; }
    void setArtworkType(ArtworkType type) { _artworkType = type; }
    const std::function<void()>& resultBlock() const { return _resultBlock; }
    void setResultBlock(std::function<void()> block) { _resultBlock = std::move(block); }
    std::shared_ptr<UITableView> tableView() const { return _tableView.lock(); }
    const std::vector<std::string>& sortings() const { return _sortings; }
    const std::vector<std::string>& filters() const { return _filters; }
    const std::string& selectedSorting() const { return _selectedSorting; }

    void viewDidLoad() override;
    void setupAppearance() override;

    // UITableViewDataSource / UITableViewDelegate
    long numberOfSectionsInTableView(UITableView&) override;
    long tableViewNumberOfRowsInSection(UITableView&, long section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    std::optional<CGFloat> tableViewHeightForHeaderInSection(UITableView&, long section) override;
    std::optional<CGFloat> tableViewHeightForFooterInSection(UITableView&, long section) override;
    std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, long section) override;
    std::shared_ptr<UIView> tableViewViewForFooterInSection(UITableView&, long section) override;
    void tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath&) override;

    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

private:
    void sortTapped(long row);
    void filterTapped(long row);
    // The year row of the movies screen; every other filter row is the genre.
    bool isYearRow(long row) const;

    ArtworkType _artworkType = ArtworkTypeMovie;
    std::function<void()> _resultBlock;
    std::weak_ptr<UITableView> _tableView;
    std::vector<std::string> _sortings, _filters;
    std::string _selectedSorting;
};

namespace detail {
// The nib of the iPhone choice screens: a dark table under the navigation bar
// whose data source and delegate are the owner.
UINib::Contents choiceTableNib(const std::shared_ptr<UIResponder>& owner);
// The look that every choice row shares: white text of the given size on
// "282828", no highlight, the checkmark in dark yellow.
void styleChoiceCell(UITableViewCell& cell);
}  // namespace detail
