#pragma once
// One live download of one video file over its DownloadEntity: the transfer
// (a resumable request in a request queue of its own), the state and
// progress in memory, the state written back at every change and the
// progress every 5 seconds while the transfer runs. The download queue
// decides when it starts, pauses or goes; the item only carries that out.
#include <cstdint>
#include <memory>
#include <string>

#include "Network/ResumableDownload.h"

class DownloadEntity;
class DownloadItem;
class DownloadVideoManager;
class NSTimer;

enum DownloadState : std::int64_t {
    DownloadStateDownloading = 0,
    DownloadStatePausedByUser = 1,
    // Stopped by the system (failure, no network, the download limit) or waiting behind the limit.
    DownloadStatePausedByApplication = 2,
};

class DownloadItemDelegate {
public:
    virtual ~DownloadItemDelegate() = default;
    virtual void progressUpdated(float progress, DownloadItem& downloadItem) = 0;
};

class DownloadItem : public std::enable_shared_from_this<DownloadItem>,
                     public ResumableDownloadRequestDelegate,
                     public DownloadProgressDelegate {
public:
    static constexpr double kSyncInterval = 5.0;
    static constexpr double kTimeOutSeconds = 20.0;

    // State and progress as stored in the entity; nothing starts.
    static std::shared_ptr<DownloadItem> modelWithDownloadEntity(std::shared_ptr<DownloadEntity> entity,
                                                                 std::weak_ptr<DownloadVideoManager> manager);
    DownloadItem(std::shared_ptr<DownloadEntity> entity, std::weak_ptr<DownloadVideoManager> manager);
    ~DownloadItem() override;

    bool isPaused() const { return _state != DownloadStateDownloading; }
    double downloadProgress() const { return _downloadProgress; }
    // The entity waits behind the download limit.
    bool itemWaitQueueLimit() const;
    std::string temporaryFilePath() const;
    std::string filePath() const;

    void resumeDownloadByApplication();
    void resumeDownloadByUser();
    void pauseDownloadByApplication();
    // The one pause that also overrides the user's: the download limit's.
    void pauseDownloadByApplicationForce();
    void pauseDownloadByUser();
    void stopDownload();

    void startDownloadRequest();
    void cancelDownloadRequest();
    // Sets the state, tells the manager, then writes it in a background save.
    void updateDownloadState(DownloadState state);

    void startSyncTimer();
    void stopSyncTimer();
    void sync();

    void downloadDidFinish(ResumableDownloadRequest& request);
    void downloadDidFail(ResumableDownloadRequest& request);
    void setProgress(float progress) override;

    const std::shared_ptr<DownloadEntity>& download() const { return _download; }
    std::shared_ptr<DownloadItemDelegate> progressReceiver() const { return _progressReceiver.lock(); }
    void setProgressReceiver(std::weak_ptr<DownloadItemDelegate> receiver) { _progressReceiver = std::move(receiver); }
    DownloadState state() const { return _state; }
    void setState(DownloadState state) { _state = state; }
    std::shared_ptr<DownloadVideoManager> manager() const { return _manager.lock(); }
    void setDownloadProgress(double progress) { _downloadProgress = progress; }

    // Whether a transfer has been started and not cancelled.
    bool hasTransfer() const { return static_cast<bool>(_request); }

private:
    void requestFinished(ResumableDownloadRequest& request) override { downloadDidFinish(request); }
    void requestFailed(ResumableDownloadRequest& request) override { downloadDidFail(request); }
    // Cancel, start again from the partial file, persist 0.
    void restart();

    std::shared_ptr<DownloadEntity> _download;
    std::weak_ptr<DownloadItemDelegate> _progressReceiver;
    DownloadState _state = DownloadStateDownloading;
    std::weak_ptr<DownloadVideoManager> _manager;
    double _downloadProgress = 0;

    std::shared_ptr<DownloadRequestQueue> _requestsQueue;
    std::shared_ptr<ResumableDownloadRequest> _request;
    std::shared_ptr<NSTimer> _syncTimer;
};
