#include "Models/DownloadItem.h"

#include <cmath>
#include <functional>

#include "Categories/NSURL+ExcludeFromBackup.h"
#include "CoreData/Entities/DownloadEntity.h"
#include "CoreData/MagicalRecord.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSTimer.h"
#include "Helpers/DownloadFilePaths.h"
#include "Managers/DownloadVideoManager.h"

namespace {

// The file's size as the record has it; 0 when unknown or not a byte count.
std::uint64_t expectedBytes(const DownloadEntity& download) {
    const double size = download.fileSize().value_or(0);
    if (!std::isfinite(size) || size < 1 || size > 9e18) return 0;
    return static_cast<std::uint64_t>(size);
}

}  // namespace

std::shared_ptr<DownloadItem> DownloadItem::modelWithDownloadEntity(std::shared_ptr<DownloadEntity> entity,
                                                                    std::weak_ptr<DownloadVideoManager> manager) {
    return std::make_shared<DownloadItem>(std::move(entity), std::move(manager));
}

DownloadItem::DownloadItem(std::shared_ptr<DownloadEntity> entity, std::weak_ptr<DownloadVideoManager> manager)
    : _download(std::move(entity)), _manager(std::move(manager)) {
    if (!_download) return;
    _state = static_cast<DownloadState>(_download->downloadState().value_or(DownloadStateDownloading));
    _downloadProgress = _download->storedProgress().value_or(0.0);
    takeProgressFromDisk();
}

void DownloadItem::takeProgressFromDisk() {
    // The bytes on disk, not the progress saved up to 5 seconds before the
    // transfer stopped: what a restarted transfer goes on from. A partial file
    // longer than the file is not gone on from but replaced.
    const auto size = _download ? expectedBytes(*_download) : 0;
    if (size == 0) return;
    const auto partial = NSFileManager::defaultManager().fileSizeAtPath(temporaryFilePath()).value_or(0);
    _downloadProgress = partial > size ? 0.0 : static_cast<double>(partial) / static_cast<double>(size);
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

// ---- Requests to the queue ---------------------------------------------------------

void DownloadItem::resumeDownloadByApplication() {
    if (auto queue = manager()) queue->carryOut(shared_from_this(), DownloadEvent::ResumeByApplication);
}

void DownloadItem::resumeDownloadByUser() {
    if (auto queue = manager()) queue->carryOut(shared_from_this(), DownloadEvent::ResumeByUser);
}

void DownloadItem::pauseDownloadByApplication() {
    if (auto queue = manager()) queue->carryOut(shared_from_this(), DownloadEvent::PauseByApplication);
}

void DownloadItem::pauseDownloadByApplicationForce() {
    if (auto queue = manager()) queue->carryOut(shared_from_this(), DownloadEvent::PauseByApplicationForce);
}

void DownloadItem::pauseDownloadByUser() {
    if (auto queue = manager()) queue->carryOut(shared_from_this(), DownloadEvent::PauseByUser);
}

void DownloadItem::stopDownload() {
    if (auto queue = manager()) queue->carryOut(shared_from_this(), DownloadEvent::Stop);
}

// ---- The transfer ----------------------------------------------------------------

void DownloadItem::startDownloadRequest(DownloadQueueKey) {
    // Bytes taken from the partial file meanwhile (a clean-up) are no longer shown.
    takeProgressFromDisk();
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
    // No server answer makes the file longer than the record says.
    if (_download) _request->setExpectedFileSize(expectedBytes(*_download));
    _requestsQueue->addOperation(_request);

    // Takes effect when a partial file is already there.
    excludeFromBackup(temporaryPath);
    startSyncTimer();
}

void DownloadItem::cancelDownloadRequest(DownloadQueueKey) { stopTransfer(); }

void DownloadItem::stopTransfer() {
    // What reached the disk is kept for the next start, and so is its share.
    if (dropTransfer()) sync();
}

bool DownloadItem::dropTransfer() {
    const bool ran = static_cast<bool>(_request);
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
    return ran;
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
    if (!_download) return;
    // A download removed meanwhile makes it a no-op; a refused save is tried
    // again by the next one, the figure in memory being the newer anyway.
    MagicalRecord::saveWithBlock(
        [id = _download->objectID(), progress = _downloadProgress](const std::shared_ptr<NSManagedObjectContext>& c) {
            if (auto local = std::dynamic_pointer_cast<DownloadEntity>(c->objectWithID(id)))
                local->setStoredProgress(progress);
        },
        [](bool saved, std::optional<NSError> error) {
            if (!saved)
                PLog("DownloadItem", "Could not store the progress: {}",
                     error ? error->localizedDescription() : "no store");
        });
}

void DownloadItem::setProgress(float progress) {
    _downloadProgress = progress;
    if (auto receiver = _progressReceiver.lock()) receiver->progressUpdated(progress, *this);
}

// ---- The end of the transfer ----------------------------------------------------------

void DownloadItem::downloadDidFinish(ResumableDownloadRequest&) {
    auto self = shared_from_this();
    dropTransfer();
    if (auto queue = manager()) queue->itemDidDownloaded(self);
}

void DownloadItem::downloadDidFail(ResumableDownloadRequest& request) {
    auto self = shared_from_this();
    const NSError error = request.error().value_or(NSError::make(NSURLErrorDomain, -1));
    stopTransfer();
    if (auto queue = manager()) queue->itemDidFail(self, error);
}
