#pragma once
// The news on the iPhone: the switch with yellow badges as the bar's right
// item, three posters with their dates to a row.
#include "Controllers/Common/Updates/UpdatesViewController.h"

class UpdatesViewController_iPhone : public UpdatesViewController {
public:
    UpdatesViewController_iPhone();
    static void registerNib();

    void setupAppearance() override;
};
