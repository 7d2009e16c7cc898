#pragma once
// The standard full-screen movie player screen: the movie over black with its
// own controls (Done; play/pause, a position slider and the time), playing as
// soon as it appears and closing itself when the user is done or the movie
// ends.
#include <memory>
#include <string>

#include "UIKit/UIViewController.h"

class MPMoviePlayerController;
class NSTimer;
class UIButton;
class UILabel;
class UISlider;

class MPMoviePlayerViewController : public UIViewController {
public:
    explicit MPMoviePlayerViewController(std::string contentURL);
    ~MPMoviePlayerViewController() override;

    const std::shared_ptr<MPMoviePlayerController>& moviePlayer() const { return _moviePlayer; }
    const std::shared_ptr<UIButton>& doneButton() const { return _doneButton; }
    const std::shared_ptr<UIButton>& playPauseButton() const { return _playPauseButton; }
    const std::shared_ptr<UISlider>& positionSlider() const { return _positionSlider; }
    const std::shared_ptr<UILabel>& timeLabel() const { return _timeLabel; }

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override;
    bool prefersStatusBarHidden() const override { return true; }

    void doneButtonClicked();
    void playPauseButtonClicked();
    void positionChanged();
    void refreshControls();

private:
    void close();

    std::shared_ptr<MPMoviePlayerController> _moviePlayer;
    std::shared_ptr<UIButton> _doneButton, _playPauseButton;
    std::shared_ptr<UISlider> _positionSlider;
    std::shared_ptr<UILabel> _timeLabel;
    std::shared_ptr<NSTimer> _refreshTimer;
    bool _closing = false;
};

// UIViewController(MPMoviePlayerViewController): the movie screen presented
// over the controller, and its dismissal.
void presentMoviePlayerViewControllerAnimated(
    UIViewController& presenter, const std::shared_ptr<MPMoviePlayerViewController>& moviePlayerViewController);
void dismissMoviePlayerViewControllerAnimated(UIViewController& presenter);
