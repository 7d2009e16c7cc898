#include "Controllers/iPhone/Updates/UpdatesViewController_iPhone.h"

#include "Foundation/Dispatch.h"
#include "UIKit/UICollectionViewFlowLayout.h"

UpdatesViewController_iPhone::UpdatesViewController_iPhone() : UpdatesViewController("UpdatesViewController_iPhone") {
    registerNib();
}

void UpdatesViewController_iPhone::registerNib() {
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        UINib::registerNib("UpdatesViewController_iPhone", [](const std::shared_ptr<UIResponder>& owner) {
            // Three posters with their dates to a row, 5 points apart.
            auto layout = std::make_shared<UICollectionViewFlowLayout>();
            layout->setItemSize(CGSizeMake(100, 170));
            layout->setMinimumInteritemSpacing(5);
            layout->setMinimumLineSpacing(10);
            layout->setSectionInset(UIEdgeInsets{5, 5, 5, 5});
            // Room on the right of the switch for the badge of its last segment.
            return updatesNib(owner, CGSizeMake(320, 568), CGSizeMake(2 * 70 + 1 + 20, 44), layout);
        });
    });
}

void UpdatesViewController_iPhone::setupAppearance() {
    UpdatesViewController::setupAppearance();
    setupSegmentedControl(false);
}
