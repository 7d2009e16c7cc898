#pragma once
// The grid cell of one playable video: poster, number strip, playback bar and
// the edit-mode mark of the downloaded-files screen. A video without a number
// (a music video, a downloaded movie) shows its title in a band over the top
// of the poster, so it reads without its picture too.
#include <memory>
#include <string>

#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UICollectionViewCell.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "Views/VideoProgressView.h"
#include "Views/VideoUnitTitleView.h"

class UIVideoUnitCell;
class VideoUnitEntity;
class LanguageEntity;

class VideoUnitCellDelegate {
public:
    virtual ~VideoUnitCellDelegate() = default;
    virtual void editModeButtonClicked(UIVideoUnitCell& cell) = 0;
};

class UIVideoUnitCell : public UICollectionViewCell {
public:
    using UICollectionViewCell::UICollectionViewCell;

    // The cell from the device's nib, with its progress bar (the frame is not applied).
    static std::shared_ptr<UIVideoUnitCell> create(CGRect frame);
    static const std::string& reuseIdentifier();
    static void registerNibs();

    void reloadWithVideoUnit(const VideoUnitEntity& unit);
    void reloadWithLanguage(const LanguageEntity& language, bool editMode);
    void markAsSelectedInEditMode(bool selected);
    void editModeButtonPressed(UIControl& sender);

    std::shared_ptr<VideoUnitCellDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<VideoUnitCellDelegate> d) { _delegate = std::move(d); }
    std::shared_ptr<UIImageView> posterImageView() const { return _posterImageView.lock(); }
    std::shared_ptr<UIActivityIndicatorView> indicatorView() const { return _indicatorView.lock(); }
    std::shared_ptr<VideoUnitTitleView> titleView() const { return _titleView.lock(); }
    std::shared_ptr<UIButton> editModeButton() const { return _editModeButton.lock(); }
    // The title band and its label; hidden for an episode and for no title.
    std::shared_ptr<UIView> captionView() const { return _captionView.lock(); }
    std::shared_ptr<UILabel> captionLabel() const { return _captionLabel.lock(); }
    const std::shared_ptr<VideoProgressView>& progressView() const { return _progressView; }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

private:
    void addProgressView();
    void loadPoster(const std::optional<std::string>& url);
    // Shows the band with the text, clear of the edit-mode mark while it shows.
    void showCaption(const std::string& text, bool editMode);

    std::weak_ptr<VideoUnitCellDelegate> _delegate;
    std::weak_ptr<UIImageView> _posterImageView;
    std::weak_ptr<UIActivityIndicatorView> _indicatorView;
    std::weak_ptr<VideoUnitTitleView> _titleView;
    std::weak_ptr<UIButton> _editModeButton;
    std::weak_ptr<UIView> _captionView;
    std::weak_ptr<UILabel> _captionLabel;
    std::shared_ptr<VideoProgressView> _progressView;
};
