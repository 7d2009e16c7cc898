#pragma once
// A table view with a centred yellow message, shown exactly when the table
// holds no row. Made from nibs only; the owning screen sets the message.
#include <memory>

#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"

class UITableViewWithNoData : public UITableView {
public:
    // The nib's initialiser, with the frame decoded from the nib.
    explicit UITableViewWithNoData(CGRect frame, UITableViewStyle style = UITableViewStylePlain);

    // Reloads, then shows the message when the table is empty.
    void reloadData();

    const std::shared_ptr<UILabel>& emptyResultLabel() const { return _emptyResultLabel; }

private:
    std::shared_ptr<UILabel> _emptyResultLabel;
};
