/*
 * Declares the data source and delegate interfaces the collection view calls, the optional
 * flow-layout answers, the scroll-position flags and the view itself. The view owns its layout,
 * which points back at it, and holds its data source and delegate weakly, so their owners must
 * keep them alive. Factories registered by identifier make new cells and supplementary views.
 * Views obtained through the dequeue methods carry that identifier and return to the pools when
 * they leave the visible set; views without one are released instead.
 */
#pragma once
// A collection view: items in sections from its data source, placed by its
// layout; cell and supplementary-view registration and reuse by identifier;
// the visible elements of the current bounds (laid out in layoutSubviews,
// ordered by z-index); selection; batch updates of inserted, deleted,
// reloaded and moved items and of inserted, deleted and reloaded sections
// that keep the cells of unchanged items. An update whose counts do not add
// up is logged and handled as reloadData. A change of the bounds' size
// always prepares the layout again.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "RowUpdates.h"
#include "UICollectionViewCell.h"
#include "UICollectionViewLayout.h"
#include "UIScrollView.h"

class UICollectionView;

// Only the item count and the cell are required; the defaults are one section and no supplementary
// views.
class UICollectionViewDataSource {
public:
    virtual ~UICollectionViewDataSource() = default;
    // A negative count is treated as zero.
    virtual long collectionViewNumberOfItemsInSection(UICollectionView&, long section) = 0;
    // A null cell is logged, and the item stays empty until the next layout pass.
    virtual std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView&,
                                                                                       const NSIndexPath&) = 0;
    virtual long numberOfSectionsInCollectionView(UICollectionView&) { return 1; }
    virtual std::shared_ptr<UICollectionReusableView> collectionViewViewForSupplementaryElementOfKindAtIndexPath(
        UICollectionView&, const std::string& /*kind*/, const NSIndexPath&) {
        // Null means no supplementary view is shown for that element.
        return nullptr;
    }
};

// Every default allows selection, deselection and highlighting and ignores the notifications.
// setDelegate also installs the same object as the scroll view's delegate.
class UICollectionViewDelegate : public UIScrollViewDelegate {
public:
    virtual bool collectionViewShouldSelectItemAtIndexPath(UICollectionView&, const NSIndexPath&) { return true; }
    virtual void collectionViewDidSelectItemAtIndexPath(UICollectionView&, const NSIndexPath&) {}
    virtual bool collectionViewShouldDeselectItemAtIndexPath(UICollectionView&, const NSIndexPath&) { return true; }
    virtual void collectionViewDidDeselectItemAtIndexPath(UICollectionView&, const NSIndexPath&) {}
    // Returning false makes a tap do nothing at all.
    virtual bool collectionViewShouldHighlightItemAtIndexPath(UICollectionView&, const NSIndexPath&) { return true; }
    // Sent only when a cell newly comes from the data source during a layout pass.
    virtual void collectionViewWillDisplayCellForItemAtIndexPath(UICollectionView&, UICollectionViewCell&,
                                                                 const NSIndexPath&) {}
    // Sent when a cell leaves the visible set: in a layout pass, in reloadData, or when applied
    // updates drop it.
    virtual void collectionViewDidEndDisplayingCellForItemAtIndexPath(UICollectionView&, UICollectionViewCell&,
                                                                      const NSIndexPath&) {}
};

class UICollectionViewFlowLayout;

// Optional per-item and per-section answers for the flow layout.
class UICollectionViewDelegateFlowLayout : public UICollectionViewDelegate {
public:
    // Each answer defaults to nullopt, meaning the delegate gives no value for that item or
    // section.
    virtual std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(UICollectionView&, UICollectionViewLayout&,
                                                                             const NSIndexPath&) {
        return std::nullopt;
    }
    virtual std::optional<UIEdgeInsets> collectionViewLayoutInsetForSectionAtIndex(UICollectionView&,
                                                                                   UICollectionViewLayout&, long) {
        return std::nullopt;
    }
    virtual std::optional<CGFloat> collectionViewLayoutMinimumLineSpacingForSectionAtIndex(UICollectionView&,
                                                                                           UICollectionViewLayout&,
                                                                                           long) {
        return std::nullopt;
    }
    virtual std::optional<CGFloat> collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(UICollectionView&,
                                                                                                UICollectionViewLayout&,
                                                                                                long) {
        return std::nullopt;
    }
    virtual std::optional<CGSize> collectionViewLayoutReferenceSizeForHeaderInSection(UICollectionView&,
                                                                                      UICollectionViewLayout&, long) {
        return std::nullopt;
    }
    virtual std::optional<CGSize> collectionViewLayoutReferenceSizeForFooterInSection(UICollectionView&,
                                                                                      UICollectionViewLayout&, long) {
        return std::nullopt;
    }
};

// Flags combine with |. scrollToItemAtIndexPath checks them in declaration order, so on one axis
// the last set flag wins.
enum UICollectionViewScrollPosition : unsigned {
    UICollectionViewScrollPositionNone = 0,
    UICollectionViewScrollPositionTop = 1 << 0,
    UICollectionViewScrollPositionCenteredVertically = 1 << 1,
    UICollectionViewScrollPositionBottom = 1 << 2,
    UICollectionViewScrollPositionLeft = 1 << 3,
    UICollectionViewScrollPositionCenteredHorizontally = 1 << 4,
    UICollectionViewScrollPositionRight = 1 << 5,
};

class UICollectionView : public UIScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<UICollectionReusableView>(CGRect frame)>;

    // The layout may be null, in which case layoutSubviews places nothing.
    UICollectionView(CGRect frame, std::shared_ptr<UICollectionViewLayout> layout);
    ~UICollectionView() override;

    const std::shared_ptr<UICollectionViewLayout>& collectionViewLayout() const { return _layout; }
    // Marks the new layout invalid and requests layout; the old layout is detached only if it
    // still points at this view.
    void setCollectionViewLayout(std::shared_ptr<UICollectionViewLayout> layout, bool animated = false);
    // Null once the owner has released the data source.
    std::shared_ptr<UICollectionViewDataSource> dataSource() const { return _dataSource.lock(); }
    void setDataSource(std::weak_ptr<UICollectionViewDataSource> d);
    std::shared_ptr<UICollectionViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<UICollectionViewDelegate> d);
    const std::shared_ptr<UIView>& backgroundView() const { return _backgroundView; }
    // Removes the previous background view; the new one sits at subview index 0 and takes the
    // bounds as its frame.
    void setBackgroundView(std::shared_ptr<UIView> v);
    bool allowsSelection() const { return _allowsSelection; }
    // Turning selection off blocks taps but leaves the current selection in place.
    void setAllowsSelection(bool a) { _allowsSelection = a; }
    bool allowsMultipleSelection() const { return _allowsMultipleSelection; }
    // Turning multiple selection off does not trim the current selection until the next single
    // selection clears the rest.
    void setAllowsMultipleSelection(bool a) { _allowsMultipleSelection = a; }

    // ---- registration and reuse ----
    void registerClass(CellFactory factory, const std::string& reuseIdentifier);
    // Cell needs a constructor taking a CGRect; if it is not a UICollectionViewCell, dequeue
    // yields null for this identifier.
    template <typename Cell>
    void registerClass(const std::string& reuseIdentifier) {
        registerClass([](CGRect f) { return std::make_shared<Cell>(f); }, reuseIdentifier);
    }
    // Each new cell loads the nib again and uses its first top-level reusable view.
    void registerNib(const std::string& nibName, const std::string& reuseIdentifier);
    void registerClassForSupplementaryViewOfKind(CellFactory factory, const std::string& kind,
                                                 const std::string& reuseIdentifier);
    template <typename View>
    void registerClassForSupplementaryViewOfKind(std::string_view kind, const std::string& reuseIdentifier) {
        registerClassForSupplementaryViewOfKind([](CGRect f) { return std::make_shared<View>(f); }, std::string(kind),
                                                reuseIdentifier);
    }
    void registerNibForSupplementaryViewOfKind(const std::string& nibName, const std::string& kind,
                                               const std::string& reuseIdentifier);
    // A reused or new cell already at its item's frame (the layout attributes
    // of ip applied), as the data source configures it; nothing (logged) for
    // an identifier never registered. Supplementary views likewise.
    std::shared_ptr<UICollectionViewCell> dequeueReusableCellWithReuseIdentifier(const std::string& reuseIdentifier,
                                                                                 const NSIndexPath& ip);
    std::shared_ptr<UICollectionReusableView> dequeueReusableSupplementaryViewOfKind(std::string_view kind,
                                                                                     const std::string& reuseIdentifier,
                                                                                     const NSIndexPath& ip);

    // ---- data ----
    void reloadData();
    // Counts are cached and fetched again only after reloadData, a new data source or applied
    // updates.
    long numberOfSections() const;
    long numberOfItemsInSection(long section) const;
    // Changes inside the block apply together at its end; outside, each applies at once.
    void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion = nullptr);
    void insertItemsAtIndexPaths(const std::vector<NSIndexPath>& paths);
    void deleteItemsAtIndexPaths(const std::vector<NSIndexPath>& paths);
    void reloadItemsAtIndexPaths(const std::vector<NSIndexPath>& paths);
    void moveItemAtIndexPath(const NSIndexPath& indexPath, const NSIndexPath& newIndexPath);
    void insertSections(const std::vector<long>& sections);
    void deleteSections(const std::vector<long>& sections);
    void reloadSections(const std::vector<long>& sections);

    // ---- visible elements ----
    std::vector<std::shared_ptr<UICollectionViewCell>> visibleCells() const;
    // These read only the cells that the last layout pass or update left visible.
    std::vector<NSIndexPath> indexPathsForVisibleItems() const;
    std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(const NSIndexPath& ip) const;
    std::optional<NSIndexPath> indexPathForCell(const UICollectionViewCell& cell) const;
    // Hit-tests item frames from the layout, so it finds items that are not currently shown too.
    std::optional<NSIndexPath> indexPathForItemAtPoint(CGPoint p) const;
    std::shared_ptr<UICollectionReusableView> supplementaryViewForElementKind(std::string_view kind,
                                                                              const NSIndexPath& ip) const;
    // Prepares the layout first if it is invalid or the size changed.
    UICollectionViewLayoutAttributesPtr layoutAttributesForItemAtIndexPath(const NSIndexPath& ip) const;
    UICollectionViewLayoutAttributesPtr layoutAttributesForSupplementaryElementOfKind(std::string_view kind,
                                                                                      const NSIndexPath& ip) const;
    // position is a mask of UICollectionViewScrollPosition flags.
    void scrollToItemAtIndexPath(const NSIndexPath& ip, unsigned position, bool animated);

    // ---- selection ----
    std::vector<NSIndexPath> indexPathsForSelectedItems() const { return {_selected.begin(), _selected.end()}; }
    // Calls no delegate methods; nullopt deselects everything, and a position other than None also
    // scrolls to the item.
    void selectItemAtIndexPath(const std::optional<NSIndexPath>& ip, bool animated, unsigned position);
    void deselectItemAtIndexPath(const NSIndexPath& ip, bool animated);
    // A person's tap on an item: asks and tells the delegate.
    void tapItemAtIndexPath(const NSIndexPath& ip);
    void cellWasTapped(UICollectionViewCell& cell);  // internal

    void setBounds(CGRect bounds) override;
    void layoutSubviews() override;

private:
    using SupplementaryKey = std::pair<std::string, NSIndexPath>;
    // Sets _countsValid before asking the data source and clamps negative answers to zero.
    void refreshCounts();
    // Refreshes stale counts, prepares the layout again if it is invalid or the size changed, and
    // updates the content size.
    void ensureLayout();
    void enqueueCell(const std::shared_ptr<UICollectionViewCell>& cell);
    void enqueueSupplementary(const std::string& kind, const std::shared_ptr<UICollectionReusableView>& view);
    // Queue the changes, and apply them at once when no batch is open.
    void addItems(RowUpdate::Kind kind, const std::vector<NSIndexPath>& paths);
    void addSections(SectionUpdate::Kind kind, const std::vector<long>& sections);
    void applyUpdates();

    // Owned here; the layout's back pointer is cleared when the view lets go of it.
    std::shared_ptr<UICollectionViewLayout> _layout;
    std::weak_ptr<UICollectionViewDataSource> _dataSource;
    std::weak_ptr<UICollectionViewDelegate> _delegate;
    std::shared_ptr<UIView> _backgroundView;
    bool _allowsSelection = true, _allowsMultipleSelection = false;

    // Keyed by the bare reuse identifier.
    std::map<std::string, CellFactory> _cellFactories;
    std::map<std::string, CellFactory> _supplementaryFactories;  // key: kind + "\n" + identifier
    std::map<std::string, std::vector<std::shared_ptr<UICollectionReusableView>>> _pool;  // same keys, cells by id
    // Cells placed by the last layout pass or carried through updates, keyed by index path.
    std::map<NSIndexPath, std::shared_ptr<UICollectionViewCell>> _visible;
    // The same, for supplementary views keyed by kind and index path.
    std::map<SupplementaryKey, std::shared_ptr<UICollectionReusableView>> _visibleSupplementary;
    // May hold items that are not shown; cells take their state from it when displayed.
    std::set<NSIndexPath> _selected;
    // One entry per section, each at least zero.
    std::vector<long> _counts;
    bool _countsValid = false;
    CGSize _preparedSize;  // the bounds' size when the layout was last prepared
    // Nesting depth of performBatchUpdates; queued changes apply when it is zero.
    int _batchDepth = 0;
    // Changes queued since the last applyUpdates.
    ListUpdates _updates;
};
