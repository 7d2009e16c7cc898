/*
 * Registers, once per process, a builder under the cell's nib name that makes the cell in code. It
 * produces a 320x44 row with a white light-font title and a hidden 20-point mark near the right
 * edge, both handed to setOutlet. The cell class is registered under the same name, so the table
 * can create cells by that name.
 */
#include "Views/CheckBoxTableViewCell.h"

#include <mutex>

#include "Foundation/Dispatch.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINib.h"

const std::string& CheckBoxTableViewCell::nibName() {
    static const std::string name = "CheckBoxTableViewCell";
    return name;
}

void CheckBoxTableViewCell::registerNib() {
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        UIXibCell::registerCellClass<CheckBoxTableViewCell>(nibName());
        UINib::registerNib(nibName(), [](const std::shared_ptr<UIResponder>&) {
            auto cell = std::make_shared<CheckBoxTableViewCell>(UITableViewCellStyleDefault, nibName());
            cell->setFrame(CGRectMake(0, 0, 320, 44));
            auto title = std::make_shared<UILabel>(CGRectMake(15, 0, 250, 44));
            title->setFont(UIFont::fontWithName("HelveticaNeue-Light", 16));
            title->setTextColor(UIColor::whiteColor());
            title->setBackgroundColor(UIColor::clearColor());
            auto mark = std::make_shared<UIImageView>(CGRectMake(280, 12, 20, 20));
            // The flexible left margin keeps the mark at the right edge when the row is wider than
            // 320.
            mark->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
            mark->setHidden(true);
            cell->contentView()->addSubview(title);
            cell->contentView()->addSubview(mark);
            cell->setOutlet("titleLabel", title);
            cell->setOutlet("checkmarkImageView", mark);
            return UINib::Contents{{cell}, {}};
        });
    });
}

// A known name whose object has another type still counts as handled, leaving that outlet empty
// after the failed cast.
bool CheckBoxTableViewCell::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "titleLabel") {
        _titleLabel = std::dynamic_pointer_cast<UILabel>(object);
        return true;
    }
    if (name == "checkmarkImageView") {
        _checkmarkImageView = std::dynamic_pointer_cast<UIImageView>(object);
        return true;
    }
    return UIXibCell::setOutlet(name, object);
}
