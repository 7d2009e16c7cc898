#pragma once
// A table: sections of rows from its data source, heights and header views
// from its delegate (as UIKit names their methods), cell reuse by
// identifier, the visible cells of the current scroll position (laid out in
// layoutSubviews), selection, batch updates of inserted, deleted, reloaded
// and moved rows and of inserted, deleted and reloaded sections that keep
// the cells of unchanged rows, and editing. An update whose counts do not
// add up is logged and handled as reloadData.
// Row positions are kept as running sums, so a layout pass or a scroll step
// costs what is on screen, not what is in the table.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/NSIndexPath.h"
#include "RowUpdates.h"
#include "UIScrollView.h"
#include "UITableViewCell.h"

class UITableView;

class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    virtual long tableViewNumberOfRowsInSection(UITableView&, long section) = 0;
    virtual std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath&) = 0;
    virtual long numberOfSectionsInTableView(UITableView&) { return 1; }
    virtual std::optional<std::string> tableViewTitleForHeaderInSection(UITableView&, long) { return std::nullopt; }
    virtual std::optional<std::string> tableViewTitleForFooterInSection(UITableView&, long) { return std::nullopt; }
    virtual bool tableViewCanEditRowAtIndexPath(UITableView&, const NSIndexPath&) { return true; }
    virtual void tableViewCommitEditingStyleForRowAtIndexPath(UITableView&, UITableViewCellEditingStyle,
                                                              const NSIndexPath&) {}
};

// Optional methods answer nothing (or nullptr) when not implemented.
class UITableViewDelegate : public UIScrollViewDelegate {
public:
    virtual std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath&) {
        return std::nullopt;
    }
    virtual std::optional<CGFloat> tableViewHeightForHeaderInSection(UITableView&, long) { return std::nullopt; }
    virtual std::optional<CGFloat> tableViewHeightForFooterInSection(UITableView&, long) { return std::nullopt; }
    virtual std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, long) { return nullptr; }
    virtual std::shared_ptr<UIView> tableViewViewForFooterInSection(UITableView&, long) { return nullptr; }
    // Answer the row to select, or nothing to refuse; the default keeps the row.
    virtual std::optional<NSIndexPath> tableViewWillSelectRowAtIndexPath(UITableView&, const NSIndexPath& ip) {
        return ip;
    }
    virtual void tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath&) {}
    virtual void tableViewDidDeselectRowAtIndexPath(UITableView&, const NSIndexPath&) {}
    virtual bool tableViewShouldHighlightRowAtIndexPath(UITableView&, const NSIndexPath&) { return true; }
    virtual void tableViewWillDisplayCellForRowAtIndexPath(UITableView&, UITableViewCell&, const NSIndexPath&) {}
    virtual void tableViewDidEndDisplayingCellForRowAtIndexPath(UITableView&, UITableViewCell&, const NSIndexPath&) {}
    virtual std::optional<UITableViewCellEditingStyle> tableViewEditingStyleForRowAtIndexPath(UITableView&,
                                                                                              const NSIndexPath&) {
        return std::nullopt;
    }
};

enum UITableViewStyle : int { UITableViewStylePlain = 0, UITableViewStyleGrouped = 1 };
enum UITableViewRowAnimation : int {
    UITableViewRowAnimationFade = 0,
    UITableViewRowAnimationRight = 1,
    UITableViewRowAnimationLeft = 2,
    UITableViewRowAnimationTop = 3,
    UITableViewRowAnimationBottom = 4,
    UITableViewRowAnimationNone = 5,
    UITableViewRowAnimationMiddle = 6,
    UITableViewRowAnimationAutomatic = 100,
};
enum UITableViewScrollPosition : int {
    UITableViewScrollPositionNone = 0,
    UITableViewScrollPositionTop = 1,
    UITableViewScrollPositionMiddle = 2,
    UITableViewScrollPositionBottom = 3,
};
enum UITableViewCellSeparatorStyle : int {
    UITableViewCellSeparatorStyleNone = 0,
    UITableViewCellSeparatorStyleSingleLine = 1
};

class UITableView : public UIScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<UITableViewCell>(const std::string& reuseIdentifier)>;

    explicit UITableView(CGRect frame = CGRectZero, UITableViewStyle style = UITableViewStylePlain);

    UITableViewStyle style() const { return _style; }
    std::shared_ptr<UITableViewDataSource> dataSource() const { return _dataSource.lock(); }
    void setDataSource(std::weak_ptr<UITableViewDataSource> d);
    std::shared_ptr<UITableViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<UITableViewDelegate> d);

    CGFloat rowHeight() const { return _rowHeight; }
    void setRowHeight(CGFloat h) { _rowHeight = h; }
    CGFloat sectionHeaderHeight() const { return _sectionHeaderHeight; }
    void setSectionHeaderHeight(CGFloat h) { _sectionHeaderHeight = h; }
    CGFloat sectionFooterHeight() const { return _sectionFooterHeight; }
    void setSectionFooterHeight(CGFloat h) { _sectionFooterHeight = h; }
    CGFloat estimatedRowHeight() const { return _estimatedRowHeight; }
    void setEstimatedRowHeight(CGFloat h) { _estimatedRowHeight = h; }
    const std::shared_ptr<UIView>& tableHeaderView() const { return _tableHeaderView; }
    void setTableHeaderView(std::shared_ptr<UIView> v);
    const std::shared_ptr<UIView>& tableFooterView() const { return _tableFooterView; }
    void setTableFooterView(std::shared_ptr<UIView> v);
    const std::shared_ptr<UIView>& backgroundView() const { return _backgroundView; }
    void setBackgroundView(std::shared_ptr<UIView> v);
    UITableViewCellSeparatorStyle separatorStyle() const { return _separatorStyle; }
    void setSeparatorStyle(UITableViewCellSeparatorStyle s) { _separatorStyle = s; }
    std::optional<UIColor> separatorColor() const { return _separatorColor; }
    void setSeparatorColor(std::optional<UIColor> c) { _separatorColor = c; }
    UIEdgeInsets separatorInset() const { return _separatorInset; }
    void setSeparatorInset(UIEdgeInsets i) { _separatorInset = i; }
    bool allowsSelection() const { return _allowsSelection; }
    void setAllowsSelection(bool a) { _allowsSelection = a; }
    bool allowsMultipleSelection() const { return _allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool a) { _allowsMultipleSelection = a; }
    bool allowsSelectionDuringEditing() const { return _allowsSelectionDuringEditing; }
    void setAllowsSelectionDuringEditing(bool a) { _allowsSelectionDuringEditing = a; }

    // ---- cells ----
    void registerClass(CellFactory factory, const std::string& reuseIdentifier);
    template <typename Cell>
    void registerClass(const std::string& reuseIdentifier) {
        registerClass([](const std::string& id) { return std::make_shared<Cell>(UITableViewCellStyleDefault, id); },
                      reuseIdentifier);
    }
    void registerNib(const std::string& nibName, const std::string& reuseIdentifier);
    // A cell from the reuse pool, else a new one of the registered class or
    // nib, else nothing.
    std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier);
    std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier,
                                                                       const NSIndexPath& indexPath);

    // ---- data ----
    void reloadData();
    long numberOfSections() const { return static_cast<long>(_sections.size()); }
    long numberOfRowsInSection(long section) const;
    // Changes between beginUpdates and endUpdates (or inside performBatchUpdates)
    // apply together at the end; outside, each applies at once.
    void beginUpdates();
    void endUpdates();
    // The completion runs on the main loop once the changes have animated.
    void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion = nullptr);
    void insertRowsAtIndexPaths(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation animation);
    void moveRowAtIndexPath(const NSIndexPath& indexPath, const NSIndexPath& newIndexPath);
    void insertSections(const std::vector<long>& sections, UITableViewRowAnimation animation);
    void deleteSections(const std::vector<long>& sections, UITableViewRowAnimation animation);
    void reloadSections(const std::vector<long>& sections, UITableViewRowAnimation animation);
    // The animation of the last batch of updates, for tests (-1 before any).
    int lastRowAnimation() const { return _lastAnimation; }

    // ---- geometry and visible cells ----
    CGRect rectForSection(long section) const;
    CGRect rectForHeaderInSection(long section) const;
    CGRect rectForFooterInSection(long section) const;
    CGRect rectForRowAtIndexPath(const NSIndexPath& ip) const;
    std::optional<NSIndexPath> indexPathForRowAtPoint(CGPoint p) const;
    std::optional<NSIndexPath> indexPathForCell(const UITableViewCell& cell) const;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(const NSIndexPath& ip) const;
    std::vector<std::shared_ptr<UITableViewCell>> visibleCells() const;
    std::vector<NSIndexPath> indexPathsForVisibleRows() const;
    std::shared_ptr<UIView> headerViewForSection(long section) const;
    void scrollToRowAtIndexPath(const NSIndexPath& ip, UITableViewScrollPosition position, bool animated);

    // ---- selection ----
    std::optional<NSIndexPath> indexPathForSelectedRow() const;
    std::vector<NSIndexPath> indexPathsForSelectedRows() const;
    void selectRowAtIndexPath(const std::optional<NSIndexPath>& ip, bool animated, UITableViewScrollPosition position);
    void deselectRowAtIndexPath(const NSIndexPath& ip, bool animated);
    // A person's tap on a row: asks and tells the delegate.
    void tapRowAtIndexPath(const NSIndexPath& ip);
    void cellWasTapped(UITableViewCell& cell);  // internal

    // ---- editing ----
    bool isEditing() const { return _editing; }
    void setEditing(bool editing, bool animated = false);
    // A person's swipe-and-delete (or insert) of a row.
    void commitEditingStyleByUser(UITableViewCellEditingStyle style, const NSIndexPath& ip);

    void layoutSubviews() override;

private:
    struct Section {
        long rows = 0;
        CGFloat header = 0, footer = 0;
        CGFloat top = 0;  // y of the header
        // y of each row's top, then of the last row's bottom: rows + 1 values.
        std::vector<CGFloat> rowTops;
        CGFloat bottom() const { return rowTops.back() + footer; }
    };
    void rebuildGeometry();
    void ensureGeometry();
    // The sections that meet the band [minY, maxY), as [first, last).
    std::pair<long, long> sectionsInBand(CGFloat minY, CGFloat maxY) const;
    void enqueue(const std::shared_ptr<UITableViewCell>& cell);
    void addRows(RowUpdate::Kind kind, const std::vector<NSIndexPath>& paths, UITableViewRowAnimation animation);
    void addSections(SectionUpdate::Kind kind, const std::vector<long>& sections, UITableViewRowAnimation animation);
    void applyUpdatesUnlessBatching();
    void applyUpdates();
    void removeAllVisible();

    UITableViewStyle _style;
    std::weak_ptr<UITableViewDataSource> _dataSource;
    std::weak_ptr<UITableViewDelegate> _delegate;
    CGFloat _rowHeight = 44, _sectionHeaderHeight = 22, _sectionFooterHeight = 22, _estimatedRowHeight = 0;
    std::shared_ptr<UIView> _tableHeaderView, _tableFooterView, _backgroundView;
    UITableViewCellSeparatorStyle _separatorStyle = UITableViewCellSeparatorStyleSingleLine;
    std::optional<UIColor> _separatorColor;
    UIEdgeInsets _separatorInset{0, 15, 0, 0};
    bool _allowsSelection = true, _allowsMultipleSelection = false, _allowsSelectionDuringEditing = false;
    bool _editing = false;

    std::vector<Section> _sections;
    bool _geometryValid = false;
    std::map<std::string, CellFactory> _factories;
    std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> _pool;
    std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> _visible;
    std::map<long, std::shared_ptr<UIView>> _headers, _footers;
    std::set<NSIndexPath> _selected;
    int _updateDepth = 0;
    ListUpdates _updates;
    int _lastAnimation = -1;
};
