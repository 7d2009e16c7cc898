#pragma once
// A collection view with a centred yellow message, shown exactly when the
// grid holds no item. Made from nibs only; the owning screen sets the message.
#include <memory>

#include "UIKit/UICollectionView.h"
#include "UIKit/UILabel.h"

class UICollectionViewWithNoData : public UICollectionView {
public:
    // The nib's initialiser, with the frame decoded from the nib.
    UICollectionViewWithNoData(CGRect frame, std::shared_ptr<UICollectionViewLayout> layout);

    // Reloads, then shows the message when the grid is empty.
    void reloadData();

    const std::shared_ptr<UILabel>& emptyResultLabel() const { return _emptyResultLabel; }

private:
    std::shared_ptr<UILabel> _emptyResultLabel;
};
