#pragma once
// A row of the download-queue screen: poster, title and subtitle, progress
// bar and text, status line, play/pause and remove buttons.
#include <cstdint>
#include <memory>
#include <string>

#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIProgressView.h"
#include "Views/UIXibCell.h"
#include "Views/UnderlineButton.h"

class DownloadItem;
class QueueCell;

class QueueCellDelegate {
public:
    virtual ~QueueCellDelegate() = default;
    // 0 asks to resume, any other value to pause.
    virtual void changeDownloadStateFromCell(long state, QueueCell& cell) = 0;
    virtual void removeDownload(QueueCell& cell) = 0;
};

class QueueCell : public UIXibCell {
public:
    using UIXibCell::UIXibCell;

    // The device's cell from its nib.
    static std::shared_ptr<QueueCell> cellForDevice();
    static const std::string& reuseIdentifier();
    static CGFloat height();
    static void registerNibs();
    // "Downloaded 43%. (406 MB)" for a fraction of a file of fileSize bytes.
    static std::string progressTitle(double progress, std::int64_t fileSize);

    void awakeFromNib() override;
    void reloadWithDownloadItem(const DownloadItem& item);
    void changeDownloadStatus();
    void deleteDownload();
    void updateProgress(double progress);
    void updateProgressTitle(double progress);

    std::shared_ptr<QueueCellDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<QueueCellDelegate> d) { _delegate = std::move(d); }
    bool isPaused() const { return _isPaused; }
    std::shared_ptr<UIImageView> posterImageView() const { return _posterImageView.lock(); }
    std::shared_ptr<UIActivityIndicatorView> indicatorView() const { return _indicatorView.lock(); }
    std::shared_ptr<UILabel> titleLabel() const { return _titleLabel.lock(); }
    std::shared_ptr<UILabel> subtitleLabel() const { return _subtitleLabel.lock(); }
    std::shared_ptr<UILabel> statusLabel() const { return _statusLabel.lock(); }
    std::shared_ptr<UILabel> waitingLabel() const { return _waitingLabel.lock(); }
    std::shared_ptr<UIProgressView> progressView() const { return _progressView.lock(); }
    std::shared_ptr<UnderlineButton> removeButton() const { return _removeButton.lock(); }
    std::shared_ptr<UnderlineButton> playPauseButton() const { return _playPauseButton.lock(); }
    std::shared_ptr<UIView> separatorView() const { return _separatorView.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

private:
    bool _isPaused = false;
    std::int64_t _fileSize = 0;
    // Only the fetch for the poster asked last may set it.
    std::string _posterURL;
    std::weak_ptr<QueueCellDelegate> _delegate;
    std::weak_ptr<UIImageView> _posterImageView;
    std::weak_ptr<UIActivityIndicatorView> _indicatorView;
    std::weak_ptr<UILabel> _titleLabel, _subtitleLabel, _statusLabel, _waitingLabel;
    std::weak_ptr<UIProgressView> _progressView;
    std::weak_ptr<UnderlineButton> _removeButton, _playPauseButton;
    std::weak_ptr<UIView> _separatorView;
};
