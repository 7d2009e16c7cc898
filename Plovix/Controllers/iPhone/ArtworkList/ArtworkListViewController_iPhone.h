#pragma once
// The iPhone list of one kind of title: a grid whose first rows have big
// posters, the menu button on the left, the filter and search buttons on the
// right; the search bar rides on top of the keyboard; the filter button pushes
// the sort and filter screen.
#include <memory>
#include <string>

#include "Controllers/Common/ArtworkList/ArtworkListViewController.h"
#include "UIKit/UIFont.h"

// The first items of the movies and TV-shows grids that have big posters.
inline constexpr long kBigPostersCount = 8;

class ArtworkListViewController_iPhone : public ArtworkListViewController {
public:
    // Every subclass loads the one nib "ArtworkListViewController_iPhone".
    explicit ArtworkListViewController_iPhone(ArtworkType type);

    static void registerNib();

    void viewDidLoad() override;
    void setupAppearance() override;

    void filterButtonClicked();
    // The keyboard comes up with the search bar docked on it, typing into the search field.
    void searchButtonClicked();
    // The keyboard and the search bar go; the text stays.
    void cancelSearchButtonClicked();

    bool increasedPostersAtIndexPath(const NSIndexPath& indexPath) const;
    UIFont titleFontAtIndexPath(const NSIndexPath& indexPath) const;

    // UICollectionViewDataSource / UICollectionViewDelegateFlowLayout
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView&,
                                                                               const NSIndexPath&) override;
    std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(UICollectionView&, UICollectionViewLayout&,
                                                                     const NSIndexPath&) override;

    // UITextFieldDelegate
    std::optional<bool> textFieldShouldClear(UITextField&) override;
    std::optional<bool> textFieldShouldReturn(UITextField&) override;

    const std::shared_ptr<UIView>& actionsView() const { return _actionsView; }
    const std::shared_ptr<UIView>& searchView() const { return _searchView; }
    std::shared_ptr<UITextField> fakeTextField() const { return _fakeTextField.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

private:
    // Both live outside the view tree: the screen keeps them.
    std::shared_ptr<UIView> _actionsView;
    std::shared_ptr<UIView> _searchView;
    std::weak_ptr<UITextField> _fakeTextField;
};
