#pragma once
// The iPad list of one kind of title: the search field on the left of the
// navigation bar, the sort, year and genre buttons on the right, each opening
// its popover; the grid's geometry follows the orientation.
#include <memory>
#include <string>

#include "Controllers/Common/ArtworkList/ArtworkListViewController.h"
#include "Controllers/iPad/PopoverContentVCs/GenrePopoverContentVC.h"
#include "Controllers/iPad/PopoverContentVCs/SortPopoverContentVC.h"
#include "Controllers/iPad/PopoverContentVCs/YearPopoverContentVC.h"
#include "External/Popover/ZQPopoverController.h"
#include "Views/ContentFilterButton.h"

class ArtworkListViewController_iPad : public ArtworkListViewController,
                                       public YearPopoverDelegate,
                                       public SortPopoverDelegate,
                                       public GenrePopoverDelegate {
public:
    // The filter view's width by the orientation at load.
    static constexpr CGFloat kFilterViewPortraitWidth = 475;
    static constexpr CGFloat kFilterViewLandscapeWidth = 730;
    // From the filter view's right edge to the rightmost button, and between buttons.
    static constexpr CGFloat kFilterButtonsRightMargin = 10;
    static constexpr CGFloat kFilterButtonsSpacing = 40;

    // Every subclass loads the one nib "ArtworkListViewController_iPad".
    explicit ArtworkListViewController_iPad(ArtworkType type);
    static void registerNib();

    void setupAppearance() override;
    void willRotateToInterfaceOrientation(UIInterfaceOrientation o, double duration) override;

    // The buttons show the stored choices and stand in a row from the right.
    void updateFilterButtons();

    void yearButtonClicked();
    void sortingButtonClicked();
    void genreButtonClicked();

    // The popovers' choices: stored, shown, the grid refetched, the popover closed.
    void didSelectedYearFilter(const std::string& year) override;
    void didSelectedSortFilter(const std::string& sorting) override;
    void didSelectedGenreFilter(const std::string& genre) override;

    // UICollectionViewDataSource / UICollectionViewDelegateFlowLayout
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView&,
                                                                               const NSIndexPath&) override;
    std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(UICollectionView&, UICollectionViewLayout&,
                                                                     const NSIndexPath&) override;
    std::optional<UIEdgeInsets> collectionViewLayoutInsetForSectionAtIndex(UICollectionView&, UICollectionViewLayout&,
                                                                           long) override;
    std::optional<CGFloat> collectionViewLayoutMinimumLineSpacingForSectionAtIndex(UICollectionView&,
                                                                                   UICollectionViewLayout&,
                                                                                   long) override;

    // UITextFieldDelegate
    std::optional<bool> textFieldShouldReturn(UITextField& field) override;

    const std::shared_ptr<ZQPopoverController>& customPopoverController() const { return _customPopoverController; }
    const std::shared_ptr<UIView>& searchView() const { return _searchView; }
    const std::shared_ptr<UIView>& filterView() const { return _filterView; }
    std::shared_ptr<ContentFilterButton> sortingButton() const { return _sortingButton.lock(); }
    std::shared_ptr<ContentFilterButton> yearButton() const { return _yearButton.lock(); }
    std::shared_ptr<ContentFilterButton> genreButton() const { return _genreButton.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

protected:
    // Portrait (upside down included) at the time of asking.
    bool isPortrait() const;

private:
    // The filter view sized for an orientation, as the bar's right item.
    void placeFilterView(bool portrait);
    void presentPopover(const std::shared_ptr<UIViewController>& content, CGRect anchor);
    void choiceMade();

    std::shared_ptr<ZQPopoverController> _customPopoverController;
    // Both live in the navigation bar, outside the view tree: the screen keeps them.
    std::shared_ptr<UIView> _searchView, _filterView;
    std::weak_ptr<ContentFilterButton> _sortingButton, _yearButton, _genreButton;
};
