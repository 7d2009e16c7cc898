/*
 * Builds the video grid cell from one of two code-made nibs, one per device, and fills it from a
 * video unit or from a downloaded file's language entry. create loads the device's nib, takes its
 * first object as the cell and then adds a playback progress bar. Unlike the views reached through
 * weak outlets, that bar is held by a strong member. Both reload methods set the edit mark, the
 * number strip, the title band (through showCaption), the poster (through loadPoster) and the
 * progress. Taps on the edit mark reach the delegate through editModeButtonPressed.
 */
#include "Views/UIVideoUnitCell.h"

#include <mutex>

#include <fmt/format.h>

#include "Categories/UIDevice+Additions.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/Entities/LanguageEntity.h"
#include "CoreData/Entities/VideoUnitEntity.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSError.h"
#include "Services/ImageLoader/UIImageView+WebCache.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINib.h"

namespace {
// The edit-mode mark's room at the band's right end.
constexpr CGFloat kCaptionInset = 4, kEditMarkRoom = 34;

// An absent number gives an empty text, so a reused strip never keeps the previous unit's number;
// 7 gives "7".
std::string numberText(std::optional<std::int64_t> number) { return number ? fmt::format("{}", *number) : ""; }

// The poster fills the whole w by h cell. The number strip is stripWidth by stripHeight at the
// bottom-left, and the caption band spans the full width, stripHeight tall, at the top. For the
// iPad (170, 100, 40, 24) the strip covers x 0 to 40 and y 76 to 100, and the band covers y 0 to
// 24.
UINib::Builder videoUnitCellBuilder(CGFloat w, CGFloat h, CGFloat stripWidth, CGFloat stripHeight,
                                    CGFloat captionFontSize) {
    return [=](const std::shared_ptr<UIResponder>&) {
        auto cell = std::make_shared<UIVideoUnitCell>(CGRectMake(0, 0, w, h));
        cell->setReuseIdentifier(UIVideoUnitCell::reuseIdentifier());
        auto& content = cell->contentView();
        auto poster = std::make_shared<UIImageView>(CGRectMake(0, 0, w, h));
        poster->setContentMode(UIViewContentModeScaleAspectFill);
        poster->setClipsToBounds(true);
        poster->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        // The cell's shape shows while its picture loads or when it has none.
        poster->setBackgroundColor(UIColor::colorWithHexString("2c2c2c"));
        auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhite);
        spinner->setCenter(CGPointMake(w / 2, h / 2));
        auto strip = std::make_shared<VideoUnitTitleView>(CGRectMake(0, h - stripHeight, stripWidth, stripHeight));
        // With only a flexible top margin, the strip stays on the bottom edge and keeps its width
        // when the cell resizes.
        strip->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
        // The edit mark is a 30-point square 4 points in from the top and right edges. Its left
        // edge at w - 34 is why showCaption keeps kEditMarkRoom (34) free at the band's right end.
        auto button = std::make_shared<UIButton>(CGRectMake(w - 34, 4, 30, 30));
        button->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
        button->setImage(UIImage::imageNamed("EditModeOffIcon"), UIControlStateNormal);
        button->setImage(UIImage::imageNamed("EditModeOnIcon"), UIControlStateSelected);
        // Taps go to editModeButtonPressed on this same cell, which hands them to the delegate.
        button->addTarget(cell, &UIVideoUnitCell::editModeButtonPressed, UIControlEventTouchUpInside);
        auto caption = std::make_shared<UIView>(CGRectMake(0, 0, w, stripHeight));
        caption->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
        caption->setBackgroundColor(UIColor::colorWithWhite(0, 0.6));
        // The band stays hidden until showCaption is given a non-empty text.
        caption->setHidden(true);
        // The label is inset kCaptionInset on each side; on the iPhone it is 145 - 8 = 137 points
        // wide.
        auto captionLabel = std::make_shared<UILabel>(CGRectMake(kCaptionInset, 0, w - 2 * kCaptionInset, stripHeight));
        captionLabel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        captionLabel->setFont(UIFont::fontWithName("HelveticaNeue-Light", captionFontSize));
        captionLabel->setTextColor(UIColor::whiteColor());
        captionLabel->setBackgroundColor(UIColor::clearColor());
        // An artist's videos often share the start of their names: keep both ends.
        captionLabel->setLineBreakMode(NSLineBreakByTruncatingMiddle);
        caption->addSubview(captionLabel);
        // The order sets the drawing order: the band and the mark draw over the poster, and the
        // mark, added last, draws above the band.
        for (std::shared_ptr<UIView> v :
             {std::shared_ptr<UIView>(poster), std::shared_ptr<UIView>(spinner), std::shared_ptr<UIView>(strip),
              std::shared_ptr<UIView>(caption), std::shared_ptr<UIView>(button)})
            content->addSubview(v);
        cell->setOutlet("posterImageView", poster);
        cell->setOutlet("indicatorView", spinner);
        cell->setOutlet("titleView", strip);
        cell->setOutlet("editModeButton", button);
        cell->setOutlet("captionView", caption);
        cell->setOutlet("captionLabel", captionLabel);
        return UINib::Contents{{cell}, {}};
    };
}
}  // namespace

const std::string& UIVideoUnitCell::reuseIdentifier() {
    static const std::string name = "UIVideoUnitCell";
    return name;
}

void UIVideoUnitCell::registerNibs() {
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        // The arguments are the cell's width and height, the strip's width and height, and the
        // caption's font size.
        UINib::registerNib("UIVideoUnitCell_iPad", videoUnitCellBuilder(170, 100, 40, 24, 14));
        UINib::registerNib("UIVideoUnitCell_iPhone", videoUnitCellBuilder(145, 82, 30, 18, 11));
    });
}

// The frame is ignored. When the nib yields no object, or its first object is not this cell,
// nullptr is returned and no progress bar is made.
std::shared_ptr<UIVideoUnitCell> UIVideoUnitCell::create(CGRect) {
    registerNibs();
    auto owner = std::make_shared<UIVideoUnitCell>();
    std::shared_ptr<UIVideoUnitCell> cell;
    for (auto& object : UINib::loadNibNamed(isIPad() ? "UIVideoUnitCell_iPad" : "UIVideoUnitCell_iPhone", owner)) {
        cell = std::dynamic_pointer_cast<UIVideoUnitCell>(object);
        break;
    }
    if (!cell) return nullptr;
    cell->addProgressView();
    return cell;
}

void UIVideoUnitCell::addProgressView() {
    // The bar is 41 by 9 points and sits on the cell itself rather than its content view. It is
    // placed margin points in from the bottom-right corner: for the iPhone's 145 by 82 cell, its
    // right edge is at 142 and its bottom at 79. Flexible left and top margins keep it at that
    // corner when the cell resizes.
    _progressView = std::make_shared<VideoProgressView>(CGRectMake(0, 0, 41, 9));
    _progressView->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin);
    addSubview(_progressView);
    CGFloat margin = isIPad() ? 4 : 3;
    _progressView->setRight(width() - margin);
    _progressView->setBottom(height() - margin);
}

// A name not handled here goes to the base class. A known name whose object has the wrong type
// leaves that outlet empty, yet true is still returned.
bool UIVideoUnitCell::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "posterImageView")
        _posterImageView = std::dynamic_pointer_cast<UIImageView>(object);
    else if (name == "indicatorView")
        _indicatorView = std::dynamic_pointer_cast<UIActivityIndicatorView>(object);
    else if (name == "titleView")
        _titleView = std::dynamic_pointer_cast<VideoUnitTitleView>(object);
    else if (name == "editModeButton")
        _editModeButton = std::dynamic_pointer_cast<UIButton>(object);
    else if (name == "captionView")
        _captionView = std::dynamic_pointer_cast<UIView>(object);
    else if (name == "captionLabel")
        _captionLabel = std::dynamic_pointer_cast<UILabel>(object);
    else
        return UICollectionViewCell::setOutlet(name, object);
    return true;
}

void UIVideoUnitCell::loadPoster(const std::optional<std::string>& url) {
    if (auto spinner = indicatorView()) spinner->startAnimating();
    auto poster = posterImageView();
    if (!poster) return;
    std::weak_ptr<UIVideoUnitCell> weak = std::static_pointer_cast<UIVideoUnitCell>(sharedView());
    // setImageWithURL puts the image into the poster view. The completion only stops the spinner,
    // whatever the result, and the weak pointer keeps the pending load from holding the cell
    // alive.
    setImageWithURL(
        poster, url, nullptr,
        [weak](std::shared_ptr<UIImage>, std::optional<NSError>, SDImageCacheType, bool, const std::string&) {
            auto self = weak.lock();
            if (!self) return;
            if (auto spinner = self->indicatorView()) spinner->stopAnimating();
        });
}

void UIVideoUnitCell::showCaption(const std::string& text, bool editMode) {
    auto band = captionView();
    auto label = captionLabel();
    if (!band || !label) return;
    // An empty text hides the band; this is how an episode, or a video with no title, shows no
    // band.
    band->setHidden(text.empty());
    label->setText(text);
    // While the mark shows, the label also leaves kEditMarkRoom free on the right: on the iPad it
    // is 170 - 8 - 34 = 128 points wide instead of 162. The width is set on every call, so a
    // reused cell that leaves edit mode gets its full width back.
    label->setWidth(band->width() - 2 * kCaptionInset - (editMode ? kEditMarkRoom : 0));
}

void UIVideoUnitCell::reloadWithVideoUnit(const VideoUnitEntity& unit) {
    // This path never shows the edit mark; only reloadWithLanguage can turn it on.
    if (auto button = editModeButton()) button->setHidden(true);
    // Every unit except a music video shows its number in the strip; only a music video gets the
    // title band.
    if (auto strip = titleView()) {
        strip->titleLabel()->setText(numberText(unit.number()));
        strip->setHidden(unit.isMusicVideoUnit());
    }
    showCaption(unit.isMusicVideoUnit() ? unit.videoTitle().value_or("") : "", false);
    loadPoster(unit.thumbURL());
    // A unit with no playback value shows zero progress. The bar is missing only on a cell not
    // made through create, since only addProgressView sets it.
    if (_progressView) _progressView->setProgress(unit.currentPlayback().value_or(0));
}

// A language entry without a unit hides both strip and band and shows zero progress, but still
// loads the file's own thumbnail.
void UIVideoUnitCell::reloadWithLanguage(const LanguageEntity& language, bool editMode) {
    if (auto button = editModeButton()) button->setHidden(!editMode);
    auto unit = language.videoUnit();
    if (auto strip = titleView()) {
        if (unit && unit->isTVShowVideoUnit()) {
            strip->titleLabel()->setText(numberText(unit->number()));
            strip->setHidden(false);
        } else {
            strip->titleLabel()->setText("");
            strip->setHidden(true);
        }
    }
    // A music video by its name, a movie by its title; an episode by its number.
    std::string caption;
    if (unit && unit->isMusicVideoUnit()) {
        caption = unit->videoTitle().value_or("");
    } else if (unit && !unit->isTVShowVideoUnit()) {
        // A movie with no artwork entity, or with no title, gets an empty caption and so no band.
        auto artwork = unit->artworkEntity();
        caption = artwork ? artwork->title().value_or("") : "";
    }
    showCaption(caption, editMode);
    // The picture comes from the downloaded file's thumbnail, not from the unit's thumbURL as in
    // reloadWithVideoUnit.
    loadPoster(language.downloadedFileThumbURL());
    if (_progressView) _progressView->setProgress(unit ? unit->currentPlayback().value_or(0) : 0);
}

void UIVideoUnitCell::markAsSelectedInEditMode(bool selected) {
    // The selected state switches the mark to the "EditModeOnIcon" image the builder set for it.
    if (auto button = editModeButton()) button->setSelected(selected);
}

void UIVideoUnitCell::editModeButtonPressed(UIControl&) {
    // With no delegate set, or one already freed, the tap does nothing.
    if (auto d = delegate()) d->editModeButtonClicked(*this);
}
