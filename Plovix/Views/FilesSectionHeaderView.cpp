/*
 * Registers two builders, for iPhone and iPad, that differ only in size, font and inset. setOutlet
 * keeps the title label weakly, relying on the header holding it as a subview.
 */
#include "Views/FilesSectionHeaderView.h"

#include "Foundation/Dispatch.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINib.h"

namespace {
// The label is inset on both sides. On iPhone, width 320 and inset 6 give a label at x 6 that is
// 308 wide and 30 high. On iPad the label is 768 - 16 = 752 wide. Both stretch with the view.
UINib::Builder filesHeaderBuilder(CGFloat width, CGFloat height, CGFloat fontSize, CGFloat inset) {
    return [=](const std::shared_ptr<UIResponder>&) {
        auto view = std::make_shared<FilesSectionHeaderView>(CGRectMake(0, 0, width, height));
        view->setBackgroundColor(UIColor::clearColor());
        view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        auto label = std::make_shared<UILabel>(CGRectMake(inset, 0, width - 2 * inset, height));
        label->setBackgroundColor(UIColor::clearColor());
        label->setTextColor(UIColor::colorWithHexString("efc000"));
        label->setFont(UIFont::fontWithName("HelveticaNeue-Light", fontSize));
        label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        view->addSubview(label);
        view->setOutlet("titleLabel", label);
        return UINib::Contents{{view}, {}};
    };
}
}  // namespace

// Both names are registered together, once, however many headers are made.
void FilesSectionHeaderView::registerNibs() {
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        UINib::registerNib("FilesSectionHeaderView_iPhone", filesHeaderBuilder(320, 30, 15, 6));
        UINib::registerNib("FilesSectionHeaderView_iPad", filesHeaderBuilder(768, 40, 20, 8));
    });
}

// Any name other than "titleLabel" goes to the base view's handling.
bool FilesSectionHeaderView::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "titleLabel") {
        _titleLabel = std::dynamic_pointer_cast<UILabel>(object);
        return true;
    }
    return UIView::setOutlet(name, object);
}
