/*
 * The iPhone filter row, built in code and registered with its reuse identifier as the nib name.
 * It holds a left-aligned name label and a right-aligned choice label. registerNib must run before
 * the cell is loaded from that nib, and setOutlet connects both labels.
 */
#include "Views/UIFilterCell_iPhone.h"

#include <mutex>

#include "Foundation/Dispatch.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINib.h"

const std::string& UIFilterCell_iPhone::reuseIdentifier() {
    static const std::string name = "UIFilterCell_iPhone";
    return name;
}

void UIFilterCell_iPhone::registerNib() {
    static dispatch_once_t once;
    // dispatch_once registers the cell class and the builder only on the first call.
    dispatch_once(&once, [] {
        UIXibCell::registerCellClass<UIFilterCell_iPhone>(reuseIdentifier());
        UINib::registerNib(reuseIdentifier(), [](const std::shared_ptr<UIResponder>&) {
            auto cell = std::make_shared<UIFilterCell_iPhone>(UITableViewCellStyleDefault, reuseIdentifier());
            cell->setFrame(CGRectMake(0, 0, 320, 44));
            auto title = std::make_shared<UILabel>(CGRectMake(15, 0, 140, 44));
            title->setFont(UIFont::fontWithName("HelveticaNeue-Light", 16));
            title->setBackgroundColor(UIColor::clearColor());
            // Runs from 160 to 305, ending 15 points short of the 320-point edge, just as the name
            // label starts 15 points in. The flexible left margin keeps it at the right in wider
            // rows.
            auto filter = std::make_shared<UILabel>(CGRectMake(160, 0, 145, 44));
            filter->setFont(UIFont::fontWithName("HelveticaNeue-Light", 16));
            filter->setTextAlignment(NSTextAlignmentRight);
            filter->setBackgroundColor(UIColor::clearColor());
            filter->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
            cell->contentView()->addSubview(title);
            cell->contentView()->addSubview(filter);
            cell->setOutlet("titleLabel", title);
            cell->setOutlet("filterLabel", filter);
            return UINib::Contents{{cell}, {}};
        });
    });
}

// A view that is not a label leaves the outlet empty but still counts as handled; other names go
// to UIXibCell.
bool UIFilterCell_iPhone::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "titleLabel") {
        _titleLabel = std::dynamic_pointer_cast<UILabel>(object);
        return true;
    }
    if (name == "filterLabel") {
        _filterLabel = std::dynamic_pointer_cast<UILabel>(object);
        return true;
    }
    return UIXibCell::setOutlet(name, object);
}
