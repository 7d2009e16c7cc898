/*
 * Builds the shared parts of the targeting lists. One part is a nib factory that makes a 300×356
 * root view holding a plain table below a 64-point bar. The table is wired to the nib's owner as
 * data source and delegate and is exposed through the "view" and "tableView" outlets. The other
 * part makes a styled CheckBoxTableViewCell for one row.
 */
#include "Controllers/Common/AdvTargetingControllers/TargetingListSupport.h"

#include "UIKit/UIColor.h"
#include "UIKit/UITableView.h"
#include "Views/CheckBoxTableViewCell.h"

void detail::registerTargetingListNib(const std::string& name) {
    // Registering twice is skipped, so every list controller may call this in its constructor.
    if (UINib::hasNib(name)) return;
    UINib::registerNib(name, [](const std::shared_ptr<UIResponder>& owner) {
        auto root = std::make_shared<UIView>(CGRectMake(0, 0, 300, 356));
        root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        // Below the navigation bar, which ends 64 points down.
        const CGFloat bar = 64;
        // The table's height is the root height minus the bar, 356 - 64 = 292, and both grow with
        // the root through the autoresizing mask.
        auto table = std::make_shared<UITableView>(CGRectMake(0, bar, root->width(), root->height() - bar),
                                                   UITableViewStylePlain);
        table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        table->setBackgroundColor(UIColor::clearColor());
        table->setSeparatorColor(UIColor::colorWithHexString("282828"));
        table->setSeparatorInset(UIEdgeInsetsZero);
        // The casts give null when the owner does not adopt the protocol; the lists that use this
        // nib adopt both.
        table->setDataSource(std::dynamic_pointer_cast<UITableViewDataSource>(owner));
        table->setDelegate(std::dynamic_pointer_cast<UITableViewDelegate>(owner));
        root->addSubview(table);
        UINib::Contents contents;
        contents.topLevelObjects = {root};
        // These names must match what the owner's setOutlet expects, such as "tableView".
        contents.outlets = {{"view", root}, {"tableView", table}};
        return contents;
    });
}

std::shared_ptr<UITableViewCell> detail::targetingListCell(const std::string& title, bool checked,
                                                           double checkmarkLeft) {
    // Called on every cell, so the cell nib is registered by whichever list draws first.
    CheckBoxTableViewCell::registerNib();
    auto cell = UIXibCell::cellFromNibNamed<CheckBoxTableViewCell>(CheckBoxTableViewCell::nibName());
    // If the nib yields no cell, a plain empty cell is returned so the table still gets a row.
    if (!cell) return std::make_shared<UITableViewCell>();
    cell->setBackgroundColor(UIColor::clearColor());
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    if (auto label = cell->titleLabel()) {
        label->setTextColor(UIColor::whiteColor());
        label->setText(title);
    }
    if (auto mark = cell->checkmarkImageView()) {
        mark->setImage(UIImage::imageNamed("checkmarkIcon"));
        // A negative value, the default, keeps the nib's checkmark position.
        if (checkmarkLeft >= 0) {
            CGRect frame = mark->frame();
            frame.origin.x = checkmarkLeft;
            mark->setFrame(frame);
        }
        mark->setHidden(!checked);
    }
    return cell;
}
