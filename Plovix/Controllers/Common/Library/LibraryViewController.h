#pragma once
// The user's favourite titles of one kind at a time, newest favourite first,
// chosen in a segmented switch in the navigation bar. The grid is a live
// query: a favourite added or removed anywhere, or a title an import
// deactivates, shows at once.
#include <memory>
#include <string>

#include "Controllers/Parent/UIViewControllerExtended.h"
#include "CoreData/NSFetchedResultsController.h"
#include "Models/ArtworkType.h"
#include "UIKit/UICollectionView.h"
#include "UIKit/UINib.h"
#include "Views/QKSegmentedControl.h"
#include "Views/UICollectionViewWithNoData.h"

class ArtworkEntity;

class LibraryViewController : public UIViewControllerExtended,
                              public UICollectionViewDataSource,
                              public UICollectionViewDelegateFlowLayout,
                              public NSFetchedResultsControllerDelegate {
public:
    explicit LibraryViewController(std::string nibName);
    ~LibraryViewController() override;

    // The empty text of a type; none for another index.
    static std::optional<std::string> emptyTextForType(long long type);

    void viewDidLoad() override;
    void setupAppearance() override;
    // Shows the type the switch selects.
    void segmentValueChanged();

    // The title at a grid position; none outside the results.
    std::shared_ptr<ArtworkEntity> artworkAtIndexPath(const NSIndexPath& indexPath) const;

    long collectionViewNumberOfItemsInSection(UICollectionView&, long section) override;
    void collectionViewDidSelectItemAtIndexPath(UICollectionView&, const NSIndexPath& indexPath) override;
    void controllerDidChangeContent(NSFetchedResultsController&) override;

    const std::shared_ptr<NSFetchedResultsController>& fetchedResultsController() const {
        return _fetchedResultsController;
    }
    const std::shared_ptr<QKSegmentedControl>& segmentedControl() const { return _segmentedControl; }
    const std::shared_ptr<UIView>& actionsView() const { return _actionsView; }
    std::shared_ptr<UICollectionViewWithNoData> collectionView() const { return _collectionView.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

protected:
    // The switch built, placed in the holder and given its segments (which
    // fetches the movies); pad picks the look.
    void setupSegmentedControl(bool pad);
    // The grid of a device's nib: full height under the bar, the first row
    // just below it.
    static UINib::Contents libraryNib(const std::shared_ptr<UIResponder>& owner, CGSize screen, CGSize actions,
                                      std::shared_ptr<UICollectionViewLayout> layout);

private:
    std::shared_ptr<NSFetchedResultsController> _fetchedResultsController;
    std::shared_ptr<QKSegmentedControl> _segmentedControl;
    // The holder lives in the navigation bar, outside the view tree: the screen keeps it.
    std::shared_ptr<UIView> _actionsView;
    std::weak_ptr<UICollectionViewWithNoData> _collectionView;
};
