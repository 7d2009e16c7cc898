#pragma once
// One live download of one video file over its DownloadEntity: the transfer
// of the file (a resumable request in a request queue of its own) and its
// progress, which is the share of the file on disk, saved every 5 seconds
// while the transfer runs and once more when it stops. The item's state is
// decided and stored by its queue (DownloadVideoManager), the only code that
// can set it or start and stop the transfer (they take a DownloadQueueKey);
// the item's own operations are requests to the queue, and the end of its
// transfer is reported there.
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

// Made only by the download queue: what takes one is the queue's to call.
class DownloadQueueKey {
    friend class DownloadVideoManager;
    DownloadQueueKey() = default;
};

class DownloadItem : public std::enable_shared_from_this<DownloadItem>,
                     public ResumableDownloadRequestDelegate,
                     public DownloadProgressDelegate {
public:
    static constexpr double kSyncInterval = 5.0;
    static constexpr double kTimeOutSeconds = 20.0;

    // The state as stored in the entity, the progress as the partial file
    // has it (the stored progress when the size is unknown); nothing starts.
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

    // Requests to the queue, which decides what they change (DownloadVideoManager::carryOut).
    void resumeDownloadByApplication();
    void resumeDownloadByUser();
    void pauseDownloadByApplication();
    // The one pause that also overrides the user's: the download limit's.
    void pauseDownloadByApplicationForce();
    void pauseDownloadByUser();
    void stopDownload();

    // The queue's: the state in memory once the store has it, and the
    // transfer, which follows the state.
    void setState(DownloadState state, DownloadQueueKey) { _state = state; }
    void startDownloadRequest(DownloadQueueKey);
    void cancelDownloadRequest(DownloadQueueKey);

    const std::shared_ptr<DownloadEntity>& download() const { return _download; }
    std::shared_ptr<DownloadItemDelegate> progressReceiver() const { return _progressReceiver.lock(); }
    void setProgressReceiver(std::weak_ptr<DownloadItemDelegate> receiver) { _progressReceiver = std::move(receiver); }
    DownloadState state() const { return _state; }
    std::shared_ptr<DownloadVideoManager> manager() const { return _manager.lock(); }

    // Whether a transfer has been started and not cancelled.
    bool hasTransfer() const { return static_cast<bool>(_request); }

private:
    // The transfer's reports.
    void requestFinished(ResumableDownloadRequest& request) override { downloadDidFinish(request); }
    void requestFailed(ResumableDownloadRequest& request) override { downloadDidFail(request); }
    void setProgress(float progress) override;
    void downloadDidFinish(ResumableDownloadRequest& request);
    void downloadDidFail(ResumableDownloadRequest& request);

    void startSyncTimer();
    void stopSyncTimer();
    void sync();
    // Drops the transfer and its progress timer, saving the progress when one ran.
    void stopTransfer();
    // Drops the transfer and its progress timer; true when one ran.
    bool dropTransfer();
    // The share of the file in the partial file, when the size is known.
    void takeProgressFromDisk();

    std::shared_ptr<DownloadEntity> _download;
    std::weak_ptr<DownloadItemDelegate> _progressReceiver;
    DownloadState _state = DownloadStateDownloading;
    std::weak_ptr<DownloadVideoManager> _manager;
    double _downloadProgress = 0;

    std::shared_ptr<DownloadRequestQueue> _requestsQueue;
    std::shared_ptr<ResumableDownloadRequest> _request;
    std::shared_ptr<NSTimer> _syncTimer;
};
