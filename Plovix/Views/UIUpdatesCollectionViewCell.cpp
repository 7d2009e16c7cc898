/*
 * Builds the news-entry grid cell in code as two registered nibs, one per device size, and fills
 * it from a JSON entry. create registers the nibs, loads the device's nib with a fresh owner and
 * returns its first top-level object as the cell. The builder hands the poster, spinner and date
 * label to setOutlet, which keeps them as weak outlets. reloadWithUpdateItem sets the date, starts
 * the spinner and fetches the poster. It remembers the requested URL in _posterURL, so a late
 * answer for an entry the reused cell no longer shows is dropped.
 */
#include "Views/UIUpdatesCollectionViewCell.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "Categories/UIDevice+Additions.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSError.h"
#include "Services/ImageLoader/SDWebImageManager.h"
#include "Services/ImageLoader/UIImageView+WebCache.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINib.h"

namespace {
// A missing key, a non-string value or an item that is not a dictionary all give an empty text, so
// callers never check the JSON's shape themselves.
std::string textValue(const nlohmann::json& item, const char* key) {
    if (!item.is_object()) return "";
    auto it = item.find(key);
    return it != item.end() && it->is_string() ? it->get<std::string>() : "";
}

// The builder makes one cell of w by h points: the poster fills all but the bottom dateHeight
// points, and the date label fills that strip. For the iPhone nib (100, 170, 20) the poster is 100
// by 150, the label spans y 150 to 170 and the spinner sits at (50, 75), the poster's centre. The
// owner argument is not used.
UINib::Builder builder(CGFloat w, CGFloat h, CGFloat dateHeight, CGFloat fontSize) {
    return [=](const std::shared_ptr<UIResponder>&) {
        auto cell = std::make_shared<UIUpdatesCollectionViewCell>(CGRectMake(0, 0, w, h));
        cell->setReuseIdentifier(UIUpdatesCollectionViewCell::reuseIdentifier());
        auto& content = cell->contentView();
        auto poster = std::make_shared<UIImageView>(CGRectMake(0, 0, w, h - dateHeight));
        poster->setContentMode(UIViewContentModeScaleAspectFill);
        poster->setClipsToBounds(true);
        poster->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhite);
        spinner->setCenter(CGPointMake(w / 2, (h - dateHeight) / 2));
        auto date = std::make_shared<UILabel>(CGRectMake(0, h - dateHeight, w, dateHeight));
        date->setTextAlignment(NSTextAlignmentCenter);
        date->setFont(UIFont::fontWithName("HelveticaNeue-Light", fontSize));
        date->setTextColor(UIColor::whiteColor());
        date->setBackgroundColor(UIColor::clearColor());
        // A flexible top margin keeps the label on the cell's bottom edge when the cell is
        // resized, while the poster above stretches.
        date->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
        // The poster is added first so the spinner and the date label draw over it.
        for (std::shared_ptr<UIView> v :
             {std::shared_ptr<UIView>(poster), std::shared_ptr<UIView>(spinner), std::shared_ptr<UIView>(date)})
            content->addSubview(v);
        // setOutlet casts each view and stores it in a weak field; the names must match the ones
        // setOutlet tests.
        cell->setOutlet("posterImageView", poster);
        cell->setOutlet("indicatorView", spinner);
        cell->setOutlet("dateLabel", date);
        // The cell is the nib's only top-level object, which create relies on when it takes the
        // first one.
        return UINib::Contents{{cell}, {}};
    };
}
}  // namespace

const std::string& UIUpdatesCollectionViewCell::reuseIdentifier() {
    static const std::string name = "UIUpdatesCollectionViewCell";
    return name;
}

void UIUpdatesCollectionViewCell::registerNibs() {
    // dispatch_once registers both nibs a single time, even when cells are first created on
    // several threads at once.
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        UINib::registerNib("UIUpdatesCollectionViewCell_iPad", builder(140, 230, 24, 14));
        UINib::registerNib("UIUpdatesCollectionViewCell_iPhone", builder(100, 170, 20, 12));
    });
}

// The frame is ignored, so the cell keeps the nib's size. The loop returns on its first object,
// and nullptr comes back when the nib yields nothing or its first object is not this cell type.
std::shared_ptr<UIUpdatesCollectionViewCell> UIUpdatesCollectionViewCell::create(CGRect) {
    registerNibs();
    auto owner = std::make_shared<UIUpdatesCollectionViewCell>();
    for (auto& object : UINib::loadNibNamed(
             isIPad() ? "UIUpdatesCollectionViewCell_iPad" : "UIUpdatesCollectionViewCell_iPhone", owner))
        return std::dynamic_pointer_cast<UIUpdatesCollectionViewCell>(object);
    return nullptr;
}

bool UIUpdatesCollectionViewCell::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    // A name not handled here goes to the base class. A known name whose object has the wrong type
    // leaves that outlet empty, yet true is still returned.
    if (name == "posterImageView")
        _posterImageView = std::dynamic_pointer_cast<UIImageView>(object);
    else if (name == "indicatorView")
        _indicatorView = std::dynamic_pointer_cast<UIActivityIndicatorView>(object);
    else if (name == "dateLabel")
        _dateLabel = std::dynamic_pointer_cast<UILabel>(object);
    else
        return UICollectionViewCell::setOutlet(name, object);
    return true;
}

void UIUpdatesCollectionViewCell::reloadWithUpdateItem(const nlohmann::json& item) {
    // An entry without "date" clears the label, since textValue gives an empty text.
    if (auto label = dateLabel()) label->setText(textValue(item, "date"));
    auto spinner = indicatorView();
    if (spinner) spinner->startAnimating();
    // Set before the request, so the callback can tell whether its answer still belongs to what
    // the cell shows.
    _posterURL = textValue(item, "posterURL");
    if (_posterURL.empty()) {
        // Nothing to fetch: no poster, and nothing left to wait for.
        if (auto poster = posterImageView()) poster->setImage(nullptr);
        if (spinner) spinner->stopAnimating();
        return;
    }
    // Through the weak pointer the pending download does not keep the cell alive; if the cell is
    // gone when the answer comes, the answer is ignored.
    std::weak_ptr<UIUpdatesCollectionViewCell> weak =
        std::static_pointer_cast<UIUpdatesCollectionViewCell>(sharedView());
    const auto shown = posterImageView();
    SDWebImageManager::sharedManager()->downloadImageWithURL(
        _posterURL, 0, shown ? drawnSideOf(*shown) : 0, nullptr,
        [weak](std::shared_ptr<UIImage> image, std::optional<NSError>, SDImageCacheType, bool,
               const std::string& imageURL) {
            auto self = weak.lock();
            // A reused cell shows another entry now; its own fetch will answer.
            if (!self || imageURL != self->_posterURL) return;
            // Both steps run only for the entry still shown, so a stale answer neither replaces
            // the poster nor stops the spinner that the current fetch started.
            if (auto poster = self->posterImageView()) poster->setImage(image);
            if (auto spinner = self->indicatorView()) spinner->stopAnimating();
        });
}
