#pragma once
// What the iPhone and iPad lists of one kind of title share: the live query
// of the active titles of the type, built from the user's sort order and
// filters and narrowed by the search text at every keystroke; the reset of the
// search on every appearance; the reload after any change of the store; and
// the tap that opens a title.
#include <memory>
#include <optional>
#include <string>

#include "Controllers/Parent/UIViewControllerExtended.h"
#include "CoreData/NSFetchedResultsController.h"
#include "Models/ArtworkType.h"
#include "UIKit/UICollectionView.h"
#include "UIKit/UIFont.h"
#include "UIKit/UITextField.h"

class ArtworkEntity;
class UIListCollectionViewCell;

class ArtworkListViewController : public UIViewControllerExtended,
                                  public UICollectionViewDataSource,
                                  public UICollectionViewDelegateFlowLayout,
                                  public NSFetchedResultsControllerDelegate,
                                  public UITextFieldDelegate {
public:
    ArtworkListViewController(std::string nibName, ArtworkType type);
    ~ArtworkListViewController() override;

    ArtworkType artworkType() const { return _artworkType; }
    const std::shared_ptr<NSFetchedResultsController>& fetchedResultsController() const {
        return _fetchedResultsController;
    }
    std::shared_ptr<UICollectionView> collectionView() const { return _collectionView.lock(); }
    std::shared_ptr<UITextField> searchTextField() const { return _searchTextField.lock(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The query of the type with an empty search; the screen is its delegate.
    void initFetchedResultsController();
    // The query again from the stored choices and the search text; the grid
    // reloads when the fetch succeeds.
    void updateFetchedResultsController();
    void searchTextChanged();

    // The title shown at a grid position; none outside the results.
    std::shared_ptr<ArtworkEntity> artworkAtIndexPath(const NSIndexPath& indexPath) const;

    // UICollectionViewDataSource / UICollectionViewDelegate
    long collectionViewNumberOfItemsInSection(UICollectionView&, long section) override;
    void collectionViewDidSelectItemAtIndexPath(UICollectionView&, const NSIndexPath& indexPath) override;

    // NSFetchedResultsControllerDelegate: any change reloads the whole grid.
    void controllerDidChangeContent(NSFetchedResultsController&) override;

    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

    // The nibs' bindings of the grid and the search field to the screen that owns the nib.
    static void connectGridAndSearchField(const std::shared_ptr<UIResponder>& owner, UICollectionView& grid,
                                          UITextField& field);

    // The nibs' search field: white light text in a rounded grey box at
    // boxFrame of the container, with a clear button while editing.
    static std::shared_ptr<UITextField> addSearchField(UIView& container, CGRect boxFrame);

protected:
    // A white placeholder and a white caret in the search field.
    void whitenSearchField();
    // The title's cell at a grid position, in the given title font; with a
    // height, its title area takes that height.
    std::shared_ptr<UIListCollectionViewCell> titleCell(UICollectionView& grid, const NSIndexPath& indexPath,
                                                        std::optional<CGFloat> titleHeight, const UIFont& titleFont);

private:
    ArtworkType _artworkType;
    std::shared_ptr<NSFetchedResultsController> _fetchedResultsController;
    std::weak_ptr<UICollectionView> _collectionView;
    std::weak_ptr<UITextField> _searchTextField;
};
