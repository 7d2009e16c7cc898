#pragma once
// The popup of one video unit over a show's or artist's details screen: the
// video-unit panel in a body sized by the kind of title, a close control and,
// for TV episodes, a problem report. It asks for a full-screen ad when it
// opens and holds the panel's watch and play back while that ad loads. One
// at a time; it fades in and out over 0.3 seconds. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Controllers/Common/VideoUnitController/VideoUnitController.h"
#include "Models/ArtworkType.h"
#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"

class VideoUnitEntity;

// The problem report page under the server root: type, title id, application
// version, season, episode.
inline constexpr std::string_view kReportProblemVideoUnitPath =
    "api/plovix/report_problem/?type=%@&id=%@&version=%@&season=%@&episode=%@";

class VideoUnitPopupViewController : public UIViewController, public VideoUnitControllerDelegate {
public:
    using CloseHandler = std::function<void()>;

    // Body heights in points by kind of title.
    static constexpr CGFloat kShowHeightPhone = 379, kShowHeightPad = 555;
    static constexpr CGFloat kMusicHeightPhone = 344, kMusicHeightPad = 475;
    // The panel's top inside the body, below the close bar.
    static constexpr CGFloat kPanelTop = 44;

    // Closes the popup shown (its close handler runs), then shows a new one
    // for the unit over the host's view at the host's size.
    static std::shared_ptr<VideoUnitPopupViewController> showOnViewController(
        UIViewController& host, const std::shared_ptr<VideoUnitEntity>& videoUnit, CloseHandler closeHandler);
    // Closes the popup shown at once; nothing when none is shown.
    static void hide();
    // The popup shown now, or nothing.
    static std::shared_ptr<VideoUnitPopupViewController> shownPopup();
    // "VideoUnitPopupViewController_iPhone" or "_iPad" for the current device.
    static std::string nibNameForDevice();
    // The body height for a kind of title on the current device; 0 for any other kind.
    static CGFloat heightForArtworkType(ArtworkType type);
    // The report address for the values given, under the server root; none
    // when no server root is known.
    static std::optional<std::string> reportProblemURL(const std::string& artworkId, const std::string& version,
                                                       const std::string& season, const std::string& episode);

    VideoUnitPopupViewController();
    ~VideoUnitPopupViewController() override;

    void viewDidLoad() override;

    // ---- actions ----
    void closeButtonClicked();
    void reportProblemButtonClicked();
    // The loading overlay over the popup's view, animated.
    void showLoadingView(bool show);

    // ---- steps ----
    void setupAppearace();
    void initInfoViewConrtollerWithVideoUnit(const std::shared_ptr<VideoUnitEntity>& videoUnit);
    void showPopup();
    void hidePopup(bool animated);
    void requestFullScreenAds();

    // ---- VideoUnitControllerDelegate ----
    bool respondsTo(VideoUnitControllerDelegateMethod method) const override;
    void actionWasTriggeredButDeprecatedForNow() override;
    void downloadDidStarted() override;
    void canReportAboutProblems(bool allowed) override;

    // ---- properties ----
    const std::shared_ptr<VideoUnitController>& videoUnitViewController() const { return _videoUnitViewController; }
    const CloseHandler& closeHandler() const { return _closeHandler; }
    void setCloseHandler(CloseHandler h) { _closeHandler = std::move(h); }
    ArtworkType artwrokType() const { return _artwrokType; }
    void setArtwrokType(ArtworkType type) { _artwrokType = type; }
    std::optional<std::int64_t> artworkId() const { return _artworkId; }
    void setArtworkId(std::optional<std::int64_t> id) { _artworkId = id; }
    std::optional<std::int64_t> groupNumber() const { return _groupNumber; }
    void setGroupNumber(std::optional<std::int64_t> n) { _groupNumber = n; }
    std::optional<std::int64_t> videoUnitNumber() const { return _videoUnitNumber; }
    void setVideoUnitNumber(std::optional<std::int64_t> n) { _videoUnitNumber = n; }

    // ---- outlets ----
    std::shared_ptr<UIButton> reportProblemButton() const { return _reportProblemButton.lock(); }
    std::shared_ptr<UIView> mainContainerView() const { return _mainContainerView.lock(); }
    std::shared_ptr<NSLayoutConstraint> heightConstraint() const { return _heightConstraint.lock(); }
    std::shared_ptr<UIButton> closeButton() const { return _closeButton.lock(); }
    void setHeightConstraint(const std::shared_ptr<NSLayoutConstraint>& c) { _heightConstraint = c; }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;
    static void registerNibs();

private:
    // The close steps: the handler, the panel's view, the popup's view, the reference.
    void close();

    std::shared_ptr<VideoUnitController> _videoUnitViewController;
    CloseHandler _closeHandler;
    ArtworkType _artwrokType = ArtworkTypeMovie;
    std::optional<std::int64_t> _artworkId, _groupNumber, _videoUnitNumber;
    bool _closed = false;

    std::weak_ptr<UIButton> _reportProblemButton, _closeButton;
    std::weak_ptr<UIView> _mainContainerView;
    std::weak_ptr<NSLayoutConstraint> _heightConstraint;
};
