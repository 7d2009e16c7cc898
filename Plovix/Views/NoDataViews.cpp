/*
 * Gives a table view and a collection view the same centred empty-state label. The label is added
 * as a subview at construction. After each reloadData it is shown or hidden by counting the
 * reloaded rows or items.
 */
#include "Categories/UIDevice+Additions.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "Views/NoDataLabel.h"
#include "Views/UICollectionViewWithNoData.h"
#include "Views/UITableViewWithNoData.h"

namespace detail {
std::shared_ptr<UILabel> makeEmptyResultLabel(CGRect frame) {
    auto label = std::make_shared<UILabel>(frame);
    label->setFont(UIFont::fontWithName("HelveticaNeue-Bold", isIPad() ? 18 : 14));
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setTextColor(UIColor::colorWithHexString("ffc801"));
    label->setBackgroundColor(UIColor::clearColor());
    label->setAutoresizingMask(63);
    return label;
}
}  // namespace detail

namespace {
// Counts as empty only when there are no sections, or one section holding nothing. Two sections
// that are both empty leave the label hidden, since countItems is asked about section 0 only.
template <typename CountItems>
bool isEmpty(long sections, CountItems countItems) {
    return sections == 0 || (sections == 1 && countItems(0) == 0);
}
}  // namespace

UITableViewWithNoData::UITableViewWithNoData(CGRect frame, UITableViewStyle style) : UITableView(frame, style) {
    _emptyResultLabel = detail::makeEmptyResultLabel(CGRectMake(0, -64, frame.size.width, frame.size.height));
    addSubview(_emptyResultLabel);
}

void UITableViewWithNoData::reloadData() {
    // The base reload runs first so the section and row counts read below reflect the new data.
    // The label is faded by alpha rather than hidden.
    UITableView::reloadData();
    bool empty = isEmpty(numberOfSections(), [this](long s) { return numberOfRowsInSection(s); });
    _emptyResultLabel->setAlpha(empty ? 1 : 0);
}

UICollectionViewWithNoData::UICollectionViewWithNoData(CGRect frame, std::shared_ptr<UICollectionViewLayout> layout)
    : UICollectionView(frame, std::move(layout)) {
    _emptyResultLabel = detail::makeEmptyResultLabel(CGRectMake(0, 0, frame.size.width, frame.size.height));
    addSubview(_emptyResultLabel);
}

void UICollectionViewWithNoData::reloadData() {
    UICollectionView::reloadData();
    bool empty = isEmpty(numberOfSections(), [this](long s) { return numberOfItemsInSection(s); });
    _emptyResultLabel->setAlpha(empty ? 1 : 0);
}
