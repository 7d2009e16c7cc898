/*
 * A panel for one video unit that lets the user pick a language and a quality, then watch,
 * download, play or delete it. controllerWithVideoUnit registers the nibs, picks one by artwork
 * type and pairs the controller with a playback manager. Loading the view subscribes to download
 * and removal notifications and starts a refresh. The refresh shows the cached languages with
 * controls disabled, syncs the unit and then its languages, and rebuilds. buildForLanguages fills
 * the language and quality segmented controls, and configurateActionButtons shows a downloaded,
 * failed or available state. Selections are indexes into _inputLangs and _shownQualities, which
 * the builds keep parallel to the segments.
 */
#include "Controllers/Common/VideoUnitController/VideoUnitController.h"

#include <algorithm>

#include "Categories/UIDevice+Additions.h"
#include "Constants/AppConstants.h"
#include "Constants/ServerConstants.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/Entities/LanguageEntity.h"
#include "CoreData/Entities/QualityEntity.h"
#include "CoreData/Entities/VideoUnitEntity.h"
#include "CoreData/MagicalRecord.h"
#include "External/ImageResizer/ImageResizer.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Helpers/PlatformSeams.h"
#include "Managers/AppearanceManager.h"
#include "Managers/DataManager+Downloads.h"
#include "Managers/DataSynchronizer.h"
#include "Managers/DownloadVideoManager.h"
#include "Managers/VideoUnitDataSynchronizer.h"
#include "Player/PlaybackManager.h"
#include "Services/ImageLoader/UIImageView+WebCache.h"
#include "UIKit/UIAlertView.h"
#include "Utilities/NotificationManager.h"
#include "Views/QKSegmentedControl.h"
#include "Views/UnderlineButton.h"
#include "Views/VideoInfoLoadingView.h"

namespace {

// Compared with a language's parseNetworkError to decide whether the help button is offered on
// failure.
constexpr std::int64_t kOfflineNetworkError = -1009;

// The look of a segmented control, by what it lists and the device; unset
// values keep the control's own.
struct SegmentLook {
    std::optional<CGSize> segmentSize, separatorSize;
    std::optional<CGFloat> titleFontSize, detailsFontSize;
    std::optional<float> selectorHeight, labelsDistance;
};
// Field order: segment size, separator size, title font, details font, selector height, labels
// distance. The quality look on a phone therefore uses 96×44 segments, a 1×24 separator, 16 and 10
// point fonts, a selector of 4 and a labels distance of −1. On a pad it sets only a labels
// distance of −2.
const SegmentLook kLanguagesPhone{CGSize{75, 39}, CGSize{1, 19}, 12, std::nullopt, 4, std::nullopt};
const SegmentLook kLanguagesPad{CGSize{95, 50}, CGSize{1, 28}, 17, std::nullopt, std::nullopt, std::nullopt};
const SegmentLook kQualitiesPhone{CGSize{96, 44}, CGSize{1, 24}, 16, 10, 4, -1};
const SegmentLook kQualitiesPad{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, -2};

// The two colours are set on every call. Each optional value is applied only when present.
void applyLook(QKSegmentedControl& control, const SegmentLook& look) {
    if (look.segmentSize) control.setSegmentSize(*look.segmentSize);
    if (look.separatorSize) control.setSeparatorSize(*look.separatorSize);
    control.setSeparatorColor(UIColor::colorWithHexString("333333"));
    control.setTitleLabelColor(UIColor::colorWithHexString("efc000"));
    if (look.titleFontSize)
        control.setTitleLabelFont(AppearanceManager::helveticaNeueLightFontOfSize(*look.titleFontSize));
    if (look.detailsFontSize)
        control.setDetailsLabelFont(AppearanceManager::helveticaNeueLightFontOfSize(*look.detailsFontSize));
    if (look.selectorHeight) control.setSelectorHeight(*look.selectorHeight);
    if (look.labelsDistance) control.setLabelsDistance(*look.labelsDistance);
}

// A missing name and an empty name both count as no name.
bool hasName(const LanguageEntity& language) {
    auto name = language.name();
    return name && !name->empty();
}

// Outlets are weak and may be unset, so these helpers do nothing for an empty pointer.
void setAlpha(const std::shared_ptr<UIView>& view, CGFloat alpha) {
    if (view) view->setAlpha(alpha);
}
void setEnabled(const std::shared_ptr<UIControl>& control, bool enabled) {
    if (control) control->setEnabled(enabled);
}

}  // namespace

// ---- construction ----------------------------------------------------------------

std::string VideoUnitController::nibNameForArtworkType(ArtworkType type) {
    // TV shows map to Show, music to Music, and every other type to Movie. For example, a TV show
    // on an iPad gives "VideoUnitShowView_iPad".
    const char* kind = type == ArtworkTypeTVShow ? "Show" : type == ArtworkTypeMusic ? "Music" : "Movie";
    return std::string("VideoUnit") + kind + "View" + (isIPad() ? "_iPad" : "_iPhone");
}

std::shared_ptr<VideoUnitController> VideoUnitController::controllerWithVideoUnit(
    std::shared_ptr<VideoUnitEntity> videoUnit) {
    registerNibs();
    auto artwork = videoUnit ? videoUnit->artworkEntity() : nullptr;
    const auto type = artworkTypeFrom(artwork ? artwork->type() : std::nullopt);
    // With no artwork, or a type outside the three, no nib name is set.
    std::optional<std::string> nib;
    if (type == ArtworkTypeMovie || type == ArtworkTypeTVShow || type == ArtworkTypeMusic)
        nib = nibNameForArtworkType(type);
    auto panel = std::make_shared<VideoUnitController>(nib);
    panel->_videoUnit = videoUnit;
    // _videoUnit takes its copy on the line above before the pointer is moved here. Swapping the
    // two lines would leave _videoUnit empty.
    panel->_playbackManager = PlaybackManager::managerWithVideoUnit(std::move(videoUnit));
    return panel;
}

// The image view is never shown. It only receives the web image load, whose result is cropped into
// the thumbnail.
VideoUnitController::VideoUnitController(std::optional<std::string> nibName)
    : UIViewController(std::move(nibName)), _downloadImageView(std::make_shared<UIImageView>(CGRectZero)) {}

// Removes the notification blocks and cancels a pending thumbnail load for this image view.
VideoUnitController::~VideoUnitController() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
    if (_downloadImageView) cancelCurrentImageLoad(*_downloadImageView);
}

// Downcasts the base's shared pointer. The static cast relies on the object being a
// VideoUnitController. Weak captures and control targets use it.
std::shared_ptr<VideoUnitController> VideoUnitController::self() {
    return std::static_pointer_cast<VideoUnitController>(sharedController());
}

bool VideoUnitController::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    // A wrong object type stores an empty pointer, yet the name still counts as handled.
    auto as = [&]<typename T>(std::weak_ptr<T>& outlet) {
        outlet = std::dynamic_pointer_cast<T>(object);
        return true;
    };
    if (name == "videoUnitTitleLabel") return as(_videoUnitTitleLabel);
    if (name == "thumbnailImageView") return as(_thumbnailImageView);
    if (name == "indicatorView") return as(_indicatorView);
    if (name == "playBigButton") return as(_playBigButton);
    if (name == "progressView") return as(_progressView);
    if (name == "languagesSegmentContainer") return as(_languagesSegmentContainer);
    if (name == "qualitiesSegmentContainer") return as(_qualitiesSegmentContainer);
    if (name == "messageLabel") return as(_messageLabel);
    if (name == "vkErrorButton") return as(_vkErrorButton);
    if (name == "downloadButton") return as(_downloadButton);
    if (name == "watchButton") return as(_watchButton);
    if (name == "playButton") return as(_playButton);
    if (name == "deleteButton") return as(_deleteButton);
    return UIViewController::setOutlet(name, object);
}

void VideoUnitController::viewDidLoad() {
    UIViewController::viewDidLoad();
    std::weak_ptr<VideoUnitController> weak = self();
    // Both notifications lead to artworkStatusChanged. The weak capture keeps the observer from
    // holding the panel alive.
    for (auto name : {kSuccessfulDownloadNotification, kSuccessfulRemoveNotification})
        NSNotificationCenter::defaultCenter().addObserver(this, std::string(name), nullptr,
                                                          [weak](const NSNotification& note) {
                                                              if (auto panel = weak.lock())
                                                                  panel->artworkStatusChanged(note);
                                                          });
    // Runs here because the outlets it fills exist only once the view has loaded.
    updateVideoUnitInfo();
}

// ---- delegate ---------------------------------------------------------------------

bool VideoUnitController::delegateResponds(VideoUnitControllerDelegateMethod method) const {
    // The delegate is optional and so are its methods, so every call goes through this check.
    auto d = delegate();
    return d && d->respondsTo(method);
}

void VideoUnitController::tellCanReportAboutProblems(bool allowed) {
    if (delegateResponds(VideoUnitControllerDelegateMethod::CanReportAboutProblems))
        delegate()->canReportAboutProblems(allowed);
}

// ---- refresh ----------------------------------------------------------------------

void VideoUnitController::disableControls(bool disable) {
    // The buttons only change their enabled flag. The segmented controls are also dimmed to 0.5
    // while disabled.
    for (const auto& control : std::initializer_list<std::shared_ptr<UIControl>>{
             playBigButton(), downloadButton(), watchButton(), playButton(), deleteButton()})
        setEnabled(control, !disable);
    for (const auto& control : {_languagesSegmentControl, _qualitiesSegmentControl}) {
        if (!control) continue;
        control->setEnabled(!disable);
        control->setAlpha(disable ? 0.5 : 1.0);
    }
}

// On success the image is scaled and cropped to the device's thumbnail size and the spinner stops.
// A failed load leaves the spinner running.
void VideoUnitController::loadThumbnail() {
    if (!_videoUnit) return;
    std::weak_ptr<VideoUnitController> weak = self();
    setImageWithURL(
        _downloadImageView, _videoUnit->thumbURL(), nullptr,
        [weak](std::shared_ptr<UIImage> image, std::optional<NSError>, SDImageCacheType, bool, const std::string&) {
            auto panel = weak.lock();
            if (!panel || !image) return;
            const CGSize size = isIPad() ? kThumbnailSizePad : kThumbnailSizePhone;
            if (auto thumbnail = panel->thumbnailImageView())
                thumbnail->setImage(ImageResizer::imageByScalingAndCroppingForSize(size, image));
            if (auto spinner = panel->indicatorView()) spinner->stopAnimating();
        });
}

void VideoUnitController::updateVideoUnitInfo() {
    if (auto label = videoUnitTitleLabel()) label->setText(_videoUnit ? _videoUnit->videoTitle() : std::string());
    if (auto spinner = indicatorView()) spinner->startAnimating();
    loadThumbnail();
    if (auto strip = progressView()) strip->setHidden(false);
    buildForLanguages(_videoUnit ? _videoUnit->activeLanguages() : std::vector<std::shared_ptr<LanguageEntity>>{});
    // Comes after buildForLanguages because that path re-enables buttons through
    // configurateActionButtons. Controls then stay off until finishRefresh.
    disableControls(true);
    if (!_videoUnit) {
        // Nothing to refresh: the panel keeps its no-language state.
        finishRefresh(false, false);
        return;
    }
    std::weak_ptr<VideoUnitController> weak = self();
    VideoUnitDataSynchronizer::synchVideoUnit(_videoUnit, [weak](bool synced) {
        auto panel = weak.lock();
        if (!panel) return;
        if (!synced) {
            panel->finishRefresh(false, false);
            return;
        }
        // The languages are synced only after the unit itself synced.
        VideoUnitDataSynchronizer::syncVideoUnitLanguages(panel->_videoUnit->activeLanguages(), [weak](bool resolved) {
            auto panel = weak.lock();
            if (!panel) return;
            const bool anyActive = !panel->_videoUnit->activeLanguages().empty();
            // The panel rebuilds when languages resolved or any are active. The error shows only
            // when neither holds. For example, an unresolved sync with 2 active languages rebuilds
            // without an error; with none, it shows "Update error..." and keeps the old state.
            panel->finishRefresh(resolved || anyActive, !resolved && !anyActive);
        });
    });
}

// A true rebuild needs _videoUnit. Callers pass it only from sync callbacks of a set unit.
void VideoUnitController::finishRefresh(bool rebuild, bool showUpdateError) {
    if (auto strip = progressView()) strip->setHidden(true);
    disableControls(false);
    if (rebuild) buildForLanguages(_videoUnit->activeLanguages());
    if (showUpdateError)
        if (auto label = messageLabel()) label->setText(std::string("Update error..."));
}

// ---- languages and qualities ----------------------------------------------------------

long VideoUnitController::findFirstLoadedLanguage(const std::vector<std::shared_ptr<LanguageEntity>>& languages) {
    // Index of the first downloaded language, or 0 when there is none, the list included. For
    // example, [not downloaded, downloaded, downloaded] gives 1.
    auto it = std::find_if(languages.begin(), languages.end(),
                           [](const auto& language) { return language && language->isDownloaded().value_or(false); });
    return it == languages.end() ? 0 : static_cast<long>(it - languages.begin());
}

bool VideoUnitController::atLeastOneLanguageActive(const std::vector<std::shared_ptr<LanguageEntity>>& languages) {
    return std::any_of(languages.begin(), languages.end(),
                       [](const auto& language) { return language && language->isActive().value_or(false); });
}

void VideoUnitController::buildForLanguages(const std::vector<std::shared_ptr<LanguageEntity>>& languages) {
    // A language without a name would have no segment: it is left out, so the
    // segments and the list behind them stay aligned.
    std::vector<std::shared_ptr<LanguageEntity>> named;
    for (const auto& language : languages)
        if (language && hasName(*language)) named.push_back(language);
    // A rebuild with fewer languages than the selected index starts again
    // from the first downloaded language.
    if (_selectedLanguageIndex < 0 || _selectedLanguageIndex >= static_cast<long>(named.size()))
        _selectedLanguageIndex = findFirstLoadedLanguage(named);
    _languageNames.clear();
    _inputLangs = std::move(named);
    // The segments list every named language, but controls are built only when at least one of
    // them is active.
    if (atLeastOneLanguageActive(_inputLangs)) {
        // Each kept language has a non-empty name, as filtered above.
        for (const auto& language : _inputLangs) _languageNames.push_back(*language->name());
        buildLanguages();
        buildQualitiesForLanguage();
        configurateActionButtons();
        return;
    }
    // With no active language, every button is hidden and the message shows instead. The text
    // depends on whether languages were already stored. Both segmented controls are taken off
    // screen and problem reports are disallowed.
    for (const auto& button : std::initializer_list<std::shared_ptr<UIView>>{
             playBigButton(), watchButton(), downloadButton(), playButton(), deleteButton()})
        setAlpha(button, 0);
    if (auto label = messageLabel()) {
        label->setAlpha(1);
        label->setText(std::string(_videoUnit && _videoUnit->languagesStored().value_or(false)
                                       ? "Video not available. Try Later."
                                       : "Please wait..."));
    }
    if (auto help = vkErrorButton()) help->setHidden(true);
    for (auto* control : {&_languagesSegmentControl, &_qualitiesSegmentControl})
        if (*control) (*control)->removeFromSuperview();
    tellCanReportAboutProblems(false);
}

// Each build makes a new control instead of reusing the old one. The field is replaced through the
// reference, so it always names the control on screen. An empty container leaves the control
// detached.
std::shared_ptr<QKSegmentedControl> VideoUnitController::replaceSegmentControl(
    std::shared_ptr<QKSegmentedControl>& control, const std::shared_ptr<UIView>& container) {
    if (control) control->removeFromSuperview();
    control = std::make_shared<QKSegmentedControl>();
    if (container) container->addSubview(control);
    return control;
}

namespace {
// Centred in its container, or from the left edge when wider.
void placeInContainer(QKSegmentedControl& control) {
    auto container = control.superview();
    if (!container) return;
    CGRect frame = control.frame();
    // Example: in a 320-wide container, a 300-wide control gets x 10, and a 400-wide one gets x 0
    // through the max.
    frame.origin.x = std::max<CGFloat>(0, (container->bounds().size.width - frame.size.width) / 2);
    frame.origin.y = std::max<CGFloat>(0, (container->bounds().size.height - frame.size.height) / 2);
    control.setFrame(frame);
}
}  // namespace

void VideoUnitController::buildLanguages() {
    auto control = replaceSegmentControl(_languagesSegmentControl, languagesSegmentContainer());
    applyLook(*control, isIPad() ? kLanguagesPad : kLanguagesPhone);
    std::vector<nlohmann::json> segments;
    for (const auto& name : _languageNames)
        segments.push_back({{std::string(kQKSegmentTitleKey), uppercaseText(name)}});
    control->setSegments(segments);
    placeInContainer(*control);
    control->addTarget(self(), &VideoUnitController::languagesValueChanged, UIControlEventValueChanged);
    // Restores the kept index, so a rebuild after sync keeps the user's language.
    control->updateSelectedIndex(_selectedLanguageIndex);
}

void VideoUnitController::buildQualitiesForLanguage() {
    auto control = replaceSegmentControl(_qualitiesSegmentControl, qualitiesSegmentContainer());
    applyLook(*control, isIPad() ? kQualitiesPad : kQualitiesPhone);
    // Only the qualities with a grade name get a segment, and only those are offered.
    _shownQualities.clear();
    std::vector<nlohmann::json> segments;
    if (auto language = selectedLanguage()) {
        // _shownQualities grows in step with the segments, so segment i of the control maps to
        // _shownQualities[i].
        for (const auto& quality : language->sortedQualities()) {
            auto name = quality->name();
            if (!name) continue;
            nlohmann::json segment = {{std::string(kQKSegmentTitleKey), *name}};
            // A details line is added only when the quality has a file size. It shows the video
            // size text, or an empty string.
            if (quality->fileSize())
                segment[std::string(kQKSegmentDetailsKey)] = quality->videoSize().value_or(std::string());
            segments.push_back(std::move(segment));
            _shownQualities.push_back(quality);
        }
    }
    // Example: index 2 was chosen among 3 qualities and the rebuilt language offers 2, so the
    // index becomes 0.
    if (_selectedQualityIndex < 0 || _selectedQualityIndex >= static_cast<long>(_shownQualities.size()))
        _selectedQualityIndex = 0;
    control->setSegments(segments);
    placeInContainer(*control);
    control->addTarget(self(), &VideoUnitController::qualitiesValueChanged, UIControlEventValueChanged);
    control->updateSelectedIndex(_selectedQualityIndex);
}

// The quality index is reset before the rebuild, so it is not carried into another language's
// list. The buttons then follow the new language's download state.
void VideoUnitController::languagesValueChanged(UIControl&) {
    if (!_languagesSegmentControl) return;
    _selectedLanguageIndex = static_cast<long>(_languagesSegmentControl->selectedIndex());
    _selectedQualityIndex = 0;
    buildQualitiesForLanguage();
    configurateActionButtons();
}

// Only the index is stored. The buttons do not depend on the quality.
void VideoUnitController::qualitiesValueChanged(UIControl&) {
    if (_qualitiesSegmentControl) _selectedQualityIndex = static_cast<long>(_qualitiesSegmentControl->selectedIndex());
}

std::shared_ptr<LanguageEntity> VideoUnitController::selectedLanguage() const {
    if (_selectedLanguageIndex < 0 || _selectedLanguageIndex >= static_cast<long>(_inputLangs.size())) return nullptr;
    return _inputLangs[static_cast<std::size_t>(_selectedLanguageIndex)];
}

// Empty when no language is selected or the index is outside the shown qualities, e.g. when none
// are shown.
std::shared_ptr<QualityEntity> VideoUnitController::selectedQuality() const {
    if (!selectedLanguage()) return nullptr;
    if (_selectedQualityIndex < 0 || _selectedQualityIndex >= static_cast<long>(_shownQualities.size())) return nullptr;
    return _shownQualities[static_cast<std::size_t>(_selectedQualityIndex)];
}

std::optional<std::string> VideoUnitController::directURLForSelectedQuality() const {
    auto quality = selectedQuality();
    return quality ? quality->directURL() : std::nullopt;
}

// ---- buttons ----------------------------------------------------------------------

void VideoUnitController::configurateActionButtons() {
    auto big = playBigButton();
    // Removing every target first keeps repeated calls from piling up actions on the big button.
    if (big) big->removeTarget(nullptr, UIControlEventAllEvents);
    // Enables first; the failed branch below disables again.
    for (const auto& button : std::initializer_list<std::shared_ptr<UIControl>>{big, watchButton(), downloadButton()})
        setEnabled(button, true);
    auto message = messageLabel();
    if (message) message->setTextAlignment(NSTextAlignmentCenter);
    auto help = vkErrorButton();
    if (help) help->setHidden(true);
    auto language = selectedLanguage();
    // With no selected language, the method stops after this reset and leaves the alphas as they
    // were.
    if (!language) return;
    if (auto download = downloadButton()) {
        const bool queued = DownloadVideoManager::shared()->languageInQueue(language);
        download->setEnabled(!queued);
        download->setTitle(std::string(queued ? "IN QUEUE..." : "DOWNLOAD"), UIControlStateNormal);
    }
    // Problem reports are allowed for any selected language; the failed branch takes this back.
    tellCanReportAboutProblems(true);

    const bool downloaded = language->isDownloaded().value_or(false);
    // Three states: downloaded, failed (not downloaded with a parse error), or available. A
    // download wins over a parse error.
    const bool failed = !downloaded && language->parseError().value_or(false);
    if (big)
        big->addTarget(self(),
                       downloaded ? &VideoUnitController::playButtonClicked : &VideoUnitController::watchButtonClicked,
                       UIControlEventTouchUpInside);
    // Play and delete replace watch and download in the same frames. The quality picker is hidden
    // because playback of a downloaded file passes no quality.
    if (downloaded) {
        setAlpha(big, 1);
        setAlpha(watchButton(), 0);
        setAlpha(downloadButton(), 0);
        setAlpha(playButton(), 1);
        setAlpha(deleteButton(), 1);
        if (_qualitiesSegmentControl) _qualitiesSegmentControl->setHidden(true);
        if (message) {
            message->setText(std::string("Video already downloaded."));
            message->setAlpha(1);
        }
    } else if (failed) {
        setAlpha(big, 0.5);
        setEnabled(big, false);
        setAlpha(watchButton(), 0.5);
        setEnabled(watchButton(), false);
        setAlpha(downloadButton(), 0.5);
        setEnabled(downloadButton(), false);
        setAlpha(playButton(), 0);
        setAlpha(deleteButton(), 0);
        if (_qualitiesSegmentControl) _qualitiesSegmentControl->setHidden(true);
        if (message) {
            message->setText(std::string("Video not available..."));
            message->setAlpha(1);
        }
        // Offline: the help page about unavailable streams would not help.
        if (language->parseNetworkError().value_or(0) != kOfflineNetworkError) {
            if (help) help->setHidden(false);
            if (message) message->setTextAlignment(NSTextAlignmentLeft);
        }
        tellCanReportAboutProblems(false);
    } else {
        setAlpha(big, 1);
        setAlpha(watchButton(), 1);
        setAlpha(downloadButton(), 1);
        setAlpha(playButton(), 0);
        setAlpha(deleteButton(), 0);
        if (_qualitiesSegmentControl) _qualitiesSegmentControl->setHidden(false);
        setAlpha(message, 0);
    }
}

void VideoUnitController::artworkStatusChanged(const NSNotification& notification) {
    auto info = ArtworkStatusInfo::fromJSON(notification.objectValue);
    auto language = selectedLanguage();
    auto artwork = _videoUnit ? _videoUnit->artworkEntity() : nullptr;
    if (!info || !language || !artwork) return;
    // A missing type or id compares as 0. The buttons are redone only when both the artwork type
    // and the selected language's remote id match the notice.
    if (artwork->type().value_or(0) == info->type && language->remoteId().value_or(0) == info->languageId)
        configurateActionButtons();
}

// ---- actions ----------------------------------------------------------------------

bool VideoUnitController::actionAllowed() {
    // While this flag is set, every guarded action is refused and the delegate is told instead.
    if (!_waitForFullScreenBunnerLoading) return true;
    if (delegateResponds(VideoUnitControllerDelegateMethod::ActionWasTriggeredButDeprecatedForNow))
        delegate()->actionWasTriggeredButDeprecatedForNow();
    return false;
}

void VideoUnitController::showFileMissedAlert() const {
    UIAlertView::showWithTitle(std::string(kAppTitle), std::string("File Missed..."), std::string("Cancel"), {},
                               nullptr);
}

void VideoUnitController::downloadButtonClicked(UIControl&) {
    auto url = directURLForSelectedQuality();
    // A missing URL and an empty URL both count as a missing file.
    if (!url || url->empty()) {
        showFileMissedAlert();
    } else {
        auto quality = selectedQuality();
        auto artwork = _videoUnit ? _videoUnit->artworkEntity() : nullptr;
        const auto artworkId = artwork ? artwork->remoteId() : std::nullopt;
        const auto type = artworkTypeFrom(artwork ? artwork->type() : std::nullopt);
        std::weak_ptr<VideoUnitController> weak = self();
        // The id and type are captured by value, so the rating update and the notice run even
        // after the panel is gone. Only the delegate call needs the panel.
        DownloadVideoManager::shared()->addQualityToDownloadQueue(quality, [weak, artworkId, type](bool added) {
            if (!added) return;
            DataSynchronizer::shared()->updateArtworkRating(artworkId, type);
            NotificationManager::addNotification("Video added to queue.");
            auto panel = weak.lock();
            if (panel && panel->delegateResponds(VideoUnitControllerDelegateMethod::DownloadDidStarted))
                panel->delegate()->downloadDidStarted();
        });
    }
    // Runs in both cases, right after the request. The download button reflects whether the
    // language is queued at that moment.
    configurateActionButtons();
}

void VideoUnitController::watchButtonClicked(UIControl&) {
    if (!actionAllowed()) return;
    auto language = selectedLanguage();
    auto quality = selectedQuality();
    // Streaming needs both a selected language and a shown quality.
    if (!language || !quality) {
        showFileMissedAlert();
        return;
    }
    _playbackManager->playVideoWithLanguage(language, quality);
}

void VideoUnitController::playButtonClicked(UIControl&) {
    if (!actionAllowed()) return;
    // No quality is passed, because a downloaded language plays its stored file.
    if (auto language = selectedLanguage()) _playbackManager->playVideoWithLanguage(language, nullptr);
}

void VideoUnitController::deleteButtonClicked(UIControl&) {
    std::weak_ptr<VideoUnitController> weak = self();
    UIAlertView::showWithTitle(std::string("Remove video"), std::string("Are you sure?"), std::string("No"), {"Yes"},
                               [weak](UIAlertView&, long index) {
                                   auto panel = weak.lock();
                                   // Index 0 is the "No" button; any higher index is "Yes".
                                   if (panel && index > 0) panel->removeDownloadedVideo();
                               });
}

void VideoUnitController::removeDownloadedVideo() {
    auto language = selectedLanguage();
    // The status notice is built before the flag changes. Without one, nothing is removed.
    auto info = language ? ArtworkStatusInfo::ofLanguage(*language) : std::nullopt;
    if (!info) return;
    language->setIsDownloaded(false);
    // The flag reaches the store file before the file goes: a file without
    // its flag is harmless, a flag without its file is not.
    auto context = language->managedObjectContext();
    // If saving fails, the flag is set back and the file stays, so the store and the disk still
    // agree.
    if (!context || !MR_saveToPersistentStoreAndWait(context)) {
        PLog("VideoUnitController", "could not save the removal of a downloaded file; the file is kept");
        language->setIsDownloaded(true);
        return;
    }
    if (auto path = language->downloadedVideoPath()) NSFileManager::defaultManager().removeItemAtPath(*path);
    // The notice reaches artworkStatusChanged of every observing panel, this one included, which
    // redoes the buttons.
    NSNotificationCenter::defaultCenter().postNotificationNameWithObjectValue(
        std::string(kSuccessfulRemoveNotification), info->toJSON());
}

void VideoUnitController::vkErrorButtonClicked(UIControl&) {
    // Does nothing when the help path cannot be resolved to a URL.
    if (auto url = DataSynchronizer::shared()->actualURLforPath(std::string(kVKErrorPath)))
        openURLOutsideApplication(*url);
}
