/*
 * Builds the download-queue row in code rather than from a nib file, with one builder per device
 * registered under QueueCell_iPhone and QueueCell_iPad. cellForDevice registers the builders once
 * and loads the one for the current device; each builder lays out the subviews from a
 * QueueCellLayout, hands them to setOutlet, and calls awakeFromNib last. reloadWithDownloadItem
 * sets the texts, buttons and progress, and starts a poster fetch whose result is kept only if the
 * row still shows the same URL. The two buttons reach the delegate through changeDownloadStatus
 * and deleteDownload.
 */
#include "Views/QueueCell.h"

#include <cmath>

#include <fmt/format.h>

#include "Categories/UIDevice+Additions.h"
#include "CoreData/Entities/DownloadEntity.h"
#include "External/ImageResizer/ImageResizer.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSFormatters.h"
#include "Helpers/HumanReadableDataSizeHelper.h"
#include "Managers/AppearanceManager.h"
#include "Models/DownloadItem.h"
#include "Services/ImageLoader/SDWebImageManager.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINib.h"
#include "UIKit/UIScreen.h"

namespace {

// Where the parts of a row stand on one device.
struct QueueCellLayout {
    // Size of the whole row. The separator runs along its bottom edge, and height() must return
    // the same height.
    CGSize size;
    // Frames inside the content view, in points. On the phone the buttons span 174 to 248 and 252
    // to 314, which leaves 6 points to the 320-point edge.
    CGRect poster, title, subtitle, waiting, progress, progressText, playPause, remove;
    // Point sizes: titleFont for the title and subtitleFont for the subtitle. smallFont serves the
    // waiting line, the status line and both buttons.
    CGFloat titleFont, subtitleFont, smallFont;
};
// iPhone geometry; its 134-point height is what height() returns off the iPad.
constexpr QueueCellLayout kQueueCellPhone{{320, 134},
                                          {{8, 10}, {128, 72}},
                                          {{144, 10}, {168, 20}},
                                          {{144, 32}, {168, 18}},
                                          {{144, 56}, {168, 18}},
                                          {{8, 92}, {304, 3}},
                                          {{8, 102}, {164, 24}},
                                          {{174, 100}, {74, 26}},
                                          {{252, 100}, {62, 26}},
                                          15,
                                          13,
                                          12};
// iPad geometry; its 203-point height is what height() returns on the iPad.
constexpr QueueCellLayout kQueueCellPad{{768, 203},
                                        {{16, 14}, {240, 135}},
                                        {{276, 14}, {476, 26}},
                                        {{276, 44}, {476, 22}},
                                        {{276, 76}, {476, 22}},
                                        {{16, 162}, {736, 4}},
                                        {{16, 172}, {400, 24}},
                                        {{548, 170}, {96, 28}},
                                        {{656, 170}, {96, 28}},
                                        20,
                                        16,
                                        15};

// Adds a light-weight label with a clear background to into and returns it, so the caller can
// still set its autoresizing and outlet.
std::shared_ptr<UILabel> queueLabel(UIView& into, CGRect frame, CGFloat size, UIColor colour) {
    auto label = std::make_shared<UILabel>(frame);
    label->setFont(AppearanceManager::helveticaNeueLightFontOfSize(size));
    label->setTextColor(colour);
    label->setBackgroundColor(UIColor::clearColor());
    into.addSubview(label);
    return label;
}

// Adds a yellow underlined button with the given title for the normal state. initWithCoder is
// called by hand, after the title, colours, font and tag are in place, so the button gets the
// set-up a decoded button would get.
std::shared_ptr<UnderlineButton> queueButton(UIView& into, CGRect frame, const std::string& title, CGFloat size) {
    auto button = std::make_shared<UnderlineButton>(frame);
    button->setTitle(title, UIControlStateNormal);
    button->setTitleColor(AppearanceManager::appYellowColor(), UIControlStateNormal);
    button->setTitleShadowColor(AppearanceManager::appYellowColor(), UIControlStateNormal);
    button->titleLabel()->setFont(UIFont::fontWithName("HelveticaNeue", size));
    button->setTag(1);  // the underline's thickness
    button->initWithCoder();
    into.addSubview(button);
    return button;
}

// Returns the builder that UINib runs to make one cell. It captures l by reference, so l must
// outlive the registration; the two constexpr layouts passed in do.
UINib::Builder queueCellNib(const QueueCellLayout& l) {
    return [&l](const std::shared_ptr<UIResponder>&) {
        // Named with reuseIdentifier so a table can dequeue it under the same name.
        auto cell = std::make_shared<QueueCell>(UITableViewCellStyleDefault, QueueCell::reuseIdentifier());
        cell->setFrame(CGRectMake(0, 0, l.size.width, l.size.height));
        cell->setBackgroundColor(UIColor::clearColor());
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
        auto& content = *cell->contentView();
        auto poster = std::make_shared<UIImageView>(l.poster);
        poster->setContentMode(UIViewContentModeScaleAspectFill);
        poster->setClipsToBounds(true);
        poster->setBackgroundColor(UIColor::colorWithHexString("2c2c2c"));
        content.addSubview(poster);
        auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhite);
        // Centres the spinner on the poster: (72, 46) on the phone, from 8 + 128/2 and 10 + 72/2.
        spinner->setCenter(CGPointMake(CGRectGetMidX(l.poster), CGRectGetMidY(l.poster)));
        spinner->setHidesWhenStopped(true);
        content.addSubview(spinner);
        auto title = queueLabel(content, l.title, l.titleFont, UIColor::whiteColor());
        auto subtitle = queueLabel(content, l.subtitle, l.subtitleFont, UIColor::colorWithHexString("acabab"));
        auto waiting = queueLabel(content, l.waiting, l.smallFont, AppearanceManager::appYellowColor());
        // A wider row (an iPad turned sideways) widens the texts and keeps the buttons at its right edge.
        for (auto* label : {&title, &subtitle, &waiting})
            (*label)->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        auto progress = std::make_shared<UIProgressView>(l.progress);
        progress->setProgressTintColor(AppearanceManager::appYellowColor());
        progress->setTrackTintColor(UIColor::colorWithHexString("454545"));
        progress->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        content.addSubview(progress);
        auto status = queueLabel(content, l.progressText, l.smallFont, UIColor::colorWithHexString("acabab"));
        auto playPause = queueButton(content, l.playPause, "PAUSE", l.smallFont);
        auto remove = queueButton(content, l.remove, "REMOVE", l.smallFont);
        playPause->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
        remove->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
        // Given a 1-point height here; awakeFromNib then thins it on Retina screens.
        auto separator = std::make_shared<UIView>(CGRectMake(0, l.size.height - 1, l.size.width, 1));
        separator->setBackgroundColor(UIColor::colorWithHexString("333333"));
        separator->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        content.addSubview(separator);

        // The actions hold only a weak reference, so the buttons inside the cell do not keep the
        // cell alive. Once the cell is gone, a tap does nothing.
        std::weak_ptr<QueueCell> weak = cell;
        playPause->addTarget(
            cell.get(),
            [weak](UIControl&) {
                if (auto self = weak.lock()) self->changeDownloadStatus();
            },
            UIControlEventTouchUpInside);
        remove->addTarget(
            cell.get(),
            [weak](UIControl&) {
                if (auto self = weak.lock()) self->deleteDownload();
            },
            UIControlEventTouchUpInside);
        // The cell is the only top-level object, and it is what loaders of this nib get back.
        UINib::Contents contents;
        contents.topLevelObjects = {cell};
        // Outlets are stored weakly. They must be set before awakeFromNib, which reads
        // separatorView.
        cell->setOutlet("posterImageView", poster);
        cell->setOutlet("indicatorView", spinner);
        cell->setOutlet("titleLabel", title);
        cell->setOutlet("subtitleLabel", subtitle);
        cell->setOutlet("statusLabel", status);
        cell->setOutlet("waitingLabel", waiting);
        cell->setOutlet("progressView", progress);
        cell->setOutlet("removeButton", remove);
        cell->setOutlet("playPauseButton", playPause);
        cell->setOutlet("separatorView", separator);
        // Runs after every outlet is set, because it resizes the separator found through
        // separatorView.
        cell->awakeFromNib();
        return contents;
    };
}

}  // namespace

const std::string& QueueCell::reuseIdentifier() {
    static const std::string name = "QueueCell";
    return name;
}

// Must match the heights in kQueueCellPad and kQueueCellPhone, or the table's row height and the
// built cell disagree.
CGFloat QueueCell::height() { return isIPad() ? 203.0 : 134.0; }

// dispatch_once means repeated calls, such as one from each cellForDevice, register the classes
// and builders only the first time.
void QueueCell::registerNibs() {
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        UIXibCell::registerCellClass<QueueCell>("QueueCell_iPhone");
        UIXibCell::registerCellClass<QueueCell>("QueueCell_iPad");
        UINib::registerNib("QueueCell_iPhone", queueCellNib(kQueueCellPhone));
        UINib::registerNib("QueueCell_iPad", queueCellNib(kQueueCellPad));
    });
}

// Registers on demand, so callers need not call registerNibs first.
std::shared_ptr<QueueCell> QueueCell::cellForDevice() {
    registerNibs();
    return UIXibCell::cellFromNibNamed<QueueCell>(isIPad() ? "QueueCell_iPad" : "QueueCell_iPhone");
}

// Thins the separator to 0.5 points on Retina screens and pins it to the bottom. With a 134-point
// content view it ends at y 133.5, 0.5 high. Without the outlet nothing changes.
void QueueCell::awakeFromNib() {
    UIXibCell::awakeFromNib();
    auto separator = separatorView();
    if (!separator) return;
    const CGFloat thickness = isRetina() ? 0.5 : 1.0;
    const CGFloat bottom = contentView()->bounds().size.height;
    separator->setFrame(
        CGRectMake(separator->frame().origin.x, bottom - thickness, separator->frame().size.width, thickness));
}

// A fraction of 0.43 of a 1,000,000,000-byte file gives 43 for the percent and 430,000,000 bytes
// for the size helper. Zero, negative and NaN progress all take the fixed early text, since
// !(progress > 0) is also true for NaN.
std::string QueueCell::progressTitle(double progress, std::int64_t fileSize) {
    if (!(progress > 0)) return "Downloaded 0%. (0 MB)";
    NSNumberFormatter percent;
    // Half-even rounding to whole percents: 42.5 shows as 42 and 43.5 as 44.
    percent.setRoundingMode(NSNumberFormatterRoundingMode::HalfEven);
    percent.setMaximumFractionDigits(0);
    // The byte count is derived from the fraction, not reported by the download.
    const double bytes = progress * static_cast<double>(fileSize);
    return fmt::format("Downloaded {}%. ({})", percent.stringFromNumber(progress * 100),
                       HumanReadableDataSizeHelper::humanReadableSizeFromBytes(bytes, true, false));
}

// Must run on each reuse, because it resets the file size, paused state, poster URL, texts,
// progress and button state left by the previous download.
void QueueCell::reloadWithDownloadItem(const DownloadItem& item) {
    const auto& download = item.download();
    // A missing download or a missing size both count as 0.
    const double size = download ? download->fileSize().value_or(0) : 0;
    // Only finite sizes in (0, 9e18) are kept, so the cast to int64 stays in range. 1.5e9 becomes
    // 1500000000, while NaN, negatives and larger values become 0.
    _fileSize = std::isfinite(size) && size > 0 && size < 9.0e18 ? static_cast<std::int64_t>(size) : 0;
    _isPaused = item.isPaused();
    auto spinner = indicatorView();
    // The spinner turns until a poster arrives for this row.
    if (spinner) spinner->startAnimating();
    // Stored before the fetch so the completion can compare against it; an empty URL skips the
    // fetch.
    _posterURL = download ? download->thumbURL().value_or("") : "";
    if (!_posterURL.empty()) {
        // Weak, so a pending fetch does not keep a discarded cell alive.
        std::weak_ptr<QueueCell> weak = std::static_pointer_cast<QueueCell>(sharedView());
        SDWebImageManager::sharedManager()->downloadImageWithURL(
            _posterURL, 0, nullptr,
            [weak](std::shared_ptr<UIImage> image, std::optional<NSError>, SDImageCacheType, bool,
                   const std::string& url) {
                auto self = weak.lock();
                // A reused row shows another download now.
                if (!self || !image || url != self->_posterURL) return;
                auto poster = self->posterImageView();
                if (!poster) return;
                // Converts points to pixels: a 128x72 poster on a scale-2 screen is cropped to
                // 256x144.
                const CGFloat scale = UIScreen::mainScreen()->scale();
                CGSize target = poster->bounds().size;
                poster->setImage(ImageResizer::imageByScalingAndCroppingForSize(
                    CGSizeMake(target.width * scale, target.height * scale), image));
                if (auto s = self->indicatorView()) s->stopAnimating();
            });
    }
    if (auto label = titleLabel()) label->setText(download ? download->title().value_or("") : "");
    if (auto label = subtitleLabel()) label->setText(download ? download->subtitle().value_or("") : "");
    if (auto bar = progressView()) bar->setProgress(static_cast<float>(item.downloadProgress()));
    updateProgressTitle(item.downloadProgress());
    auto button = playPauseButton();
    auto waiting = waitingLabel();
    // Reset first, since a reused row may have been dimmed by an earlier item.
    if (button) {
        button->setEnabled(true);
        button->setAlpha(1.0);
    }
    // Default waiting text, replaced below when the item waits on the queue limit.
    if (waiting) waiting->setText(std::string("Paused."));
    // An item held back by the queue limit gets a dimmed, disabled button and the text Waiting...
    if (item.itemWaitQueueLimit()) {
        if (button) {
            button->setAlpha(0.5);
            button->setEnabled(false);
        }
        if (waiting) waiting->setText(std::string("Waiting..."));
    }
    if (button) button->setTitle(std::string(_isPaused ? "DOWNLOAD" : "PAUSE"), UIControlStateNormal);
    // The waiting line shows only while paused. A paused item shows DOWNLOAD with Paused. or
    // Waiting..., and a running one shows PAUSE with no waiting line.
    if (waiting) waiting->setHidden(!_isPaused);
}

// Sends 0 when paused, asking to resume, and 1 otherwise; without a delegate nothing happens.
void QueueCell::changeDownloadStatus() {
    if (auto d = delegate()) d->changeDownloadStateFromCell(_isPaused ? 0 : 1, *this);
}

void QueueCell::deleteDownload() {
    if (auto d = delegate()) d->removeDownload(*this);
}

// Updates the bar and text without touching the rest of the row, using the file size from the last
// reloadWithDownloadItem.
void QueueCell::updateProgress(double progress) {
    if (auto bar = progressView()) bar->setProgress(static_cast<float>(progress));
    updateProgressTitle(progress);
}

void QueueCell::updateProgressTitle(double progress) {
    if (auto label = statusLabel()) label->setText(progressTitle(progress, _fileSize));
}

// A view of the wrong type leaves its outlet empty, yet the name still counts as handled. Unknown
// names go to UIXibCell.
bool QueueCell::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "posterImageView") return (_posterImageView = std::dynamic_pointer_cast<UIImageView>(object)), true;
    if (name == "indicatorView")
        return (_indicatorView = std::dynamic_pointer_cast<UIActivityIndicatorView>(object)), true;
    if (name == "titleLabel") return (_titleLabel = std::dynamic_pointer_cast<UILabel>(object)), true;
    if (name == "subtitleLabel") return (_subtitleLabel = std::dynamic_pointer_cast<UILabel>(object)), true;
    if (name == "statusLabel") return (_statusLabel = std::dynamic_pointer_cast<UILabel>(object)), true;
    if (name == "waitingLabel") return (_waitingLabel = std::dynamic_pointer_cast<UILabel>(object)), true;
    if (name == "progressView") return (_progressView = std::dynamic_pointer_cast<UIProgressView>(object)), true;
    if (name == "removeButton") return (_removeButton = std::dynamic_pointer_cast<UnderlineButton>(object)), true;
    if (name == "playPauseButton") return (_playPauseButton = std::dynamic_pointer_cast<UnderlineButton>(object)), true;
    if (name == "separatorView") return (_separatorView = std::dynamic_pointer_cast<UIView>(object)), true;
    return UIXibCell::setOutlet(name, object);
}
