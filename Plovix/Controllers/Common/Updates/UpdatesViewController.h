#pragma once
// The catalogue's news of movies or TV shows, chosen in a segmented switch
// whose segments carry the counts of news not yet seen. Showing a type resets
// its count; every import that replaces the news refreshes the grid.
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Controllers/Parent/UIViewControllerExtended.h"
#include "Models/ArtworkType.h"
#include "UIKit/UICollectionView.h"
#include "UIKit/UINib.h"
#include "Views/QKSegmentedControl.h"
#include "Views/UICollectionViewWithNoData.h"

class UpdatesViewController : public UIViewControllerExtended,
                              public UICollectionViewDataSource,
                              public UICollectionViewDelegateFlowLayout {
public:
    explicit UpdatesViewController(std::string nibName);
    ~UpdatesViewController() override;

    // The empty text of a segment; none for another index.
    static std::optional<std::string> emptyTextForType(long long type);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void setupAppearance() override;
    MenuBadgeContent menuBadgeContent() const override { return MenuBadgeContent::DownloadsOnly; }

    // The news were replaced: the shown type's count goes (while the user
    // sees it), then the grid refreshes.
    void updatesHaveBeenChanged();
    // The segments' counts and the rows of the shown type.
    void reladData();
    void segmentValueChanged();

    // The title of a row opened in its details screen; nothing when the
    // store has no such title.
    void openUpdateAtIndexPath(const NSIndexPath& indexPath);

    long collectionViewNumberOfItemsInSection(UICollectionView&, long section) override;
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView&,
                                                                               const NSIndexPath&) override;
    void collectionViewDidSelectItemAtIndexPath(UICollectionView&, const NSIndexPath& indexPath) override;

    const nlohmann::json& updates() const { return _updates; }
    const std::shared_ptr<QKSegmentedControl>& segmentedControl() const { return _segmentedControl; }
    const std::shared_ptr<UIView>& actionsView() const { return _actionsView; }
    std::shared_ptr<UICollectionViewWithNoData> collectionView() const { return _collectionView.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

protected:
    // The switch built, placed in the holder, given its segments, and only
    // then wired to the screen; pad picks the look.
    void setupSegmentedControl(bool pad);
    static UINib::Contents updatesNib(const std::shared_ptr<UIResponder>& owner, CGSize screen, CGSize actions,
                                      std::shared_ptr<UICollectionViewLayout> layout);

private:
    ArtworkType selectedType() const;
    void resetShownBadge();

    nlohmann::json _updates = nlohmann::json::array();
    std::shared_ptr<QKSegmentedControl> _segmentedControl;
    // The holder lives in the navigation bar, outside the view tree: the screen keeps it.
    std::shared_ptr<UIView> _actionsView;
    std::weak_ptr<UICollectionViewWithNoData> _collectionView;
    // News replaced while another screen covered this one: the shown type's
    // count goes when the user comes back.
    bool _resetWhenShown = false;
};
