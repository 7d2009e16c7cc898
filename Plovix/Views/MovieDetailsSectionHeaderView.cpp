/*
 * Registers two code-built nibs for the section header, one per device size. Each header's title
 * label is linked back through setOutlet.
 */
#include "Views/MovieDetailsSectionHeaderView.h"

#include <mutex>

#include "Foundation/Dispatch.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINib.h"

namespace {
// Returns a builder closure that captures the sizes by value. The label is inset 10 points on each
// side (width - 20), and both views stretch with the header's width.
UINib::Builder builder(CGFloat width, CGFloat height, CGFloat fontSize) {
    return [=](const std::shared_ptr<UIResponder>&) {
        auto view = std::make_shared<MovieDetailsSectionHeaderView>(CGRectMake(0, 0, width, height));
        view->setBackgroundColor(UIColor::colorWithHexString("1D1D1D"));
        view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        auto label = std::make_shared<UILabel>(CGRectMake(10, 0, width - 20, height));
        label->setBackgroundColor(UIColor::clearColor());
        label->setTextColor(UIColor::colorWithHexString("ffc801"));
        label->setFont(UIFont::fontWithName("HelveticaNeue-Bold", fontSize));
        label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        view->addSubview(label);
        view->setOutlet("titleLabel", label);
        return UINib::Contents{{view}, {}};
    };
}
}  // namespace

void MovieDetailsSectionHeaderView::registerNibs() {
    static dispatch_once_t once;
    // Runs once. The iPad nib gets a 768 x 40 header with 17-point text, and the iPhone nib gets
    // 320 x 30 with 14-point text.
    dispatch_once(&once, [] {
        UINib::registerNib("MovieDetailsSectionHeaderView_iPad", builder(768, 40, 17));
        UINib::registerNib("MovieDetailsSectionHeaderView_iPhone", builder(320, 30, 14));
    });
}

bool MovieDetailsSectionHeaderView::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "titleLabel") {
        _titleLabel = std::dynamic_pointer_cast<UILabel>(object);
        return true;
    }
    return UIView::setOutlet(name, object);
}
