/*
 * Declares the downloaded-files screen as one object that serves as grid data source, flow-layout
 * delegate, delegate of its cells and of its query, and target of the bar's actions view, so every
 * callback works on the same state. That state is the edit-mode flag, the ordered list of marked
 * versions, the query, a weak grid outlet, the actions view and the current playback manager, each
 * exposed through a read-only getter.
 */
#pragma once
// The downloaded-files screen of the side menu (both devices): every language
// version whose file is on the device, grouped by "downloadedGroupTitle",
// newest download first in a group, following the store live. A tap plays the
// file; edit mode marks files and deletes them together.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Controllers/Parent/UIViewControllerExtended.h"
#include "CoreData/NSFetchedResultsController.h"
#include "Managers/DataManager+Downloads.h"
#include "UIKit/UICollectionView.h"
#include "Views/FilesActionsView.h"
#include "Views/UICollectionViewWithNoData.h"
#include "Views/UIVideoUnitCell.h"

class LanguageEntity;
class PlaybackManager;

class FilesViewController : public UIViewControllerExtended,
                            public UICollectionViewDataSource,
                            public UICollectionViewDelegateFlowLayout,
                            public VideoUnitCellDelegate,
                            public NSFetchedResultsControllerDelegate,
                            public FilesActionsTarget {
public:
    // The nib "FilesViewController_iPhone" or "FilesViewController_iPad".
    FilesViewController();
    // Detaches the query and the grid from the screen.
    ~FilesViewController() override;
    // Registers both nib builders; only the first call in the process does anything.
    static void registerNibs();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Reloads so the layout metrics follow the new orientation.
    void willRotateToInterfaceOrientation(UIInterfaceOrientation o, double duration) override;
    // Puts the menu button and the actions view in the bar and sets the empty-list text.
    void setupAppearance() override;

    // Matches the delete button and the edit title to the edit-mode flag, and does nothing when
    // there is no actions view.
    void updateEditModeAppearance();
    // Asks for confirmation, or reports that nothing is marked.
    void deleteButtonClicked() override;
    // Toggles edit mode and clears the marks.
    void editButtonClicked() override;
    // Leaves edit mode and asks DataManager to remove the files of the versions marked at the
    // moment of the call.
    void removeSelectedFiles();
    void initFetchedResultsController();

    // ---- grid ----
    long collectionViewNumberOfItemsInSection(UICollectionView&, long section) override;
    // One section per download group.
    long numberOfSectionsInCollectionView(UICollectionView&) override;
    std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(UICollectionView&, UICollectionViewLayout&,
                                                                     const NSIndexPath&) override;
    std::optional<UIEdgeInsets> collectionViewLayoutInsetForSectionAtIndex(UICollectionView&, UICollectionViewLayout&,
                                                                           long) override;
    std::optional<CGFloat> collectionViewLayoutMinimumLineSpacingForSectionAtIndex(UICollectionView&,
                                                                                   UICollectionViewLayout&,
                                                                                   long) override;
    std::shared_ptr<UICollectionReusableView> collectionViewViewForSupplementaryElementOfKindAtIndexPath(
        UICollectionView&, const std::string& kind, const NSIndexPath&) override;
    std::optional<CGSize> collectionViewLayoutReferenceSizeForHeaderInSection(UICollectionView&,
                                                                              UICollectionViewLayout&, long) override;
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView&,
                                                                               const NSIndexPath&) override;
    void collectionViewDidSelectItemAtIndexPath(UICollectionView&, const NSIndexPath&) override;

    // VideoUnitCellDelegate
    void editModeButtonClicked(UIVideoUnitCell& cell) override;
    // NSFetchedResultsControllerDelegate
    void controllerDidChangeContent(NSFetchedResultsController&) override;

    bool inEditMode() const { return _inEditMode; }
    // The versions marked for deletion, by title type and language id, in marking order.
    const std::vector<ArtworkStatusInfo>& languageIdsToDelete() const { return _languageIdsToDelete; }
    const std::shared_ptr<NSFetchedResultsController>& fetchedResultsController() const {
        return _fetchedResultsController;
    }
    // Weak: null once the grid is gone.
    std::shared_ptr<UICollectionViewWithNoData> collectionView() const { return _collectionView.lock(); }
    // Holds the manager of the last tapped version so playback outlives the tap handler.
    const std::shared_ptr<PlaybackManager>& playbackManager() const { return _playbackManager; }
    const std::shared_ptr<FilesActionsView>& actionsView() const { return _actionsView; }
    // Null outside the results.
    std::shared_ptr<LanguageEntity> languageAtIndexPath(const NSIndexPath& indexPath) const;

    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

private:
    // Reloads the grid if it still exists.
    void reloadGrid();

    // Whether cells show their edit buttons and delete is offered; it starts off.
    bool _inEditMode = false;
    std::vector<ArtworkStatusInfo> _languageIdsToDelete;
    // Built in viewDidLoad and null before it.
    std::shared_ptr<NSFetchedResultsController> _fetchedResultsController;
    std::weak_ptr<UICollectionViewWithNoData> _collectionView;
    std::shared_ptr<PlaybackManager> _playbackManager;
    std::shared_ptr<FilesActionsView> _actionsView;
};
