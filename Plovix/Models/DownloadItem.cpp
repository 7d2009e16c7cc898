#include "Models/DownloadItem.h"

#include <functional>

#include "Categories/NSURL+ExcludeFromBackup.h"
#include "CoreData/Entities/DownloadEntity.h"
#include "CoreData/MagicalRecord.h"
#include "Foundation/NSTimer.h"
#include "Helpers/DownloadFilePaths.h"
#include "Managers/DownloadVideoManager.h"

namespace {

// One attribute of the entity written in a background save. The change is
// made of values taken now; a download removed meanwhile makes it a no-op.
void saveInBackground(const std::shared_ptr<DownloadEntity>& entity, std::function<void(DownloadEntity&)> change) {
    if (!entity) return;
    MagicalRecord::saveWithBlock(
        [id = entity->objectID(), change = std::move(change)](const std::shared_ptr<NSManagedObjectContext>& context) {
            if (auto local = std::dynamic_pointer_cast<DownloadEntity>(context->objectWithID(id))) change(*local);
        });
}

}  // namespace

std::shared_ptr<DownloadItem> DownloadItem::modelWithDownloadEntity(std::shared_ptr<DownloadEntity> entity,
                                                                    std::weak_ptr<DownloadVideoManager> manager) {
    return std::make_shared<DownloadItem>(std::move(entity), std::move(manager));
}

DownloadItem::DownloadItem(std::shared_ptr<DownloadEntity> entity, std::weak_ptr<DownloadVideoManager> manager)
    : _download(std::move(entity)), _manager(std::move(manager)) {
    if (_download) {
        _downloadProgress = _download->storedProgress().value_or(0.0);
        _state = static_cast<DownloadState>(_download->downloadState().value_or(DownloadStateDownloading));
    }
}

DownloadItem::~DownloadItem() {
    if (_request) _request->clearDelegatesAndCancel();
    if (_requestsQueue) _requestsQueue->cancelAllOperations();
    if (_syncTimer) _syncTimer->invalidate();
}

bool DownloadItem::itemWaitQueueLimit() const { return _download && _download->waitingByLimit().value_or(false); }

std::string DownloadItem::filePath() const {
    return downloadFilePath(artworkTypeFrom(_download->artworkType()), _download->languageId().value_or(0));
}

std::string DownloadItem::temporaryFilePath() const {
    return downloadTemporaryFilePath(artworkTypeFrom(_download->artworkType()), _download->languageId().value_or(0));
}

// ---- Transitions ------------------------------------------------------------------

void DownloadItem::restart() {
    cancelDownloadRequest();
    startDownloadRequest();
    updateDownloadState(DownloadStateDownloading);
}

void DownloadItem::resumeDownloadByApplication() {
    if (itemWaitQueueLimit()) {
        _state = DownloadStatePausedByApplication;
        return;
    }
    // Only the user resumes what the user paused.
    if (_state != DownloadStatePausedByUser) restart();
}

void DownloadItem::resumeDownloadByUser() {
    if (itemWaitQueueLimit()) {
        _state = DownloadStatePausedByApplication;
        return;
    }
    restart();
}

void DownloadItem::pauseDownloadByApplication() {
    cancelDownloadRequest();
    if (_state != DownloadStatePausedByUser) updateDownloadState(DownloadStatePausedByApplication);
}

void DownloadItem::pauseDownloadByApplicationForce() {
    cancelDownloadRequest();
    updateDownloadState(DownloadStatePausedByApplication);
}

void DownloadItem::pauseDownloadByUser() {
    if (itemWaitQueueLimit()) {
        _state = DownloadStatePausedByApplication;
        return;
    }
    cancelDownloadRequest();
    updateDownloadState(DownloadStatePausedByUser);
}

void DownloadItem::stopDownload() { cancelDownloadRequest(); }

// ---- The transfer ----------------------------------------------------------------

void DownloadItem::startDownloadRequest() {
    _requestsQueue = DownloadRequestQueue::queue();
    _requestsQueue->setShowAccurateProgress(true);
    _requestsQueue->setMaxConcurrentOperationCount(1);
    _requestsQueue->go();

    const std::string temporaryPath = temporaryFilePath();
    _request = ResumableDownloadRequest::requestWithURL(_download ? _download->fileURL().value_or("") : "");
    _request->setDelegate(weak_from_this());
    _request->setDownloadProgressDelegate(weak_from_this());
    _request->setDownloadDestinationPath(filePath());
    _request->setAllowResumeForFileDownloads(true);
    _request->setTimeOutSeconds(kTimeOutSeconds);
    _request->setShouldContinueWhenAppEntersBackground(true);
    _request->setTemporaryFileDownloadPath(temporaryPath);
    _requestsQueue->addOperation(_request);

    // Takes effect when a partial file is already there.
    excludeFromBackup(temporaryPath);
    startSyncTimer();
}

void DownloadItem::cancelDownloadRequest() {
    if (_request) {
        _request->clearDelegatesAndCancel();
        _request.reset();
    }
    if (_requestsQueue) {
        _requestsQueue->cancelAllOperations();
        _requestsQueue->setDelegate({});
        _requestsQueue.reset();
    }
    stopSyncTimer();
}

void DownloadItem::updateDownloadState(DownloadState state) {
    _state = state;
    if (auto manager = _manager.lock()) manager->itemStatusChanged(*this);
    saveInBackground(_download, [state](DownloadEntity& entity) { entity.setDownloadState(state); });
}

// ---- Progress -------------------------------------------------------------------

void DownloadItem::startSyncTimer() {
    stopSyncTimer();
    std::weak_ptr<DownloadItem> weak = weak_from_this();
    // The timer holds the item while the transfer runs.
    _syncTimer = NSTimer::scheduledTimerWithTimeInterval(
        kSyncInterval, true,
        [weak](NSTimer&) {
            if (auto self = weak.lock()) self->sync();
        },
        shared_from_this());
}

void DownloadItem::stopSyncTimer() {
    if (!_syncTimer) return;
    auto timer = std::move(_syncTimer);
    timer->invalidate();
}

void DownloadItem::sync() {
    saveInBackground(_download,
                     [progress = _downloadProgress](DownloadEntity& entity) { entity.setStoredProgress(progress); });
}

void DownloadItem::setProgress(float progress) {
    _downloadProgress = progress;
    if (auto receiver = _progressReceiver.lock()) receiver->progressUpdated(progress, *this);
}

void DownloadItem::downloadDidFinish(ResumableDownloadRequest&) {
    auto self = shared_from_this();
    cancelDownloadRequest();
    if (auto manager = _manager.lock()) manager->itemDidDownloaded(self);
}

void DownloadItem::downloadDidFail(ResumableDownloadRequest&) {
    auto self = shared_from_this();
    pauseDownloadByApplication();
}
