/*
 * A grid cell showing a poster above a title strip, built in code per device and registered as the
 * nibs UIListCollectionViewCell_iPad and UIListCollectionViewCell_iPhone. create loads the current
 * device's nib and returns its first top-level object. registerInCollectionView makes the grid use
 * create and then size each cell to the requested frame. reloadWithArtwork fetches the poster and
 * sets the title; fitTitle, also run from layoutSubviews, fits the title into the strip.
 */
#include "Views/UIListCollectionViewCell.h"

#include <algorithm>
#include <mutex>

#include "Categories/UIDevice+Additions.h"
#include "Categories/UILabel+Sizes.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSError.h"
#include "Services/ImageLoader/UIImageView+WebCache.h"
#include "UIKit/UIColor.h"
#include "UIKit/UINib.h"

namespace {
// Builds a w by h cell whose bottom titleHeight points form the title strip, with the poster
// filling the rest. For the iPad values 140x250 and 40, the poster is 140x210 and the strip starts
// at y 210.
UINib::Builder listCellBuilder(CGFloat w, CGFloat h, CGFloat titleHeight) {
    // Captures the sizes by value, so the builder stays valid after this call returns.
    return [=](const std::shared_ptr<UIResponder>&) {
        auto cell = std::make_shared<UIListCollectionViewCell>(CGRectMake(0, 0, w, h));
        cell->setReuseIdentifier(UIListCollectionViewCell::reuseIdentifier());
        auto& content = cell->contentView();
        auto poster = std::make_shared<UIImageView>(CGRectMake(0, 0, w, h - titleHeight));
        poster->setContentMode(UIViewContentModeScaleAspectFill);
        poster->setClipsToBounds(true);
        poster->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhite);
        // Centred on the poster area rather than the whole cell.
        spinner->setCenter(CGPointMake(w / 2, (h - titleHeight) / 2));
        auto container = std::make_shared<UIView>(CGRectMake(0, h - titleHeight, w, titleHeight));
        container->setBackgroundColor(UIColor::colorWithHexString("1D1D1D"));
        container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
        // Inset 4 points left and right and 1 point top and bottom inside the strip; fitTitle
        // keeps the same 2-point allowance.
        auto title = std::make_shared<UILabel>(CGRectMake(4, 1, w - 8, titleHeight - 2));
        title->setNumberOfLines(0);
        // The cell takes each grid's item size: the title keeps to its width.
        title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        title->setTextColor(UIColor::whiteColor());
        title->setBackgroundColor(UIColor::clearColor());
        container->addSubview(title);
        for (std::shared_ptr<UIView> v :
             {std::shared_ptr<UIView>(poster), std::shared_ptr<UIView>(spinner), std::shared_ptr<UIView>(container)})
            content->addSubview(v);
        cell->setOutlet("posterImageView", poster);
        cell->setOutlet("indicatorView", spinner);
        cell->setOutlet("titleContainerView", container);
        cell->setOutlet("titleLabel", title);
        return UINib::Contents{{cell}, {}};
    };
}
}  // namespace

const std::string& UIListCollectionViewCell::reuseIdentifier() {
    static const std::string name = "UIListCollectionViewCell";
    return name;
}

void UIListCollectionViewCell::registerNibs() {
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        // dispatch_once means both builders are registered on the first call only.
        UINib::registerNib("UIListCollectionViewCell_iPad", listCellBuilder(140, 250, 40));
        UINib::registerNib("UIListCollectionViewCell_iPhone", listCellBuilder(100, 180, 34));
    });
}

// The frame argument is unused here. Returns nullptr if the nib yields no object or its first
// object is not this class.
std::shared_ptr<UIListCollectionViewCell> UIListCollectionViewCell::create(CGRect) {
    registerNibs();
    // Passed as the nib's owner; the cell returned is the top-level object, not this owner.
    auto owner = std::make_shared<UIListCollectionViewCell>();
    for (auto& object :
         UINib::loadNibNamed(isIPad() ? "UIListCollectionViewCell_iPad" : "UIListCollectionViewCell_iPhone", owner))
        return std::dynamic_pointer_cast<UIListCollectionViewCell>(object);
    return nullptr;
}

// A wrong type leaves the outlet empty; unknown names go to UICollectionViewCell.
bool UIListCollectionViewCell::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "posterImageView")
        _posterImageView = std::dynamic_pointer_cast<UIImageView>(object);
    else if (name == "indicatorView")
        _indicatorView = std::dynamic_pointer_cast<UIActivityIndicatorView>(object);
    else if (name == "titleContainerView")
        _titleContainerView = std::dynamic_pointer_cast<UIView>(object);
    else if (name == "titleLabel")
        _titleLabel = std::dynamic_pointer_cast<UILabel>(object);
    else
        return UICollectionViewCell::setOutlet(name, object);
    return true;
}

// Resizes the strip while keeping its bottom on the cell's bottom: in a 250-point cell, a height
// of 60 puts the top at 190.
void UIListCollectionViewCell::updateTitleContainerHeight(CGFloat h) {
    auto container = titleContainerView();
    if (!container) return;
    container->setHeight(h);
    container->setTop(height() - h);
}

// The spinner stops when the fetch ends, whether or not an image came back.
void UIListCollectionViewCell::reloadWithArtwork(const ArtworkEntity& artwork, const UIFont& titleFont) {
    if (auto spinner = indicatorView()) spinner->startAnimating();
    if (auto poster = posterImageView()) {
        std::weak_ptr<UIListCollectionViewCell> weak = std::static_pointer_cast<UIListCollectionViewCell>(sharedView());
        setImageWithURL(
            poster, artwork.posterURL(), nullptr,
            [weak](std::shared_ptr<UIImage>, std::optional<NSError>, SDImageCacheType, bool, const std::string&) {
                auto self = weak.lock();
                if (!self) return;
                if (auto spinner = self->indicatorView()) spinner->stopAnimating();
            });
    }
    auto label = titleLabel();
    if (!label) return;
    label->setFont(titleFont);
    label->setText(artwork.title());
    fitTitle();
}

// After adjustHeight sizes the label, its height is capped at the strip height minus 2. A 34-point
// strip and a 50-point label give 32.
void UIListCollectionViewCell::fitTitle() {
    auto label = titleLabel();
    if (!label) return;
    adjustHeight(*label);
    if (auto container = titleContainerView()) label->setHeight(std::min(label->height(), container->height() - 2));
}

void UIListCollectionViewCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    // A new size wraps the title anew, as in a cell made at that size.
    fitTitle();
}

void UIListCollectionViewCell::registerInCollectionView(UICollectionView& grid) {
    // create ignores its frame, so the frame is applied here after loading.
    grid.registerClass(
        [](CGRect frame) -> std::shared_ptr<UICollectionReusableView> {
            auto cell = create(frame);
            if (cell) cell->setFrame(frame);
            return cell;
        },
        reuseIdentifier());
}
