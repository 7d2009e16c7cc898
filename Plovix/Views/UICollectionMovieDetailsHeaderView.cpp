/*
 * Collection section header that loads the device's MovieDetailsSectionHeaderView from its nib
 * once and keeps it across the full width at its bottom edge. updateHeaderText writes into that
 * view's title label.
 */
#include "Views/UICollectionMovieDetailsHeaderView.h"

#include "Categories/UIDevice+Additions.h"
#include "Categories/UIView+Nib.h"

UICollectionMovieDetailsHeaderView::UICollectionMovieDetailsHeaderView(CGRect frame) : UICollectionReusableView(frame) {
    commonInit();
}

const std::string& UICollectionMovieDetailsHeaderView::reuseIdentifier() {
    static const std::string name = "UICollectionMovieDetailsHeaderView";
    return name;
}

void UICollectionMovieDetailsHeaderView::commonInit() {
    // The _init guard lets commonInit run from several paths without adding a second header.
    if (_init) return;
    _init = true;
    MovieDetailsSectionHeaderView::registerNibs();
    _headerView = viewFromNib<MovieDetailsSectionHeaderView>(
        isIPad() ? "MovieDetailsSectionHeaderView_iPad" : "MovieDetailsSectionHeaderView_iPhone", nullptr);
    // If the nib yields nothing, the header stays empty and updateHeaderText does nothing.
    if (!_headerView) return;
    addSubview(_headerView);
    _headerView->setWidth(width());
    _headerView->setBottom(height());
    // A grid relaid with another header height (a rotation) keeps the strip at the bottom.
    _headerView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
}

void UICollectionMovieDetailsHeaderView::updateHeaderText(const std::string& text) {
    if (!_headerView) return;
    if (auto label = _headerView->titleLabel()) label->setText(text);
}
