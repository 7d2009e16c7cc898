/*
 * Builds its header once from the device's header nib and places it across the full width at the
 * bottom edge. It then sets the header's title text on request.
 */
#include "Views/FilesCollectionReusableView.h"

#include "Categories/UIDevice+Additions.h"
#include "Categories/UIView+Nib.h"

FilesCollectionReusableView::FilesCollectionReusableView(CGRect frame) : UICollectionReusableView(frame) {
    commonInit();
}

const std::string& FilesCollectionReusableView::reuseIdentifier() {
    static const std::string name = "FilesCollectionReusableView";
    return name;
}

void FilesCollectionReusableView::commonInit() {
    // The flag is set before loading, so a failed load is not retried. updateHeaderText then does
    // nothing, because the header is null.
    if (_init) return;
    _init = true;
    FilesSectionHeaderView::registerNibs();
    _headerView = viewFromNib<FilesSectionHeaderView>(
        isIPad() ? "FilesSectionHeaderView_iPad" : "FilesSectionHeaderView_iPhone", nullptr);
    if (!_headerView) return;
    addSubview(_headerView);
    // Width and bottom come from the size at construction; after that, the header's flexible-width
    // mask keeps it as wide as the view.
    _headerView->setWidth(width());
    _headerView->setBottom(height());
}

void FilesCollectionReusableView::updateHeaderText(const std::string& text) {
    if (!_headerView) return;
    if (auto label = _headerView->titleLabel()) label->setText(text);
}
