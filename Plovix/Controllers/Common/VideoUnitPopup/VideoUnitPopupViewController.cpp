/*
 * A single popup shows one video unit's panel and manages its ad gate, problem report and close.
 * showOnViewController first closes any shown popup, sets the kind of title before the view loads
 * so that setupAppearace can size the body, and shows the popup through the shared overlay slot.
 * It then copies the ids used by the report address, embeds the panel and asks for a full-screen
 * ad. The ad callback sets the panel's wait flag and removes the loading overlay. Every close goes
 * through close(), which runs the handler once and frees the slot only if it still holds this
 * popup.
 */
#include "Controllers/Common/VideoUnitPopup/VideoUnitPopupViewController.h"

#include "Categories/NSBundle+AppInfo.h"
#include "Categories/UIDevice+Additions.h"
#include "Categories/UIViewController+ActivityIndicator.h"
#include "Categories/UIViewController+WindowRoot.h"
#include "Controllers/Parent/OverlayPopup.h"
#include "Controllers/Parent/UINavigationControllerExtended.h"
#include "Controllers/iPad/PopupViewControllers/WebViewPopupVC_iPad.h"
#include "Controllers/iPhone/WebViewController/WebViewController_iPhone.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/Entities/VideoGroupEntity.h"
#include "CoreData/Entities/VideoUnitEntity.h"
#include "Foundation/NSBundle.h"
#include "Managers/AdsManager.h"
#include "Managers/DataManager+Downloads.h"
#include "Managers/DataSynchronizer.h"
#include "Network/URLUtilities.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIWindow.h"

using VideoUnitPopup = OverlayPopup<VideoUnitPopupViewController>;

namespace {

// A stored number as decimal text; an absent one as nothing.
std::string vupNumberText(std::optional<std::int64_t> value) { return value ? std::to_string(*value) : std::string(); }

}  // namespace

// Registration must come before the base class loads the view by this nib name.
VideoUnitPopupViewController::VideoUnitPopupViewController() : UIViewController(nibNameForDevice()) { registerNibs(); }

// Clears the delegate so the panel stops reporting to this popup.
VideoUnitPopupViewController::~VideoUnitPopupViewController() {
    if (_videoUnitViewController) _videoUnitViewController->setDelegate({});
}

std::string VideoUnitPopupViewController::nibNameForDevice() {
    return isIPad() ? "VideoUnitPopupViewController_iPad" : "VideoUnitPopupViewController_iPhone";
}

// For example, a TV show on iPad gets 555 points. Movies, and any other kind, get 0.
CGFloat VideoUnitPopupViewController::heightForArtworkType(ArtworkType type) {
    const bool pad = isIPad();
    switch (type) {
        case ArtworkTypeTVShow:
            return pad ? kShowHeightPad : kShowHeightPhone;
        case ArtworkTypeMusic:
            return pad ? kMusicHeightPad : kMusicHeightPhone;
        case ArtworkTypeMovie:
            break;
    }
    return 0;
}

std::shared_ptr<VideoUnitPopupViewController> VideoUnitPopupViewController::showOnViewController(
    UIViewController& host, const std::shared_ptr<VideoUnitEntity>& videoUnit, CloseHandler closeHandler) {
    // Runs the previous popup's close handler and frees the slot before the new popup takes it.
    hide();
    auto popup = std::make_shared<VideoUnitPopupViewController>();
    auto artwork = videoUnit ? videoUnit->artworkEntity() : nullptr;
    // Before the view loads: loading lays the popup out by type.
    popup->setArtwrokType(artworkTypeFrom(artwork ? artwork->type() : std::nullopt));
    VideoUnitPopup::show(popup, host);
    popup->setCloseHandler(std::move(closeHandler));
    // These ids are kept only for the report address. Absent ones later become empty text.
    popup->setArtworkId(artwork ? artwork->remoteId() : std::nullopt);
    auto group = videoUnit ? videoUnit->videoGroup() : nullptr;
    popup->setGroupNumber(group ? group->number() : std::nullopt);
    popup->setVideoUnitNumber(videoUnit ? videoUnit->number() : std::nullopt);
    // The panel is added only if the body outlet is set, which happens when the nib loads.
    popup->initInfoViewConrtollerWithVideoUnit(videoUnit);
    popup->showPopup();
    return popup;
}

void VideoUnitPopupViewController::hide() {
    if (auto shown = VideoUnitPopup::shown()) shown->hidePopup(false);
}

std::shared_ptr<VideoUnitPopupViewController> VideoUnitPopupViewController::shownPopup() {
    return VideoUnitPopup::shown();
}

void VideoUnitPopupViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    setupAppearace();
}

void VideoUnitPopupViewController::setupAppearace() {
    // The cover applies this constant in its layoutSubviews; layoutIfNeeded makes that happen now.
    if (auto height = heightConstraint()) height->setConstant(heightForArtworkType(_artwrokType));
    // Music titles never offer a report, whatever the panel says later.
    if (_artwrokType == ArtworkTypeMusic)
        if (auto report = reportProblemButton()) report->setHidden(true);
    view()->layoutIfNeeded();
}

void VideoUnitPopupViewController::initInfoViewConrtollerWithVideoUnit(
    const std::shared_ptr<VideoUnitEntity>& videoUnit) {
    _videoUnitViewController = VideoUnitController::controllerWithVideoUnit(videoUnit);
    // The panel holds its delegate weakly, so this creates no cycle.
    _videoUnitViewController->setDelegate(std::static_pointer_cast<VideoUnitPopupViewController>(sharedController()));
    auto panelView = _videoUnitViewController->view();
    if (auto container = mainContainerView()) {
        CGRect frame = panelView->frame();
        // The panel is centred horizontally and placed just below the 44-point bar. For example, a
        // 468-wide panel in a 508-wide body gets x = 20.
        frame.origin = {(container->width() - frame.size.width) / 2, kPanelTop};
        panelView->setFrame(frame);
        container->addSubview(panelView);
    }
    requestFullScreenAds();
}

void VideoUnitPopupViewController::requestFullScreenAds() {
    std::weak_ptr<VideoUnitPopupViewController> weak =
        std::static_pointer_cast<VideoUnitPopupViewController>(sharedController());
    // The callback can arrive after the popup is gone, so it is captured weakly. While the status
    // is Loading the panel's flag is set. Any other status clears the flag and removes the overlay
    // shown for an action that was held back.
    AdsManager::shared()->showFullScreenBannerWithBlock([weak](FullScreenBannerStatus status) {
        auto self = weak.lock();
        if (!self) return;
        const bool loading = status == FullScreenBannerStatusLoading;
        if (self->_videoUnitViewController) self->_videoUnitViewController->setWaitForFullScreenBunnerLoading(loading);
        if (!loading) self->showLoadingView(false);
    });
}

void VideoUnitPopupViewController::showPopup() { VideoUnitPopup::fadeIn(*this, 0); }

void VideoUnitPopupViewController::hidePopup(bool animated) {
    auto view = viewIfLoaded();
    // Without animation, or with no view loaded, the popup closes at once. Otherwise close runs
    // after the fade, and only if the popup still exists then.
    if (!animated || !view) {
        if (view) view->setAlpha(0);
        close();
        return;
    }
    std::weak_ptr<VideoUnitPopupViewController> weak =
        std::static_pointer_cast<VideoUnitPopupViewController>(sharedController());
    UIView::animateWithDuration(
        VideoUnitPopup::kFadeDuration, 0, 0, [view] { view->setAlpha(0); },
        [weak](bool) {
            if (auto self = weak.lock()) self->close();
        });
}

void VideoUnitPopupViewController::close() {
    // A fade-out overtaken by a newer popup closes only once.
    if (_closed) return;
    _closed = true;
    // This strong reference keeps the object alive through the handler and through the slot
    // comparison below.
    auto self = std::static_pointer_cast<VideoUnitPopupViewController>(sharedController());
    // The handler is moved out before it runs, so it runs at most once even if it re-enters close.
    if (auto handler = std::move(_closeHandler)) handler();
    _closeHandler = nullptr;
    if (_videoUnitViewController && _videoUnitViewController->isViewLoaded())
        _videoUnitViewController->viewIfLoaded()->removeFromSuperview();
    if (auto view = viewIfLoaded()) view->removeFromSuperview();
    // A newer popup that has taken the slot keeps it.
    if (VideoUnitPopup::shown() == self) detail::overlayPopupSlot<VideoUnitPopupViewController>() = nullptr;
}

void VideoUnitPopupViewController::closeButtonClicked() { hidePopup(true); }

std::optional<std::string> VideoUnitPopupViewController::reportProblemURL(const std::string& artworkId,
                                                                          const std::string& version,
                                                                          const std::string& season,
                                                                          const std::string& episode) {
    // The values are query values: each is escaped so none can add a parameter.
    const std::string values[] = {std::string(artworkTypeText(ArtworkTypeTVShow)), artworkId, version, season, episode};
    // Each "%@" is replaced in order, and the search resumes after the inserted text, so text
    // inside a value is never replaced. For example, id "12" gives "id=12", and an empty season
    // gives "season=&". Values beyond the placeholders are ignored.
    std::string path(kReportProblemVideoUnitPath);
    std::size_t from = 0;
    for (const auto& value : values) {
        const auto at = path.find("%@", from);
        if (at == std::string::npos) break;
        const std::string escaped = URLPercentEncode(value);
        path.replace(at, 2, escaped);
        from = at + escaped.size();
    }
    return DataSynchronizer::shared()->actualURLforPath(path);
}

void VideoUnitPopupViewController::reportProblemButtonClicked() {
    // Ids that are absent become empty query values.
    auto url = reportProblemURL(vupNumberText(_artworkId), appVersion(NSBundle::mainBundle()),
                                vupNumberText(_groupNumber), vupNumberText(_videoUnitNumber));
    // Nothing opens without an accepted server root.
    if (!url) return;
    // On iPad a web popup opens over this popup. On iPhone a navigation controller is presented
    // from the window root, and nothing opens without a root.
    if (isIPad()) {
        WebViewPopupVC_iPad::showOnViewController(*this, uppercaseText("Report problem"), *url);
        return;
    }
    auto root = windowRootViewController(*this);
    if (!root) return;
    auto page = WebViewController_iPhone::webViewControllerWithURL(*url);
    root->presentViewController(std::make_shared<UINavigationControllerExtended>(page), true);
}

void VideoUnitPopupViewController::showLoadingView(bool show) {
    if (show)
        showActivityIndicatorAnimated(*this, true, view());
    else
        hideActivityIndicatorAnimated(*this, true);
}

// Answers yes for every optional method, so the panel calls each one.
bool VideoUnitPopupViewController::respondsTo(VideoUnitControllerDelegateMethod) const { return true; }

void VideoUnitPopupViewController::actionWasTriggeredButDeprecatedForNow() { showLoadingView(true); }

// Nothing is done when a download starts.
void VideoUnitPopupViewController::downloadDidStarted() {}

void VideoUnitPopupViewController::canReportAboutProblems(bool allowed) {
    // The report button is shown only when the panel allows it and the title is not music.
    if (auto report = reportProblemButton()) report->setHidden(!(allowed && _artwrokType != ArtworkTypeMusic));
}

// A known name with an object of the wrong type leaves that outlet empty. Unknown names go to the
// base class.
bool VideoUnitPopupViewController::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "reportProblemButton") {
        _reportProblemButton = std::dynamic_pointer_cast<UIButton>(object);
        return true;
    }
    if (name == "closeButton") {
        _closeButton = std::dynamic_pointer_cast<UIButton>(object);
        return true;
    }
    if (name == "mainContainerView") {
        _mainContainerView = std::dynamic_pointer_cast<UIView>(object);
        return true;
    }
    return UIViewController::setOutlet(name, object);
}
