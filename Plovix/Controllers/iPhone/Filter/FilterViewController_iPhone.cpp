/*
 * Builds the iPhone sort and filter screen from a nib made in code and drives its table.
 * viewDidLoad reads from FilterManager the sort orders, the filter names and the current sort for
 * _artworkType. Section 0 lists the orders with a checkmark on the stored one. Section 1 exists
 * only when there are filters, and lists year or genre rows with their current values. A sort tap
 * stores the order and reloads; a filter tap pushes a FilterListViewController_iPhone whose result
 * block stores the picked value. Both paths end by calling this screen's own result block.
 */
#include "Controllers/iPhone/Filter/FilterViewController_iPhone.h"

#include "Foundation/Dispatch.h"

#include <algorithm>

#include "Controllers/iPhone/Filter/FilterListViewController_iPhone.h"
#include "Managers/AppearanceManager.h"
#include "Managers/DataManager+Downloads.h"
#include "Managers/FilterManager.h"
#include "UIKit/UINavigationController.h"
#include "Views/UIFilterCell_iPhone.h"

namespace {
// Reuse identifier for the plain sort rows; filter rows use UIFilterCell_iPhone's own identifier.
constexpr const char* kSortCellIdentifier = "filterReusableIdentifier";
UIColor lineColor() { return UIColor::colorWithHexString("5b4f1e"); }
}  // namespace

// Lays out a 320x568 root with the table starting at y 64 and 504 points tall (568 - 64), both
// stretching with the screen. Each dynamic_pointer_cast yields null when the owner does not
// implement that protocol.
UINib::Contents detail::choiceTableNib(const std::shared_ptr<UIResponder>& owner) {
    const CGFloat width = 320, height = 568, bar = 64;
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, width, height));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto table = std::make_shared<UITableView>(CGRectMake(0, bar, width, height - bar), UITableViewStylePlain);
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    table->setBackgroundColor(UIColor::clearColor());
    table->setSeparatorColor(UIColor::colorWithHexString("1D1D1D"));
    table->setSeparatorInset(UIEdgeInsetsZero);
    root->addSubview(table);
    table->setDataSource(std::dynamic_pointer_cast<UITableViewDataSource>(owner));
    table->setDelegate(std::dynamic_pointer_cast<UITableViewDelegate>(owner));
    UINib::Contents contents;
    contents.topLevelObjects = {root};
    // "view" is passed to the base class, because this screen's setOutlet catches only
    // "tableView".
    contents.outlets = {{"view", root}, {"tableView", table}};
    return contents;
}

void detail::styleChoiceCell(UITableViewCell& cell) {
    cell.setBackgroundColor(UIColor::colorWithHexString("282828"));
    cell.setSelectionStyle(UITableViewCellSelectionStyleNone);
    cell.setTintColor(AppearanceManager::appDarkYellowColor());
    if (auto label = cell.textLabel()) {
        label->setTextColor(UIColor::whiteColor());
        label->setFont(AppearanceManager::helveticaNeueLightFontOfSize(15));
    }
}

FilterViewController_iPhone::FilterViewController_iPhone()
    : UIViewControllerExtended(std::string("FilterViewController_iPhone")) {
    registerNib();
}

// dispatch_once makes both the cell nib and this screen's nib register once per process, however
// many screens the constructor builds.
void FilterViewController_iPhone::registerNib() {
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        UIFilterCell_iPhone::registerNib();
        UINib::registerNib("FilterViewController_iPhone", detail::choiceTableNib);
    });
}

// The three values are read only here; a sort tap later updates _selectedSorting itself rather
// than reading it back.
void FilterViewController_iPhone::viewDidLoad() {
    UIViewControllerExtended::viewDidLoad();
    auto filters = FilterManager::shared();
    _sortings = filters->sortingsForArtworkType(_artworkType);
    _filters = filters->filtersForArtworkType(_artworkType);
    _selectedSorting = filters->getSortingForArtworkType(_artworkType);
}

void FilterViewController_iPhone::setupAppearance() { setTitle(std::string("Filter")); }

// A type with no filters shows only the sort section.
long FilterViewController_iPhone::numberOfSectionsInTableView(UITableView&) { return _filters.empty() ? 1 : 2; }

long FilterViewController_iPhone::tableViewNumberOfRowsInSection(UITableView&, long section) {
    // Any section other than 0 counts as the filter section.
    return static_cast<long>(section == 0 ? _sortings.size() : _filters.size());
}

std::optional<CGFloat> FilterViewController_iPhone::tableViewHeightForHeaderInSection(UITableView&, long) {
    return kHeaderHeight;
}

std::optional<CGFloat> FilterViewController_iPhone::tableViewHeightForFooterInSection(UITableView&, long) {
    return kFooterHeight;
}

std::shared_ptr<UIView> FilterViewController_iPhone::tableViewViewForHeaderInSection(UITableView&, long section) {
    // The width is fixed at 320. The 38-point label sits at the bottom of the 50-point header
    // (starting at y 12), just above the 1-point line at y 49.
    auto header = std::make_shared<UIView>(CGRectMake(0, 0, 320, kHeaderHeight));
    header->setBackgroundColor(UIColor::clearColor());
    auto line = std::make_shared<UIView>(CGRectMake(0, kHeaderHeight - 1, 320, 1));
    line->setBackgroundColor(lineColor());
    header->addSubview(line);
    auto label = std::make_shared<UILabel>(CGRectMake(15, kHeaderHeight - 38, 300, 38));
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextColor(UIColor::whiteColor());
    label->setFont(AppearanceManager::helveticaNeueLightFontOfSize(13));
    label->setText(uppercaseText(section == 0 ? "Sort By" : "Filter"));
    header->addSubview(label);
    return header;
}

std::shared_ptr<UIView> FilterViewController_iPhone::tableViewViewForFooterInSection(UITableView&, long) {
    auto footer = std::make_shared<UIView>(CGRectMake(0, 0, 320, kFooterHeight));
    footer->setBackgroundColor(UIColor::clearColor());
    auto line = std::make_shared<UIView>(CGRectMake(0, 0, 320, 1));
    line->setBackgroundColor(lineColor());
    footer->addSubview(line);
    return footer;
}

bool FilterViewController_iPhone::isYearRow(long row) const { return _artworkType == ArtworkTypeMovie && row == 0; }

std::shared_ptr<UITableViewCell> FilterViewController_iPhone::tableViewCellForRowAtIndexPath(
    UITableView& table, const NSIndexPath& indexPath) {
    // Rows are bounds-checked after the cast; an out-of-range row gets an empty text instead of a
    // failed index.
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (indexPath.section == 0) {
        auto cell = table.dequeueReusableCellWithIdentifier(kSortCellIdentifier);
        // When the table has no sort row to reuse, one is built in code.
        if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, kSortCellIdentifier);
        detail::styleChoiceCell(*cell);
        const auto& sorting = row < _sortings.size() ? _sortings[row] : std::string();
        cell->textLabel()->setText(uppercaseText(sorting));
        // The checkmark is placed by string equality, so every row whose text equals
        // _selectedSorting is marked.
        cell->setAccessoryType(sorting == _selectedSorting ? UITableViewCellAccessoryCheckmark
                                                           : UITableViewCellAccessoryNone);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<UIFilterCell_iPhone>(
        table.dequeueReusableCellWithIdentifier(UIFilterCell_iPhone::reuseIdentifier()));
    if (!cell) cell = UIXibCell::cellFromNibNamed<UIFilterCell_iPhone>(UIFilterCell_iPhone::reuseIdentifier());
    // If neither reuse nor the nib gives a UIFilterCell_iPhone, a blank plain cell is returned so
    // the table never gets null.
    if (!cell) return std::make_shared<UITableViewCell>();
    cell->setBackgroundColor(UIColor::colorWithHexString("282828"));
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    if (cell->accessoryView()) cell->accessoryView()->setTintColor(AppearanceManager::appDarkYellowColor());
    auto filters = FilterManager::shared();
    if (auto title = cell->titleLabel()) {
        title->setTextColor(UIColor::whiteColor());
        title->setFont(AppearanceManager::helveticaNeueLightFontOfSize(15));
        title->setText(uppercaseText(row < _filters.size() ? _filters[row] : std::string()));
    }
    if (auto value = cell->filterLabel()) {
        value->setTextColor(AppearanceManager::appDarkYellowColor());
        // The value comes from the year filter only on the movie screen's first row; every other
        // filter row shows the genre filter.
        value->setText(uppercaseText(isYearRow(indexPath.row) ? filters->getYearFilterForArtworkType(_artworkType)
                                                              : filters->getGenreFilterForArtworkType(_artworkType)));
    }
    return cell;
}

void FilterViewController_iPhone::tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
    if (indexPath.section == 0)
        sortTapped(indexPath.row);
    else
        filterTapped(indexPath.row);
}

void FilterViewController_iPhone::sortTapped(long row) {
    // Out-of-range rows are ignored, so nothing is stored or reported.
    if (row < 0 || static_cast<std::size_t>(row) >= _sortings.size()) return;
    _selectedSorting = _sortings[static_cast<std::size_t>(row)];
    FilterManager::shared()->updateSorting(_selectedSorting, _artworkType);
    // The reload moves the checkmark to the new row before the owner's block runs.
    if (auto table = tableView()) table->reloadData();
    if (_resultBlock) _resultBlock();
}

void FilterViewController_iPhone::filterTapped(long row) {
    if (row < 0 || static_cast<std::size_t>(row) >= _filters.size()) return;
    const auto& kind = _filters[static_cast<std::size_t>(row)];
    auto filters = FilterManager::shared();
    // This is the same rule the cell uses. For movies, row 0 opens the years list and row 1 the
    // genres list; for any other type, every row opens genres.
    const bool year = isYearRow(row);
    auto list = std::make_shared<FilterListViewController_iPhone>();
    list->setTitle(kind);
    list->setDataSource(year ? filters->yearsList() : filters->genresList());
    list->setSelection(year ? filters->getYearFilterForArtworkType(_artworkType)
                            : filters->getGenreFilterForArtworkType(_artworkType));
    list->setFilterType(kind);
    if (auto navigation = navigationController()) navigation->pushViewController(list, true);
    // The pushed list owns the block, so the weak handle keeps it from holding this screen alive;
    // once the screen is gone the block does nothing.
    std::weak_ptr<FilterViewController_iPhone> weak =
        std::static_pointer_cast<FilterViewController_iPhone>(sharedController());
    list->setResultBlock([weak](const std::string& filterType, const std::string& value) {
        auto self = weak.lock();
        if (!self) return;
        auto manager = FilterManager::shared();
        // The branch depends on the reported filterType, which is the row's name, equalling
        // kArtworkFilterYear, not on isYearRow.
        if (filterType == kArtworkFilterYear)
            manager->updateYearFilter(value, self->_artworkType);
        else
            manager->updateGenreFilter(value, self->_artworkType);
        if (auto table = self->tableView()) table->reloadData();
        if (self->_resultBlock) self->_resultBlock();
    });
}

bool FilterViewController_iPhone::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "tableView") {
        // An object of the wrong type leaves a null weak pointer, yet the name still counts as
        // handled.
        _tableView = std::dynamic_pointer_cast<UITableView>(object);
        return true;
    }
    return UIViewControllerExtended::setOutlet(name, object);
}
